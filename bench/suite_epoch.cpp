// The field-by-field unchecked copy of a 24-satellite epoch record on its own: the baseline
// figure against which the block's store and load and the other libraries are compared.

#include <benchmark/benchmark.h>

#include <vector>

#include "EpochContent.h"

namespace {

using gn::bench::EpochContent;

void BM_EpochStore_UncheckedCopy(benchmark::State& state) {
    const EpochContent epoch = gn::bench::MakeEpochContent();
    std::vector<unsigned char> buffer(gn::bench::kEpochRecordSize);
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(gn::bench::StoreUnchecked(epoch, buffer.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(gn::bench::kEpochRecordSize));
}
BENCHMARK(BM_EpochStore_UncheckedCopy);

void BM_EpochLoad_UncheckedCopy(benchmark::State& state) {
    EpochContent epoch = gn::bench::MakeEpochContent();
    std::vector<unsigned char> buffer(gn::bench::kEpochRecordSize);
    gn::bench::StoreUnchecked(epoch, buffer.data());
    for ([[maybe_unused]] auto _ : state) {
        benchmark::DoNotOptimize(gn::bench::LoadUnchecked(epoch, buffer.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(gn::bench::kEpochRecordSize));
}
BENCHMARK(BM_EpochLoad_UncheckedCopy);

}  // namespace
