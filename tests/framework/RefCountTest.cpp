#include "GnDecoder/framework/RefCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "GnDecoder/framework/SemaphoreProvider.h"
#include "support/TestHost.h"

namespace {

using gn::test::PlainApp;
using gn::test::TestHost;
using Calls = std::vector<TestHost::Call>;

TEST(RefCount, AnnouncesConstructionAndDestructionOnce) {
    TestHost host;
    {
        RefCount object("RawObsBlock");
        EXPECT_EQ(host.Calls(), (Calls{{true, 0, "RawObsBlock"}}));
        EXPECT_EQ(object.RegistryName(), "RawObsBlock");
    }
    EXPECT_EQ(host.Calls(), (Calls{{true, 0, "RawObsBlock"}, {false, 0, "RawObsBlock"}}));
}

TEST(RefCount, CopyConstructionAnnouncesTheNameAgain) {
    TestHost host;
    {
        RefCount original("RawObsBlock");
        const RefCount copy(original);  // NOLINT(performance-unnecessary-copy-initialization)
        EXPECT_EQ(copy.RegistryName(), "RawObsBlock");
        EXPECT_EQ(host.Live("RawObsBlock"), 2);
    }
    EXPECT_EQ(host.Live("RawObsBlock"), 0);
    EXPECT_EQ(host.Calls().size(), 4u);
}

TEST(RefCount, AssignmentIsSilentAndTheTargetLeavesUnderTheNewName) {
    TestHost host;
    auto* target = new RefCount("RawObsBlock");
    {
        RefCount source("RawEphBlock");
        host.Clear();
        *target = source;
        EXPECT_TRUE(host.Calls().empty());
    }
    host.Clear();
    delete target;
    EXPECT_EQ(host.Calls(), (Calls{{false, 0, "RawEphBlock"}}));
}

TEST(RefCount, WorksWithoutARegistry) {
    {
        RefCount noApplication("RawObsBlock");
        EXPECT_EQ(noApplication.RegistryName(), "RawObsBlock");
    }
    PlainApp app;
    RefCount plainApplication("RawObsBlock");
    EXPECT_EQ(plainApplication.RegistryName(), "RawObsBlock");
}

TEST(RefCount, LooksTheHostUpAnewForEveryAnnouncement) {
    auto* object = new RefCount("IonoBlock");  // no host yet
    TestHost host;
    delete object;
    EXPECT_EQ(host.Calls(), (Calls{{false, 0, "IonoBlock"}}));
}

// A host that fails the test if two announcements overlap.
class ExclusiveHost : public TestHost {
public:
    void AddInstance(int kind, const char* name) override { Enter(true, kind, name); }
    void RemoveInstance(int kind, const char* name) override { Enter(false, kind, name); }
    bool Overlapped() const { return overlapped_; }

private:
    void Enter(bool add, int kind, const char* name) {
        if (inside_.exchange(true)) {
            overlapped_ = true;
        }
        std::this_thread::yield();  // widen the window for an overlap
        if (add) {
            TestHost::AddInstance(kind, name);
        } else {
            TestHost::RemoveInstance(kind, name);
        }
        inside_ = false;
    }

    std::atomic<bool> inside_{false};
    std::atomic<bool> overlapped_{false};
};

TEST(RefCount, ConcurrentAnnouncementsNeverOverlap) {
    ExclusiveHost host;
    constexpr int kPerThread = 2000;
    auto churn = [](const char* name) {
        for (int i = 0; i < kPerThread; ++i) {
            RefCount object(name);
        }
    };
    std::thread first(churn, "RawObsBlock");
    std::thread second(churn, "RawEphBlock");
    first.join();
    second.join();
    EXPECT_FALSE(host.Overlapped());
    EXPECT_EQ(host.Calls().size(), 4u * kPerThread);
    EXPECT_TRUE(host.AllReleased());
}

// A host that looks, inside each announcement, at which of the module's semaphores are taken.
class SemaphoreWatchingHost : public TestHost {
public:
    void AddInstance(int kind, const char* name) override {
        Look();
        TestHost::AddInstance(kind, name);
    }
    void RemoveInstance(int kind, const char* name) override {
        Look();
        TestHost::RemoveInstance(kind, name);
    }

    int announcements = 0;
    int sharedTaken = 0;  // announcements during which the shared semaphore was held
    int chartTaken = 0;

private:
    void Look() {
        ++announcements;
        sharedTaken += Taken(*SemaphoreProvider().GetSemaphore()) ? 1 : 0;
        chartTaken += Taken(*SemaphoreProvider().GetChartSemaphore()) ? 1 : 0;
    }
    static bool Taken(CSemaphore& semaphore) {
        if (!semaphore.Lock(0)) {
            return true;
        }
        semaphore.Unlock();
        return false;
    }
};

// Announcements are serialised by the registry's own semaphore: the shared and chart semaphores
// that hosts get from SemaphoreProvider stay free during them, so a host holding either one
// never blocks the creation of a block.
TEST(RefCount, AnnouncementsTakeNeitherTheSharedNorTheChartSemaphore) {
    SemaphoreWatchingHost host;
    { RefCount object("RawObsBlock"); }
    EXPECT_EQ(host.announcements, 2);
    EXPECT_EQ(host.sharedTaken, 0);
    EXPECT_EQ(host.chartTaken, 0);
}

}  // namespace
