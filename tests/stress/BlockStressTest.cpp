// Many threads create, clone, assign and release every kind of block at once, while others
// take the two shared semaphores. The host registry checks inside itself that it is never
// entered by two threads at once; its counts are guarded by nothing but the library's registry
// semaphore, so a missing exclusion also shows as a data race under ThreadSanitizer.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "GnDecoder/framework/ADataBlock.h"
#include "GnDecoder/framework/SemaphoreProvider.h"
#include "GnDecoder/platform/CWinApp.h"
#include "support/BlockKinds.h"

namespace {

constexpr int kBlockThreads = 16;
constexpr int kSemaphoreThreads = 4;
constexpr int kRounds = 100;
// Each round of a kind announces three blocks: the original, its clone and an assigned one.
constexpr int kBlocksPerRound = 3;

class ExclusiveHost : public CWinApp, public ARefCountMan {
public:
    struct Counts {
        int added = 0;
        int removed = 0;
    };

    void AddInstance(int kind, const char* name) override {
        Enter(kind);
        ++counts_[name].added;
        Leave();
    }

    void RemoveInstance(int kind, const char* name) override {
        Enter(kind);
        ++counts_[name].removed;
        Leave();
    }

    // Read only after every thread has been joined.
    const std::map<std::string, Counts>& CountsByName() const { return counts_; }
    int Overlaps() const { return overlaps_.load(); }
    int NonZeroKinds() const { return nonZeroKinds_.load(); }

private:
    void Enter(int kind) {
        if (inside_.exchange(true, std::memory_order_acquire)) {
            overlaps_.fetch_add(1);
        }
        if (kind != 0) {
            nonZeroKinds_.fetch_add(1);
        }
    }

    void Leave() { inside_.store(false, std::memory_order_release); }

    std::atomic<bool> inside_{false};
    std::atomic<int> overlaps_{0};
    std::atomic<int> nonZeroKinds_{0};
    std::map<std::string, Counts> counts_;
};

// One round of a kind: create, clone, assign, release in three ways.
void CycleOnce(const gn::test::BlockKind& kind) {
    ADataBlock* original = kind.make();
    auto* clone = dynamic_cast<ADataBlock*>(original->Clone());
    ADataBlock* assigned = kind.make();
    kind.assign(*assigned, *original);
    kind.assign(*clone, *assigned);
    original->Release();
    clone->Delete();
    assigned->Release();
}

// Takes one semaphore again and again, checking that it admits one holder at a time.
class SemaphoreWorker {
public:
    SemaphoreWorker(CSemaphore* semaphore, std::atomic<int>* holders)
        : semaphore_(semaphore), holders_(holders) {}

    void Run(const std::atomic<bool>& stop) {
        while (!stop.load()) {
            if (!semaphore_->Lock()) {
                ++failedWaits_;
                continue;
            }
            if (holders_->fetch_add(1) != 0) {
                ++sharedHolds_;
            }
            holders_->fetch_sub(1);
            semaphore_->Unlock();
            ++holds_;
        }
    }

    int holds_ = 0;
    int sharedHolds_ = 0;
    int failedWaits_ = 0;

private:
    CSemaphore* semaphore_;
    std::atomic<int>* holders_;
};

TEST(RefCount, ConcurrentLifecyclesOfEveryBlockKindStayPairedAndExclusive) {
    ExclusiveHost host;
    SemaphoreProvider provider;
    std::atomic<int> sharedHolders{0};
    std::atomic<int> chartHolders{0};
    std::vector<SemaphoreWorker> semaphoreWorkers;
    semaphoreWorkers.reserve(kSemaphoreThreads);
    for (int i = 0; i < kSemaphoreThreads; ++i) {
        if (i % 2 == 0) {
            semaphoreWorkers.emplace_back(provider.GetSemaphore(), &sharedHolders);
        } else {
            semaphoreWorkers.emplace_back(SemaphoreProvider().GetChartSemaphore(), &chartHolders);
        }
    }

    std::atomic<bool> stop{false};
    std::latch start(kBlockThreads + kSemaphoreThreads);
    std::vector<std::thread> semaphoreThreads;
    semaphoreThreads.reserve(semaphoreWorkers.size());
    for (SemaphoreWorker& worker : semaphoreWorkers) {
        semaphoreThreads.emplace_back([&worker, &start, &stop] {
            start.arrive_and_wait();
            worker.Run(stop);
        });
    }
    std::vector<std::thread> blockThreads;
    blockThreads.reserve(kBlockThreads);
    for (int t = 0; t < kBlockThreads; ++t) {
        blockThreads.emplace_back([t, &start] {
            start.arrive_and_wait();
            const auto& kinds = gn::test::kBlockKinds;
            for (int round = 0; round < kRounds; ++round) {
                for (std::size_t k = 0; k < kinds.size(); ++k) {
                    // Threads start at different kinds, so that every kind meets every other.
                    CycleOnce(kinds[(k + static_cast<std::size_t>(t)) % kinds.size()]);
                }
            }
        });
    }
    for (std::thread& thread : blockThreads) {
        thread.join();
    }
    stop.store(true);
    for (std::thread& thread : semaphoreThreads) {
        thread.join();
    }

    EXPECT_EQ(host.Overlaps(), 0) << "the host was entered by two threads at once";
    EXPECT_EQ(host.NonZeroKinds(), 0);
    const int expected = kBlockThreads * kRounds * kBlocksPerRound;
    for (const gn::test::BlockKind& kind : gn::test::kBlockKinds) {
        const auto found = host.CountsByName().find(kind.RegistryName());
        ASSERT_NE(found, host.CountsByName().end()) << kind.className;
        EXPECT_EQ(found->second.added, expected) << kind.className;
        EXPECT_EQ(found->second.removed, expected) << kind.className;
    }
    EXPECT_EQ(host.CountsByName().size(), gn::test::kBlockKinds.size())
        << "only the concrete classes' registry names are announced";
    for (const SemaphoreWorker& worker : semaphoreWorkers) {
        EXPECT_EQ(worker.sharedHolds_, 0);
        EXPECT_EQ(worker.failedWaits_, 0);
    }
    EXPECT_NE(provider.GetSemaphore(), provider.GetChartSemaphore());
    EXPECT_TRUE(provider.GetSemaphore()->Lock(0)) << "the shared semaphore is free afterwards";
    provider.GetSemaphore()->Unlock();
    EXPECT_TRUE(provider.GetChartSemaphore()->Lock(0)) << "the chart semaphore is free afterwards";
    provider.GetChartSemaphore()->Unlock();
}

}  // namespace
