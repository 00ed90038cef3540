// Benchmarks of the framework's hot paths beside their baselines: GPS time arithmetic against
// the same arithmetic on plain doubles, the class-name checksum against copying the name.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string_view>

#include "BenchSupport.h"
#include "GnDecoder/framework/Gps_Time.h"
#include "GnDecoder/framework/SOArchive.h"

namespace {

using gn::bench::RunBesideBaseline;

// Plain seconds, normalised into a week the way Gps_Time does it.
struct PlainTime {
    double seconds;
    int week;
};

void NormalisePlain(PlainTime& time) {
    const double weeks = std::floor(time.seconds * Gps_Time::kWeeksPerSecond);
    time.week = (time.week + static_cast<int>(weeks)) & 0xFFFF;
    time.seconds -= weeks * Gps_Time::kSecondsPerWeek;
}

void BM_GpsTimeAddSeconds(benchmark::State& state) {
    Gps_Time time(2300, 1000.0);
    PlainTime plain{1000.0, 2300};
    RunBesideBaseline(
        state,
        [&] {
            time += 30.5;
            benchmark::DoNotOptimize(time);
        },
        [&] {
            plain.seconds += 30.5;
            NormalisePlain(plain);
            benchmark::DoNotOptimize(plain);
        });
}
BENCHMARK(BM_GpsTimeAddSeconds);

void BM_GpsTimeDifference(benchmark::State& state) {
    Gps_Time later(2301, 12.0);
    Gps_Time earlier(2300, 604000.0);
    PlainTime plainLater{12.0, 2301};
    PlainTime plainEarlier{604000.0, 2300};
    RunBesideBaseline(
        state,
        [&] {
            benchmark::DoNotOptimize(later);
            benchmark::DoNotOptimize(earlier);
            benchmark::DoNotOptimize(later - earlier);
        },
        [&] {
            benchmark::DoNotOptimize(plainLater);
            benchmark::DoNotOptimize(plainEarlier);
            const double difference =
                ((plainLater.week - plainEarlier.week) * Gps_Time::kSecondsPerWeek +
                 plainLater.seconds) -
                plainEarlier.seconds;
            benchmark::DoNotOptimize(difference);
        });
}
BENCHMARK(BM_GpsTimeDifference);

void BM_GpsTimeCompare(benchmark::State& state) {
    Gps_Time a(2301, 12.0);
    Gps_Time b(2300, 604812.0);
    double plainA = 2301 * Gps_Time::kSecondsPerWeek + 12.0;
    double plainB = 2300 * Gps_Time::kSecondsPerWeek + 604812.0;
    RunBesideBaseline(
        state,
        [&] {
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
            benchmark::DoNotOptimize(a == b);
        },
        [&] {
            benchmark::DoNotOptimize(plainA);
            benchmark::DoNotOptimize(plainB);
            benchmark::DoNotOptimize(plainA == plainB);
        });
}
BENCHMARK(BM_GpsTimeCompare);

void BM_ClassNameChecksum(benchmark::State& state) {
    static constexpr std::string_view kNames[] = {"RawObsBlock", "QualityProcObsBlock",
                                                  "RawEphBlock", "RawEphGloBlock"};
    const std::string_view name = kNames[state.range(0)];
    char copy[32];
    state.SetLabel(std::string(name));
    RunBesideBaseline(
        state,
        [&] {
            benchmark::DoNotOptimize(name.data());
            benchmark::DoNotOptimize(ClassNameChecksum(name.data(), static_cast<int>(name.size())));
        },
        [&] {
            benchmark::DoNotOptimize(name.data());
            std::memcpy(copy, name.data(), name.size());
            benchmark::DoNotOptimize(copy);
        });
}
BENCHMARK(BM_ClassNameChecksum)->DenseRange(0, 3);

}  // namespace
