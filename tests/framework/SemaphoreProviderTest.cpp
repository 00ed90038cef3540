#include "GnDecoder/framework/SemaphoreProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(SemaphoreProvider, EveryProviderHandsOutTheSameTwoSemaphores) {
    SemaphoreProvider first;
    SemaphoreProvider second;
    CSemaphore* shared = first.GetSemaphore();
    CSemaphore* chart = first.GetChartSemaphore();
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(chart, nullptr);
    EXPECT_NE(shared, chart);
    EXPECT_EQ(first.GetSemaphore(), shared);
    EXPECT_EQ(second.GetSemaphore(), shared);
    EXPECT_EQ(second.GetChartSemaphore(), chart);

    CSemaphore* fromThread = nullptr;
    std::thread([&] { fromThread = SemaphoreProvider().GetSemaphore(); }).join();
    EXPECT_EQ(fromThread, shared);
}

TEST(SemaphoreProvider, SharedSemaphoreExcludesWhileTheChartSemaphoreStaysFree) {
    SemaphoreProvider provider;
    ASSERT_TRUE(provider.GetSemaphore()->Lock());
    bool sharedTaken = true;
    bool chartTaken = false;
    std::thread other([&] {
        sharedTaken = provider.GetSemaphore()->Lock(10);
        chartTaken = provider.GetChartSemaphore()->Lock(0);
        if (chartTaken) {
            provider.GetChartSemaphore()->Unlock();
        }
    });
    other.join();
    EXPECT_FALSE(sharedTaken);
    EXPECT_TRUE(chartTaken);

    std::atomic<bool> released{false};
    bool sawRelease = false;
    std::thread waiter([&] {
        provider.GetSemaphore()->Lock();
        sawRelease = released.load();
        provider.GetSemaphore()->Unlock();
    });
    released = true;
    provider.GetSemaphore()->Unlock();
    waiter.join();
    EXPECT_TRUE(sawRelease);
}

}  // namespace
