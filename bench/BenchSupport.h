// Helpers of the benchmark suite: running a benchmark beside its in-process baseline and
// reporting the ratio, and a host registry that costs as little as a host can.

#ifndef GNDECODER_BENCH_BENCHSUPPORT_H_
#define GNDECODER_BENCH_BENCHSUPPORT_H_

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "GnDecoder/framework/RefCount.h"
#include "GnDecoder/platform/CWinApp.h"

namespace gn::bench {

// Times `operation` as the benchmark, then `baseline` for as many iterations outside the
// benchmark's timing, and reports the baseline's time per iteration (baseline_ns) and the ratio
// of the two (ratio: 1.0 means as fast as the baseline).
template <typename Operation, typename Baseline>
void RunBesideBaseline(benchmark::State& state, Operation&& operation, Baseline&& baseline) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for ([[maybe_unused]] auto _ : state) {
        operation();
    }
    const Clock::duration measured = Clock::now() - start;
    const benchmark::IterationCount iterations = state.iterations();
    const Clock::time_point baselineStart = Clock::now();
    for (benchmark::IterationCount i = 0; i < iterations; ++i) {
        baseline();
    }
    const Clock::duration baselineTime = Clock::now() - baselineStart;
    const double baselineNs = std::chrono::duration<double, std::nano>(baselineTime).count();
    const double measuredNs = std::chrono::duration<double, std::nano>(measured).count();
    state.counters["baseline_ns"] = baselineNs / static_cast<double>(iterations);
    state.counters["ratio"] = baselineNs > 0.0 ? measuredNs / baselineNs : 0.0;
}

// A host registry that only counts, the least a serialising host can do with an announcement:
// the library lets one announcement at a time in, so a plain increment is enough (the count is
// atomic only so that another thread may read it afterwards).
class CountingHost : public CWinApp, public ARefCountMan {
public:
    void AddInstance(int /*kind*/, const char* /*name*/) override {
        live_.store(live_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void RemoveInstance(int /*kind*/, const char* /*name*/) override {
        live_.store(live_.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }
    long Live() const { return live_.load(); }

private:
    // On a line of its own: the library reads the object's first line (its type) on every
    // announcement, from every thread.
    alignas(64) std::atomic<long> live_{0};
};

// A host that declares a concurrent registry and counts in shards of their own cache lines,
// one per thread: a thread that has a shard to itself counts with a plain increment, the
// threads beyond the shards share the last one with atomic increments.
class ShardedCountingHost : public CWinApp, public AConcurrentRefCountMan {
public:
    void AddInstance(int /*kind*/, const char* /*name*/) override { Count(1); }
    void RemoveInstance(int /*kind*/, const char* /*name*/) override { Count(-1); }
    long Live() const {
        long live = 0;
        for (const Shard& shard : shards_) {
            live += shard.live.load();
        }
        return live;
    }

private:
    static constexpr unsigned kShards = 64;
    struct alignas(64) Shard {
        std::atomic<long> live{0};
    };

    void Count(long step) {
        const unsigned thread = ThreadNumber();
        if (thread < kShards - 1) {
            std::atomic<long>& own = shards_[thread].live;
            own.store(own.load(std::memory_order_relaxed) + step, std::memory_order_relaxed);
        } else {
            shards_[kShards - 1].live.fetch_add(step, std::memory_order_relaxed);
        }
    }

    // 0, 1, 2, ... in the order in which threads first count; the same all through a thread.
    static unsigned ThreadNumber() {
        static std::atomic<unsigned> threads{0};
        thread_local const unsigned number = threads.fetch_add(1);
        return number;
    }

    Shard shards_[kShards];
};

}  // namespace gn::bench

#endif  // GNDECODER_BENCH_BENCHSUPPORT_H_
