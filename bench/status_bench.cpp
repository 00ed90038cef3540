// Creation and release of each status block kind, without and with a host registry, beside a
// bare allocation and release of the same number of bytes.

#include <benchmark/benchmark.h>

#include "GnDecoder/status/MetTiltData.h"
#include "GnDecoder/status/PositionBlock.h"
#include "GnDecoder/status/PositionVelBlock.h"
#include "GnDecoder/status/SatAlmanacBlock.h"
#include "GnDecoder/status/SatEpochBlock.h"
#include "GnDecoder/status/VoltageBlock.h"
#include "GnDecoder/status/WAASData.h"
#include "GnDecoder/status/WeatherData.h"
#include "support/TestHost.h"

namespace {

// At namespace scope, so no benchmark loop pays for setting up these values. Make<WAASData> hands
// over the array and Make<VoltageBlock> the address of kReading; both live for the whole run.
const double kGroupTimes[4] = {990.0, 980.0, 970.0, 960.0};
const Voltage_Data kReading{12, 80, 12.5, "mains", "ok", "external"};

// A block of each kind as a producer builds it.
template <typename Block>
Block* Make() {
    // Serves the four kinds registered below without a specialization: PositionBlock,
    // PositionVelBlock, SatEpochBlock and SatAlmanacBlock. A kind that has no default constructor
    // needs its own Make.
    return new Block();
}
// The specializations must stand before the benchmarks that call Make, because a specialization
// declared after its first implicit instantiation is ill-formed.
template <>
WeatherData* Make<WeatherData>() {
    return new WeatherData(1000.0, 21.5, 60.0, 1013.25);
}
template <>
MetTiltData* Make<MetTiltData>() {
    return new MetTiltData(1000.0, "*0100P9", "+1013.25,+21.5");
}
template <>
VoltageBlock* Make<VoltageBlock>() {
    return new VoltageBlock(&kReading);
}
template <>
WAASData* Make<WAASData>() {
    return new WAASData(1000.0, 122, kGroupTimes);
}

// Baseline: a bare allocation and release of an object of the block's size.
template <typename Block>
void BM_NewDeleteBaseline(benchmark::State& state) {
    for (auto _ : state) {
        // Only sizeof(Block) raw bytes are allocated and no constructor runs, so the gap to the
        // other two benchmarks holds construction, registration and whatever the block allocates
        // for itself.
        auto* memory = new unsigned char[sizeof(Block)];
        // Makes the pointer escape; otherwise the compiler may drop the paired new and delete and
        // time an empty loop.
        benchmark::DoNotOptimize(memory);
        delete[] memory;
    }
}

template <typename Block>
void BM_CreateRelease_NoHost(benchmark::State& state) {
    for (auto _ : state) {
        Block* block = Make<Block>();
        benchmark::DoNotOptimize(block);
        // Each iteration releases the block it made, so blocks do not pile up as the iteration
        // count grows.
        block->Release();
    }
}

template <typename Block>
void BM_CreateRelease_WithHost(benchmark::State& state) {
    // Made before the loop, so its setup is not timed, and destroyed on return, after the last
    // block has been released.
    gn::test::TestHost host;
    for (auto _ : state) {
        Block* block = Make<Block>();
        benchmark::DoNotOptimize(block);
        block->Release();
    }
}

// Each kind is registered as baseline, without host, with host, so the three figures to compare
// stand together in the output.
BENCHMARK_TEMPLATE(BM_NewDeleteBaseline, PositionBlock);
BENCHMARK_TEMPLATE(BM_CreateRelease_NoHost, PositionBlock);
BENCHMARK_TEMPLATE(BM_CreateRelease_WithHost, PositionBlock);

BENCHMARK_TEMPLATE(BM_NewDeleteBaseline, PositionVelBlock);
BENCHMARK_TEMPLATE(BM_CreateRelease_NoHost, PositionVelBlock);
BENCHMARK_TEMPLATE(BM_CreateRelease_WithHost, PositionVelBlock);

BENCHMARK_TEMPLATE(BM_NewDeleteBaseline, SatEpochBlock);
BENCHMARK_TEMPLATE(BM_CreateRelease_NoHost, SatEpochBlock);
BENCHMARK_TEMPLATE(BM_CreateRelease_WithHost, SatEpochBlock);

BENCHMARK_TEMPLATE(BM_NewDeleteBaseline, SatAlmanacBlock);
BENCHMARK_TEMPLATE(BM_CreateRelease_NoHost, SatAlmanacBlock);
BENCHMARK_TEMPLATE(BM_CreateRelease_WithHost, SatAlmanacBlock);

BENCHMARK_TEMPLATE(BM_NewDeleteBaseline, WeatherData);
BENCHMARK_TEMPLATE(BM_CreateRelease_NoHost, WeatherData);
BENCHMARK_TEMPLATE(BM_CreateRelease_WithHost, WeatherData);

BENCHMARK_TEMPLATE(BM_NewDeleteBaseline, MetTiltData);
BENCHMARK_TEMPLATE(BM_CreateRelease_NoHost, MetTiltData);
BENCHMARK_TEMPLATE(BM_CreateRelease_WithHost, MetTiltData);

BENCHMARK_TEMPLATE(BM_NewDeleteBaseline, VoltageBlock);
BENCHMARK_TEMPLATE(BM_CreateRelease_NoHost, VoltageBlock);
BENCHMARK_TEMPLATE(BM_CreateRelease_WithHost, VoltageBlock);

BENCHMARK_TEMPLATE(BM_NewDeleteBaseline, WAASData);
BENCHMARK_TEMPLATE(BM_CreateRelease_NoHost, WAASData);
BENCHMARK_TEMPLATE(BM_CreateRelease_WithHost, WAASData);

}  // namespace
