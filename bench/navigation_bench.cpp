#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "GnDecoder/framework/SOArchive.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"

namespace {

constexpr int kEphRecordSize = 222;
constexpr int kEphGloRecordSize = 147;

// Baseline: a plain copy of as many bytes as a stored record holds.
void MemcpyRecord(benchmark::State& state, int size) {
    std::vector<unsigned char> from(static_cast<std::size_t>(size), 0x5A);
    std::vector<unsigned char> to(static_cast<std::size_t>(size));
    for (auto _ : state) {
        benchmark::DoNotOptimize(from.data());
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

template <typename Block>
void StoreRecord(benchmark::State& state, Block& block, int size) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    for (auto _ : state) {
        SOArchive archive(bytes.data(), size, SOArchive::kStore);
        benchmark::DoNotOptimize(block.Serialize(archive));
        benchmark::ClobberMemory();
    }
}

template <typename Block>
void LoadRecord(benchmark::State& state, Block& block, int size) {
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    SOArchive out(bytes.data(), size, SOArchive::kStore);
    if (block.Serialize(out) != 1) {
        state.SkipWithError("record did not fit");
        return;
    }
    for (auto _ : state) {
        SOArchive archive(bytes.data(), size, SOArchive::kLoad);
        benchmark::DoNotOptimize(block.Serialize(archive));
        benchmark::ClobberMemory();
    }
}

void BM_MemcpyBaseline_EphRecord(benchmark::State& state) {
    MemcpyRecord(state, kEphRecordSize);
}
BENCHMARK(BM_MemcpyBaseline_EphRecord);

void BM_RawEphBlockStore(benchmark::State& state) {
    RawEphBlock block;
    block.real21 = 1.5;
    StoreRecord(state, block, kEphRecordSize);
}
BENCHMARK(BM_RawEphBlockStore);

void BM_RawEphBlockLoad(benchmark::State& state) {
    RawEphBlock block;
    block.real21 = 1.5;
    LoadRecord(state, block, kEphRecordSize);
}
BENCHMARK(BM_RawEphBlockLoad);

void BM_MemcpyBaseline_EphGloRecord(benchmark::State& state) {
    MemcpyRecord(state, kEphGloRecordSize);
}
BENCHMARK(BM_MemcpyBaseline_EphGloRecord);

void BM_RawEphGloBlockStore(benchmark::State& state) {
    RawEphGloBlock block;
    block.real1 = 1.5;
    StoreRecord(state, block, kEphGloRecordSize);
}
BENCHMARK(BM_RawEphGloBlockStore);

void BM_RawEphGloBlockLoad(benchmark::State& state) {
    RawEphGloBlock block;
    block.real1 = 1.5;
    LoadRecord(state, block, kEphGloRecordSize);
}
BENCHMARK(BM_RawEphGloBlockLoad);

}  // namespace
