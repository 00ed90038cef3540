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
#include "GnDecoder/framework/RefCount.h"
#include "GnDecoder/framework/SOArchive.h"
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

// Runs kBlockThreads threads that each cycle every kind kRounds times, all released by `start`.
void RunBlockThreads(std::latch& start) {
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
    RunBlockThreads(start);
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

// A host that declares a concurrent registry: counts per name in atomics, the names known in
// advance, so that nothing but the library's own code could race.
class ConcurrentHost : public CWinApp, public AConcurrentRefCountMan {
public:
    ConcurrentHost() {
        for (std::size_t k = 0; k < gn::test::kBlockKinds.size(); ++k) {
            names_[k] = gn::test::kBlockKinds[k].RegistryName();
        }
    }

    void AddInstance(int kind, const char* name) override { Count(kind, name, true); }
    void RemoveInstance(int kind, const char* name) override { Count(kind, name, false); }

    int Added(std::size_t k) const { return added_[k].load(); }
    int Removed(std::size_t k) const { return removed_[k].load(); }
    int Unknown() const { return unknown_.load(); }

private:
    static constexpr std::size_t kKinds = gn::test::kBlockKinds.size();

    void Count(int kind, const char* name, bool add) {
        for (std::size_t k = 0; k < kKinds; ++k) {
            if (kind == 0 && names_[k] == name) {
                (add ? added_[k] : removed_[k]).fetch_add(1, std::memory_order_relaxed);
                return;
            }
        }
        unknown_.fetch_add(1);
    }

    std::string names_[kKinds];
    std::atomic<int> added_[kKinds] = {};
    std::atomic<int> removed_[kKinds] = {};
    std::atomic<int> unknown_{0};
};

TEST(RefCount, ConcurrentHostHearsOfEveryLifecycleFromManyThreads) {
    ConcurrentHost host;
    std::latch start(kBlockThreads);
    RunBlockThreads(start);
    const int expected = kBlockThreads * kRounds * kBlocksPerRound;
    for (std::size_t k = 0; k < gn::test::kBlockKinds.size(); ++k) {
        EXPECT_EQ(host.Added(k), expected) << gn::test::kBlockKinds[k].className;
        EXPECT_EQ(host.Removed(k), expected) << gn::test::kBlockKinds[k].className;
    }
    EXPECT_EQ(host.Unknown(), 0);
}

// More waiters than counts, with untimed and timed waits: never more holders than counts, and
// every waiter gets through (a lost wake-up would leave one asleep for good).
TEST(CSemaphore, ManyWaitersShareSeveralCounts) {
    constexpr long kCounts = 3;
    constexpr int kThreads = 12;
    constexpr int kHolds = 2000;
    CSemaphore semaphore(kCounts, kCounts);
    std::atomic<int> holders{0};
    std::atomic<int> tooMany{0};
    std::atomic<int> timedOut{0};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kHolds; ++i) {
                const bool timed = (t + i) % 3 == 0;
                if (timed ? !semaphore.Lock(60000) : !semaphore.Lock()) {
                    timedOut.fetch_add(1);
                    continue;
                }
                if (holders.fetch_add(1) >= kCounts) {
                    tooMany.fetch_add(1);
                }
                holders.fetch_sub(1);
                semaphore.Unlock();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(tooMany.load(), 0);
    EXPECT_EQ(timedOut.load(), 0);
    int free = 0;
    while (semaphore.Lock(0)) {
        ++free;
    }
    EXPECT_EQ(free, kCounts) << "every count came back";
}

// Storing only reads a block: many threads storing one block at once all write the bytes a
// single store writes, and ThreadSanitizer sees no store writing to the block.
TEST(Serialize, ConcurrentStoresOfOneBlockAgree) {
    constexpr int kStoreThreads = 8;
    constexpr int kStores = 50;
    for (const gn::test::BlockKind& kind : gn::test::kBlockKinds) {
        if (!kind.Row().HasByteFormat()) {
            continue;
        }
        ADataBlock* block = kind.make();
        const auto storeOnce = [block] {
            std::vector<unsigned char> bytes(static_cast<std::size_t>(block->BinarySize()));
            SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
            block->Serialize(archive);
            return bytes;
        };
        const std::vector<unsigned char> expected = storeOnce();
        std::atomic<int> differing{0};
        std::vector<std::thread> threads;
        threads.reserve(kStoreThreads);
        for (int t = 0; t < kStoreThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kStores; ++i) {
                    if (storeOnce() != expected) {
                        differing.fetch_add(1);
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(differing.load(), 0) << kind.className;
        block->Release();
    }
}

TEST(BlockKinds, CoverEveryConcreteBlockClass) {
    for (const gn::BlockClassInfo& info : gn::kBlockClasses) {
        const auto& kinds = gn::test::kBlockKinds;
        const bool covered = std::any_of(kinds.begin(), kinds.end(), [&info](const auto& kind) {
            return kind.className == info.className;
        });
        EXPECT_TRUE(covered) << info.className << " has no row in kBlockKinds";
    }
}

}  // namespace
