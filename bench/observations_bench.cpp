// Observation epochs: filling, reading, copying and creating a 24-satellite epoch, each beside
// a memcpy or memset of the block's size.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "GnDecoder/observations/RawObsBlock.h"

namespace {

constexpr int kSatellites = 24;
constexpr ObsType kTypes[] = {ObsC1, ObsP2, Obs12};

void FillThroughWrites(RawObsBlock& block) {
    block.AvailFreqTypesWrite(3, kTypes);
    block.WeekWrite(2300);
    block.SecWrite(345600.0);
    block.ClockOffsetWrite(1.0e-4);
    for (int i = 0; i < kSatellites; ++i) {
        block.IdWrite(i, i + 1);
        block.EleWrite(i, 10.0 + i);
        block.AziWrite(i, 100.0 + i);
        block.SvFlagsWrite(i, 1);
        block.FreqIdWrite(i, 0);
        for (ObsType t : kTypes) {
            block.LliWrite(i, t, 0);
            block.SNRWrite(i, t, 45.0F);
            block.CodeWrite(i, t, 2.1e7 + i);
            block.PhaseWrite(i, t, 1.1e8 + i);
            block.DopplerWrite(i, t, -500.0 + i);
        }
    }
    block.NumSatWrite(kSatellites);
}

// Baseline: clearing memory of the block's size.
void BM_MemsetBaseline_RawObsBlockSize(benchmark::State& state) {
    std::vector<unsigned char> bytes(sizeof(RawObsBlock));
    for (auto _ : state) {
        std::memset(bytes.data(), static_cast<int>(state.iterations() & 0xFF), bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemsetBaseline_RawObsBlockSize);

// Baseline: copying memory of the block's size.
void BM_MemcpyBaseline_RawObsBlockSize(benchmark::State& state) {
    std::vector<unsigned char> from(sizeof(RawObsBlock), 1);
    std::vector<unsigned char> to(sizeof(RawObsBlock));
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyBaseline_RawObsBlockSize);

void BM_RawObsBlockFill24x3(benchmark::State& state) {
    RawObsBlock block;
    for (auto _ : state) {
        FillThroughWrites(block);
        benchmark::DoNotOptimize(&block);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RawObsBlockFill24x3);

void BM_RawObsBlockRead24x3(benchmark::State& state) {
    RawObsBlock block;
    FillThroughWrites(block);
    ARawObsBlock& epoch = block;
    for (auto _ : state) {
        double sum = 0.0;
        const int satellites = epoch.NumSat();
        for (int i = 0; i < satellites; ++i) {
            sum += epoch.IdRead(i) + epoch.EleRead(i) + epoch.AziRead(i);
            for (ObsType t : kTypes) {
                sum += epoch.CodeRead(i, t) + epoch.PhaseRead(i, t) + epoch.DopplerRead(i, t) +
                       epoch.SNRRead(i, t) + epoch.LliRead(i, t);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RawObsBlockRead24x3);

void BM_RawObsBlockClone24x3(benchmark::State& state) {
    RawObsBlock block;
    FillThroughWrites(block);
    for (auto _ : state) {
        NotifyData* copy = block.Clone();
        benchmark::DoNotOptimize(copy);
        copy->Delete();
    }
}
BENCHMARK(BM_RawObsBlockClone24x3);

void BM_RawObsBlockAssign24x3(benchmark::State& state) {
    RawObsBlock source;
    FillThroughWrites(source);
    RawObsBlock target;
    for (auto _ : state) {
        target = source;
        benchmark::DoNotOptimize(&target);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RawObsBlockAssign24x3);

void BM_RawObsBlockCreateRelease(benchmark::State& state) {
    for (auto _ : state) {
        auto* block = new RawObsBlock();
        benchmark::DoNotOptimize(block);
        block->Release();
    }
}
BENCHMARK(BM_RawObsBlockCreateRelease);

// Baseline for create-and-release: allocating, clearing and freeing the block's size.
void BM_NewMemsetDeleteBaseline_RawObsBlockSize(benchmark::State& state) {
    for (auto _ : state) {
        auto* memory = new unsigned char[sizeof(RawObsBlock)];
        std::memset(memory, 0, sizeof(RawObsBlock));
        benchmark::DoNotOptimize(memory);
        delete[] memory;
    }
}
BENCHMARK(BM_NewMemsetDeleteBaseline_RawObsBlockSize);

}  // namespace
