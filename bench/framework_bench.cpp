#include <benchmark/benchmark.h>

#include "GnDecoder/navigation/IonoRawBlock.h"
#include "support/TestHost.h"

namespace {

// Baseline: a bare allocation and release of an object of the block's size.
void BM_NewDeleteBaseline_IonoRawBlockSize(benchmark::State& state) {
    for (auto _ : state) {
        auto* memory = new unsigned char[sizeof(IonoRawBlock)];
        benchmark::DoNotOptimize(memory);
        delete[] memory;
    }
}
BENCHMARK(BM_NewDeleteBaseline_IonoRawBlockSize);

void BM_IonoRawBlockCreateRelease_NoHost(benchmark::State& state) {
    IONOT record{};
    for (auto _ : state) {
        auto* block = new IonoRawBlock(&record);
        benchmark::DoNotOptimize(block);
        block->Release();
    }
}
BENCHMARK(BM_IonoRawBlockCreateRelease_NoHost);

void BM_IonoRawBlockCreateRelease_WithHost(benchmark::State& state) {
    gn::test::TestHost host(false);
    IONOT record{};
    for (auto _ : state) {
        auto* block = new IonoRawBlock(&record);
        benchmark::DoNotOptimize(block);
        block->Release();
    }
}
BENCHMARK(BM_IonoRawBlockCreateRelease_WithHost);

}  // namespace
