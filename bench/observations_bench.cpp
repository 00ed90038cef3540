// Observation epochs: filling, reading, copying and creating a 24-satellite epoch, each beside
// a memcpy or memset of the block's size.

#include <benchmark/benchmark.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "GnDecoder/framework/SOArchive.h"
#include "GnDecoder/observations/QualityProcObsBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "OutOfLine.h"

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

// Values passed by FillThroughWrites and read by BM_RawObsBlockRead24x3: four header values
// and the count, and per satellite five values and five per listed type; the count, then per
// satellite three values and five per listed type.
constexpr int kTypeCount = static_cast<int>(std::size(kTypes));
constexpr int kFilledValues = 5 + kSatellites * (5 + 5 * kTypeCount);
constexpr int kReadValues = 1 + kSatellites * (3 + 5 * kTypeCount);

// Baseline of the fill: as many calls of a function in another shared library that stores a
// value into a plain table.
void BM_OutOfLineCallBaseline_Fill24x3(benchmark::State& state) {
    std::vector<double> table(kFilledValues);
    for (auto _ : state) {
        for (int k = 0; k < kFilledValues; ++k) {
            gn::bench::StoreOutOfLine(table.data(), k, 1.0 + k);
        }
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
    state.counters["values"] = kFilledValues;
}
BENCHMARK(BM_OutOfLineCallBaseline_Fill24x3);

// Baseline of the read: as many calls that read a value from a plain table.
void BM_OutOfLineCallBaseline_Read24x3(benchmark::State& state) {
    std::vector<double> table(kReadValues, 1.5);
    for (auto _ : state) {
        double sum = 0.0;
        for (int k = 0; k < kReadValues; ++k) {
            sum += gn::bench::LoadOutOfLine(table.data(), k);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["values"] = kReadValues;
}
BENCHMARK(BM_OutOfLineCallBaseline_Read24x3);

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

namespace {

// The same record layout as a plain struct, copied field by field without any checks: the
// limit for a format of scattered fields.
struct PlainEpoch {
    int status, stationId, numSat, numFreq, types[5];
    double sec, clockOffset, gpsToGlo;
    int raim;
    unsigned char headerFlags;
    int week;
    unsigned int flags;
    float refDelay;
    unsigned char ids[24];
    double ele[24], azi[24];
    unsigned char svFlags[24];
    int freqIds[24], reserved[24];
    double rawRanges[24];
    int lli[24][5];
    float snr[24][5];
    double code[24][5], phase[24][5], doppler[24][5], positions[24][3];
    int iode[65];
    bool c1Valid;
    double c1;
    bool p1Valid;
    double p1;
    bool l2c;
};

template <typename T>
void Put(unsigned char*& out, const T& value) {
    std::memcpy(out, &value, sizeof(T));
    out += sizeof(T);
}

template <typename T>
void Get(const unsigned char*& in, T& value) {
    std::memcpy(&value, in, sizeof(T));
    in += sizeof(T);
}

double& Element(PlainEpoch& e, int element) {
    return element < 72 ? e.positions[element / 3][element % 3] : e.rawRanges[element - 72];
}

// One description of the layout for both directions, like the block's own.
template <typename Field>
void Walk(PlainEpoch& e, Field field) {
    field(e.status), field(e.stationId), field(e.numSat), field(e.numFreq);
    for (int& t : e.types) {
        field(t);
    }
    field(e.sec), field(e.clockOffset), field(e.gpsToGlo), field(e.raim), field(e.headerFlags);
    field(e.week), field(e.flags), field(e.refDelay);
    for (int i = 0; i < e.numSat; ++i) {
        field(e.ids[i]), field(e.ele[i]), field(e.azi[i]), field(e.svFlags[i]);
        field(e.freqIds[i]), field(e.reserved[i]), field(e.rawRanges[i]);
        for (int k = 0; k < 5; ++k) {
            field(e.lli[i][k]), field(e.snr[i][k]), field(e.code[i][k]), field(e.phase[i][k]);
            field(e.doppler[i][k]), field(Element(e, 3 * i + k));
        }
    }
    for (int& v : e.iode) {
        field(v);
    }
    field(e.c1Valid), field(e.c1), field(e.p1Valid), field(e.p1), field(e.l2c);
}

std::size_t RecordSize(int satellites) {
    return 366 + 234 * static_cast<std::size_t>(satellites);
}

void BM_MemcpyBaseline_Record(benchmark::State& state) {
    const std::size_t size = RecordSize(static_cast<int>(state.range(0)));
    std::vector<unsigned char> from(size, 1);
    std::vector<unsigned char> to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyBaseline_Record)->Arg(0)->Arg(12)->Arg(24);

void BM_UncheckedFieldCopyBaseline_Store(benchmark::State& state) {
    PlainEpoch epoch{};
    epoch.numSat = static_cast<int>(state.range(0));
    std::vector<unsigned char> bytes(RecordSize(epoch.numSat));
    for (auto _ : state) {
        unsigned char* out = bytes.data();
        Put(out, 0x1106), Put(out, 0xC0AF1E13u), Put(out, static_cast<unsigned short>(2));
        Walk(epoch, [&out](auto& v) { Put(out, v); });
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UncheckedFieldCopyBaseline_Store)->Arg(0)->Arg(12)->Arg(24);

void BM_UncheckedFieldCopyBaseline_Load(benchmark::State& state) {
    RawObsBlock block;
    FillThroughWrites(block);
    block.NumSatWrite(static_cast<int>(state.range(0)));
    std::vector<unsigned char> bytes(static_cast<std::size_t>(block.BinarySize()));
    SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    block.Serialize(archive);
    PlainEpoch epoch{};
    for (auto _ : state) {
        const unsigned char* in = bytes.data() + 10;
        Walk(epoch, [&in](auto& v) { Get(in, v); });
        benchmark::DoNotOptimize(&epoch);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UncheckedFieldCopyBaseline_Load)->Arg(0)->Arg(12)->Arg(24);

void BM_RawObsBlockStore(benchmark::State& state) {
    RawObsBlock block;
    FillThroughWrites(block);
    block.NumSatWrite(static_cast<int>(state.range(0)));
    std::vector<unsigned char> bytes(static_cast<std::size_t>(block.BinarySize()));
    for (auto _ : state) {
        SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
        benchmark::DoNotOptimize(block.Serialize(archive));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RawObsBlockStore)->Arg(0)->Arg(12)->Arg(24);

void BM_RawObsBlockLoad(benchmark::State& state) {
    RawObsBlock block;
    FillThroughWrites(block);
    block.NumSatWrite(static_cast<int>(state.range(0)));
    std::vector<unsigned char> bytes(static_cast<std::size_t>(block.BinarySize()));
    SOArchive out(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    block.Serialize(out);
    RawObsBlock loaded;
    for (auto _ : state) {
        SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
        benchmark::DoNotOptimize(loaded.Serialize(archive));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RawObsBlockLoad)->Arg(0)->Arg(12)->Arg(24);

void BM_QualityProcObsBlockStore24(benchmark::State& state) {
    QualityProcObsBlock block;
    FillThroughWrites(block);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(block.BinarySize()));
    for (auto _ : state) {
        SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
        benchmark::DoNotOptimize(block.Serialize(archive));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_QualityProcObsBlockStore24);

void BM_QualityProcObsBlockLoad24(benchmark::State& state) {
    QualityProcObsBlock block;
    FillThroughWrites(block);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(block.BinarySize()));
    SOArchive out(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    block.Serialize(out);
    QualityProcObsBlock loaded;
    for (auto _ : state) {
        SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
        benchmark::DoNotOptimize(loaded.Serialize(archive));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_QualityProcObsBlockLoad24);

// Baseline for the quality-processed epoch: memcpy of its record's size.
void BM_MemcpyBaseline_QualityRecord24(benchmark::State& state) {
    const std::size_t size = RecordSize(24) + 18 + 68 * 24;
    std::vector<unsigned char> from(size, 1);
    std::vector<unsigned char> to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyBaseline_QualityRecord24);

}  // namespace
