// A counting semaphore shared by the threads of one process.
//
// A free count is taken and given back with one atomic operation. A waiter first tries for a
// bounded time (a few microseconds, and only while at most one other thread does the same on
// this semaphore), so that a contended hand-over need not cost a system call, and then sleeps
// on a condition variable; nobody spins without bound. The semaphore is not re-entrant: a
// thread that holds the only count and waits again waits for itself.
//
// Thread-safety: every operation may be called from any thread at any time.

#ifndef GNDECODER_PLATFORM_CSEMAPHORE_H_
#define GNDECODER_PLATFORM_CSEMAPHORE_H_

#include <condition_variable>
#include <mutex>

#include "GnDecoder/Export.h"

class GNDECODER_EXPORT CSemaphore {
public:
    // Starts with `initialCount` free counts (clamped to 0..maxCount); at most `maxCount`
    // counts are ever free.
    explicit CSemaphore(long initialCount = 1, long maxCount = 1);
    CSemaphore(const CSemaphore&) = delete;
    CSemaphore& operator=(const CSemaphore&) = delete;
    ~CSemaphore();

    // Takes one count, waiting as long as it takes. Returns true.
    bool Lock();

    // Takes one count, waiting at most `timeoutMs` milliseconds (0 only tries). Returns
    // whether a count was taken.
    bool Lock(unsigned long timeoutMs);

    // Gives one count back. Returns false, changing nothing, when that would exceed the
    // maximum count.
    bool Unlock();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    long count_;
    long maxCount_;
};

#endif  // GNDECODER_PLATFORM_CSEMAPHORE_H_
