#include "GnDecoder/framework/RefCount.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// A concurrent registry that holds every announcement until a second one is inside too: only a
// library that enters it from two threads at once lets both through in time.
class MeetingHost : public CWinApp, public AConcurrentRefCountMan {
public:
    void AddInstance(int /*kind*/, const char* /*name*/) override {
        inside_.fetch_add(1);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (inside_.load() < 2 && !met_.load() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::yield();
        }
        if (inside_.load() >= 2) {
            met_ = true;
        }
        inside_.fetch_sub(1);
        added_.fetch_add(1);
    }
    void RemoveInstance(int /*kind*/, const char* /*name*/) override { removed_.fetch_add(1); }

    bool Met() const { return met_.load(); }
    int Added() const { return added_.load(); }
    int Removed() const { return removed_.load(); }

private:
    std::atomic<int> inside_{0};
    std::atomic<bool> met_{false};
    std::atomic<int> added_{0};
    std::atomic<int> removed_{0};
};

TEST(RefCount, ConcurrentHostIsEnteredByTwoThreadsAtOnce) {
    MeetingHost host;
    auto announce = [] { RefCount object("RawObsBlock"); };
    std::thread first(announce);
    std::thread second(announce);
    first.join();
    second.join();
    EXPECT_TRUE(host.Met()) << "the announcements were serialised";
    EXPECT_EQ(host.Added(), 2);
    EXPECT_EQ(host.Removed(), 2);
}

// A concurrent registry that only counts.
class ConcurrentCounter : public CWinApp, public AConcurrentRefCountMan {
public:
    void AddInstance(int /*kind*/, const char* /*name*/) override { live_.fetch_add(1); }
    void RemoveInstance(int /*kind*/, const char* /*name*/) override { live_.fetch_sub(1); }
    int Live() const { return live_.load(); }

private:
    std::atomic<int> live_{0};
};

// The host found once per application object and type still follows every change of the
// application object: one kind of host after another, the same kind again at the same place,
// and an application without a registry.
TEST(RefCount, FollowsEveryChangeOfTheApplicationObject) {
    auto* early = new RefCount("IonoBlock");  // before any host
    for (int round = 0; round < 3; ++round) {
        TestHost host;
        const RefCount object("RawObsBlock");
        EXPECT_EQ(host.Calls(), (Calls{{true, 0, "RawObsBlock"}})) << "round " << round;
    }
    {
        ConcurrentCounter host;
        const RefCount object("RawObsBlock");
        EXPECT_EQ(host.Live(), 1);
        delete early;
        EXPECT_EQ(host.Live(), 0);
    }
    {
        PlainApp plain;
        const RefCount object("RawObsBlock");
    }
    TestHost last;
    const RefCount object("RawEphBlock");
    EXPECT_EQ(last.Calls(), (Calls{{true, 0, "RawEphBlock"}}));
}

}  // namespace
