// Create-and-release of the block kinds that no family benchmark measures, with and without a
// host registry, beside a new, memset and delete of an object of the same size (what building
// an empty block has to do at least); and the total throughput of several threads that create
// and release blocks at once, with a serialising host (every announcement passes the library's
// one registry lock) and with a host that declares a concurrent registry.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "BenchSupport.h"
#include "support/BlockKinds.h"

namespace {

using gn::bench::RunBesideBaseline;
using gn::test::BlockKind;

void NewMemsetDelete(std::size_t size) {
    void* memory = ::operator new(size);
    std::memset(memory, 0, size);
    void* observed = memory;  // what the optimiser may not see through
    benchmark::DoNotOptimize(observed);
    ::operator delete(memory);
}

void CreateRelease(const BlockKind& kind) {
    ADataBlock* block = kind.make();
    ADataBlock* observed = block;  // what the optimiser may not see through
    benchmark::DoNotOptimize(observed);
    block->Release();
}

void BM_CreateRelease_NoHost(benchmark::State& state, const BlockKind* kind) {
    RunBesideBaseline(
        state, [kind] { CreateRelease(*kind); }, [kind] { NewMemsetDelete(kind->size); });
}

template <typename Host>
void CreateReleaseWith(benchmark::State& state, const BlockKind* kind) {
    Host host;
    RunBesideBaseline(
        state, [kind] { CreateRelease(*kind); }, [kind] { NewMemsetDelete(kind->size); });
    if (host.Live() != 0) {
        state.SkipWithError("a block was not withdrawn");
    }
}

// A serialising host.
void BM_CreateRelease_WithHost(benchmark::State& state, const BlockKind* kind) {
    CreateReleaseWith<gn::bench::CountingHost>(state, kind);
}

// A host that declares a concurrent registry.
void BM_CreateRelease_ConcurrentHost(benchmark::State& state, const BlockKind* kind) {
    CreateReleaseWith<gn::bench::ShardedCountingHost>(state, kind);
}

std::unique_ptr<CWinApp> sharedHost;

// Kinds whose create-and-release without a host the family's own benchmark file measures.
constexpr std::string_view kMeasuredElsewhere[] = {
    "IonoRawBlock", "PositionBlock", "PositionVelBlock", "SatEpochBlock", "SatAlmanacBlock",
    "WeatherData",  "MetTiltData",   "VoltageBlock",     "WAASData",      "RawObsBlock"};
// The kinds measured with both hosts and on several threads: the largest block and a small one.
constexpr std::string_view kFigures[] = {"RawObsBlock", "IonoRawBlock"};

bool Among(std::string_view name, std::span<const std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Every thread creates and releases blocks; items_per_second is the total throughput.
template <typename Host>
void CreateReleaseOnThreads(benchmark::State& state, const BlockKind* kind) {
    if (state.thread_index() == 0) {
        sharedHost = std::make_unique<Host>();
    }
    for ([[maybe_unused]] auto _ : state) {
        CreateRelease(*kind);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        sharedHost.reset();
    }
}

void BM_CreateRelease_Threads(benchmark::State& state, const BlockKind* kind) {
    CreateReleaseOnThreads<gn::bench::CountingHost>(state, kind);
}

void BM_CreateRelease_ConcurrentThreads(benchmark::State& state, const BlockKind* kind) {
    CreateReleaseOnThreads<gn::bench::ShardedCountingHost>(state, kind);
}

// The observation epoch as the targets measure it: a new, empty epoch.
constexpr BlockKind kEmptyRawObsBlock =
    gn::test::KindOf<RawObsBlock>("RawObsBlock", &gn::test::MakeDefault<RawObsBlock>);

void RegisterThreads(const std::string& name, void (*function)(benchmark::State&, const BlockKind*),
                     const BlockKind* kind) {
    benchmark::RegisterBenchmark(name.c_str(), function, kind)
        ->Threads(1)
        ->Threads(2)
        ->Threads(4)
        ->Threads(8)
        ->Threads(16)
        ->UseRealTime();
}

const bool registered = [] {
    for (const BlockKind& tableKind : gn::test::kBlockKinds) {
        const BlockKind& kind =
            tableKind.className == kEmptyRawObsBlock.className ? kEmptyRawObsBlock : tableKind;
        const std::string name(kind.className);
        if (!Among(kind.className, kMeasuredElsewhere)) {
            benchmark::RegisterBenchmark(("BM_CreateRelease_NoHost/" + name).c_str(),
                                         BM_CreateRelease_NoHost, &kind);
        }
        benchmark::RegisterBenchmark(("BM_CreateRelease_WithHost/" + name).c_str(),
                                     BM_CreateRelease_WithHost, &kind);
        if (Among(kind.className, kFigures)) {
            benchmark::RegisterBenchmark(("BM_CreateRelease_ConcurrentHost/" + name).c_str(),
                                         BM_CreateRelease_ConcurrentHost, &kind);
            RegisterThreads("BM_CreateRelease_Threads/" + name, BM_CreateRelease_Threads, &kind);
            RegisterThreads("BM_CreateRelease_ConcurrentThreads/" + name,
                            BM_CreateRelease_ConcurrentThreads, &kind);
        }
    }
    return true;
}();

}  // namespace
