// Create-and-release of the block kinds that no family benchmark measures, with and without a
// host registry, beside a bare new and delete of an object of the same size; and the
// throughput of several threads that create and release blocks at once, which all pass the one
// registry semaphore.

#include <benchmark/benchmark.h>

#include <algorithm>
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

void BareNewDelete(std::size_t size) {
    void* memory = ::operator new(size);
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
        state, [kind] { CreateRelease(*kind); }, [kind] { BareNewDelete(kind->size); });
}

void BM_CreateRelease_WithHost(benchmark::State& state, const BlockKind* kind) {
    gn::bench::CountingHost host;
    RunBesideBaseline(
        state, [kind] { CreateRelease(*kind); }, [kind] { BareNewDelete(kind->size); });
    if (host.Live() != 0) {
        state.SkipWithError("a block was not withdrawn");
    }
}

std::unique_ptr<gn::bench::CountingHost> sharedHost;

// Kinds whose create-and-release the family's own benchmark file measures already: without a
// host for all of them, with a host for all but the observation epoch.
constexpr std::string_view kMeasuredElsewhere[] = {
    "IonoRawBlock", "PositionBlock", "PositionVelBlock", "SatEpochBlock", "SatAlmanacBlock",
    "WeatherData",  "MetTiltData",   "VoltageBlock",     "WAASData",      "RawObsBlock"};
// The kinds whose threaded throughput is measured: the largest block and a small one.
constexpr std::string_view kThreaded[] = {"RawObsBlock", "IonoRawBlock"};

bool Among(std::string_view name, std::span<const std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Every thread creates and releases blocks; items_per_second is the total throughput.
void BM_CreateRelease_Threads(benchmark::State& state, const BlockKind* kind) {
    if (state.thread_index() == 0) {
        sharedHost = std::make_unique<gn::bench::CountingHost>();
    }
    for ([[maybe_unused]] auto _ : state) {
        CreateRelease(*kind);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        sharedHost.reset();
    }
}

// The observation epoch as the targets measure it: a new, empty epoch.
constexpr BlockKind kEmptyRawObsBlock =
    gn::test::KindOf<RawObsBlock>("RawObsBlock", &gn::test::MakeDefault<RawObsBlock>);

const bool registered = [] {
    for (const BlockKind& tableKind : gn::test::kBlockKinds) {
        const BlockKind& kind =
            tableKind.className == kEmptyRawObsBlock.className ? kEmptyRawObsBlock : tableKind;
        const std::string name(kind.className);
        const bool elsewhere = Among(kind.className, kMeasuredElsewhere);
        if (!elsewhere) {
            benchmark::RegisterBenchmark(("BM_CreateRelease_NoHost/" + name).c_str(),
                                         BM_CreateRelease_NoHost, &kind);
        }
        if (!elsewhere || kind.className == "RawObsBlock") {
            benchmark::RegisterBenchmark(("BM_CreateRelease_WithHost/" + name).c_str(),
                                         BM_CreateRelease_WithHost, &kind);
        }
        if (Among(kind.className, kThreaded)) {
            benchmark::RegisterBenchmark(("BM_CreateRelease_Threads/" + name).c_str(),
                                         BM_CreateRelease_Threads, &kind)
                ->Threads(1)
                ->Threads(8)
                ->UseRealTime();
        }
    }
    return true;
}();

}  // namespace
