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

// A host that declares a concurrent registry and counts in shards of their own cache lines:
// threads take shards in turn, so that up to 64 threads that run at once never meet in one.
class ShardedCountingHost : public CWinApp, public AConcurrentRefCountMan {
public:
    void AddInstance(int /*kind*/, const char* /*name*/) override {
        shards_[ShardOfThisThread()].live.fetch_add(1, std::memory_order_relaxed);
    }
    void RemoveInstance(int /*kind*/, const char* /*name*/) override {
        shards_[ShardOfThisThread()].live.fetch_sub(1, std::memory_order_relaxed);
    }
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

    static unsigned ShardOfThisThread() {
        static std::atomic<unsigned> threads{0};
        thread_local const unsigned shard = threads.fetch_add(1) % kShards;
        return shard;
    }

    Shard shards_[kShards];
};

}  // namespace gn::bench

#endif  // GNDECODER_BENCH_BENCHSUPPORT_H_
