#include "GnDecoder/platform/CSemaphore.h"

#include <algorithm>
#include <chrono>

CSemaphore::CSemaphore(long initialCount, long maxCount)
    : count_(std::clamp(initialCount, 0L, std::max(maxCount, 0L))), maxCount_(maxCount) {}

CSemaphore::~CSemaphore() = default;

bool CSemaphore::Lock() {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return count_ > 0; });
    --count_;
    return true;
}

bool CSemaphore::Lock(unsigned long timeoutMs) {
    std::unique_lock lock(mutex_);
    if (!released_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return count_ > 0; })) {
        return false;
    }
    --count_;
    return true;
}

bool CSemaphore::Unlock() {
    {
        std::lock_guard lock(mutex_);
        if (count_ >= maxCount_) {
            return false;
        }
        ++count_;
    }
    released_.notify_one();
    return true;
}
