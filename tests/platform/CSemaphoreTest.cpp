#include "GnDecoder/platform/CSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(CSemaphore, TryLockFailsWhileTheOnlyCountIsTaken) {
    CSemaphore semaphore;
    EXPECT_TRUE(semaphore.Lock(0));
    EXPECT_FALSE(semaphore.Lock(0));
    EXPECT_TRUE(semaphore.Unlock());
    EXPECT_TRUE(semaphore.Lock(0));
}

TEST(CSemaphore, UnlockBeyondTheMaximumChangesNothing) {
    CSemaphore semaphore(1, 1);
    EXPECT_FALSE(semaphore.Unlock());
    EXPECT_TRUE(semaphore.Lock(0));
    EXPECT_FALSE(semaphore.Lock(0));  // still only one count
}

TEST(CSemaphore, CountsUpToItsMaximum) {
    struct Case {
        long initial;
        long maximum;
        int freeCounts;
    };
    const Case cases[] = {{0, 1, 0}, {1, 1, 1}, {2, 3, 2}, {5, 3, 3}, {-1, 2, 0}};
    for (const Case& c : cases) {
        CSemaphore semaphore(c.initial, c.maximum);
        int taken = 0;
        while (semaphore.Lock(0)) {
            ++taken;
        }
        EXPECT_EQ(taken, c.freeCounts) << "initial " << c.initial << " max " << c.maximum;
    }
}

TEST(CSemaphore, TimedWaitGivesUpWhileHeld) {
    CSemaphore semaphore;
    ASSERT_TRUE(semaphore.Lock());
    EXPECT_FALSE(semaphore.Lock(20));
    semaphore.Unlock();
}

TEST(CSemaphore, WaiterProceedsOnlyAfterRelease) {
    CSemaphore semaphore;
    ASSERT_TRUE(semaphore.Lock());
    std::atomic<bool> released{false};
    std::atomic<bool> acquiredBeforeRelease{false};
    std::thread waiter([&] {
        semaphore.Lock();
        acquiredBeforeRelease = !released.load();
        semaphore.Unlock();
    });
    // The waiter cannot get the count while this thread holds it.
    EXPECT_FALSE(semaphore.Lock(0));
    released = true;
    semaphore.Unlock();
    waiter.join();
    EXPECT_FALSE(acquiredBeforeRelease);
}

}  // namespace
