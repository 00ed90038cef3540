#include "GnDecoder/platform/CSemaphore.h"

#include <gtest/gtest.h>

namespace {

TEST(CSemaphore, TryLockFailsWhenTaken) {
    CSemaphore semaphore;
    EXPECT_TRUE(semaphore.Lock(0));
    EXPECT_FALSE(semaphore.Lock(0));
    EXPECT_TRUE(semaphore.Unlock());
    EXPECT_FALSE(semaphore.Unlock());
}

}  // namespace
