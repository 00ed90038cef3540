#include "GnDecoder/platform/CSemaphore.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

// The count lives in count_ and is only ever touched atomically, so that a free count is taken
// and given back without the mutex. Its values:
//   count > 0   that many counts are free, and nobody sleeps;
//   count == 0  no count is free, and nobody sleeps;
//   count == -1 no count is free, and a waiter may sleep on the condition variable.
// A waiter marks -1 under the mutex before it sleeps, and only Unlock moves the count away
// from -1, under the mutex and followed by a signal, so no wake-up is lost. A waiter that takes
// a count under the mutex may have companions still asleep: it leaves -1 instead of 0 behind,
// and signals the next sleeper when counts are still free.

namespace {

constexpr long kSleeperMayWait = -1;
// Pauses a waiter spends trying before it sleeps (a few microseconds: longer than a typical
// hand-over, shorter than the two system calls of a sleep and a wake-up), and the longest
// back-off between two tries.
constexpr int kSpinPauses = 512;
constexpr int kMaxBackOff = 8;

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Takes one count when one is free; never waits.
bool TryTake(std::atomic_ref<long> count) {
    long seen = count.load(std::memory_order_relaxed);
    while (seen > 0) {
        if (count.compare_exchange_weak(seen, seen - 1, std::memory_order_acquire,
                                        std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

// How many threads spin on one semaphore at once, kept beside it in a small table indexed by
// the semaphore's address (semaphores that share an entry share the limit). Spinners beyond the
// limit would only fight over the count's cache line at every release: they sleep at once. One
// spinner held the most throughput from two to sixteen threads in the benchmark.
constexpr std::size_t kSpinnerEntries = 16;
constexpr int kMaxSpinners = 1;

struct alignas(64) SpinnerCount {
    std::atomic<int> spinning{0};
};

SpinnerCount spinners[kSpinnerEntries];

SpinnerCount& SpinnersOf(const void* semaphore) {
    const auto address = reinterpret_cast<std::uintptr_t>(semaphore);
    return spinners[(address / alignof(std::max_align_t)) % kSpinnerEntries];
}

// Tries again while the count is taken, backing off between tries; bounded in total, and
// skipped while enough other threads spin on the same semaphore.
bool SpinTake(std::atomic_ref<long> count, const void* semaphore) {
    SpinnerCount& entry = SpinnersOf(semaphore);
    if (entry.spinning.fetch_add(1, std::memory_order_relaxed) >= kMaxSpinners) {
        entry.spinning.fetch_sub(1, std::memory_order_relaxed);
        return TryTake(count);
    }
    bool taken = false;
    int pauses = 1;
    for (int spent = 0; spent < kSpinPauses && !taken; spent += pauses) {
        taken = TryTake(count);
        for (int pause = 0; !taken && pause < pauses; ++pause) {
            CpuRelax();
        }
        pauses = std::min(pauses * 2, kMaxBackOff);
    }
    entry.spinning.fetch_sub(1, std::memory_order_relaxed);
    return taken || TryTake(count);
}

// With the mutex held: takes one count, or marks that a sleeper may wait and returns false.
bool TakeAsSleeper(std::atomic_ref<long> count, std::condition_variable& released) {
    long seen = count.load(std::memory_order_relaxed);
    for (;;) {
        if (seen > 0) {
            const long left = seen - 1;
            if (count.compare_exchange_weak(seen, left > 0 ? left : kSleeperMayWait,
                                            std::memory_order_acquire, std::memory_order_relaxed)) {
                if (left > 0) {
                    released.notify_one();
                }
                return true;
            }
        } else if (seen == 0) {
            if (count.compare_exchange_weak(seen, kSleeperMayWait, std::memory_order_relaxed,
                                            std::memory_order_relaxed)) {
                return false;
            }
        } else {
            return false;
        }
    }
}

}  // namespace

CSemaphore::CSemaphore(long initialCount, long maxCount)
    : count_(std::clamp(initialCount, 0L, std::max(maxCount, 0L))), maxCount_(maxCount) {}

CSemaphore::~CSemaphore() = default;

bool CSemaphore::Lock() {
    const std::atomic_ref<long> count(count_);
    if (TryTake(count) || SpinTake(count, this)) {
        return true;
    }
    std::unique_lock lock(mutex_);
    while (!TakeAsSleeper(count, released_)) {
        released_.wait(lock);
    }
    return true;
}

bool CSemaphore::Lock(unsigned long timeoutMs) {
    const std::atomic_ref<long> count(count_);
    if (TryTake(count)) {
        return true;
    }
    if (timeoutMs == 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (SpinTake(count, this)) {
        return true;
    }
    std::unique_lock lock(mutex_);
    while (!TakeAsSleeper(count, released_)) {
        if (released_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // A last look, which also keeps the mark for any companion still asleep.
            return TakeAsSleeper(count, released_);
        }
    }
    return true;
}

bool CSemaphore::Unlock() {
    const std::atomic_ref<long> count(count_);
    long seen = count.load(std::memory_order_relaxed);
    while (seen >= 0) {
        if (seen >= maxCount_) {
            return false;
        }
        if (count.compare_exchange_weak(seen, seen + 1, std::memory_order_release,
                                        std::memory_order_relaxed)) {
            return true;
        }
    }
    {
        std::lock_guard lock(mutex_);
        seen = count.load(std::memory_order_relaxed);
        for (;;) {
            const long free = std::max(seen, 0L);
            if (free >= maxCount_) {
                return false;
            }
            if (count.compare_exchange_weak(seen, free + 1, std::memory_order_release,
                                            std::memory_order_relaxed)) {
                break;
            }
        }
    }
    released_.notify_one();
    return true;
}
