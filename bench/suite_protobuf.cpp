// Store and load of the same 24-satellite epoch with Protocol Buffers, a message per satellite
// and per signal, beside the unchecked field-by-field copy of the observation record.

#include <benchmark/benchmark.h>

#include <vector>

#include "BenchSupport.h"
#include "EpochContent.h"
#include "epoch.pb.h"

namespace {

using gn::bench::EpochContent;
using gn::bench::RunBesideBaseline;

gn::bench::proto::Epoch MakeMessage(const EpochContent& epoch) {
    gn::bench::proto::Epoch message;
    message.set_status(epoch.status);
    message.set_station_id(epoch.stationId);
    for (int type : epoch.availability) {
        message.add_available_types(type);
    }
    message.set_seconds(epoch.seconds);
    message.set_clock_offset(epoch.clockOffset);
    message.set_gps_to_glo_offset(epoch.gpsToGloOffset);
    message.set_raim_info(epoch.raimInfo);
    message.set_header_flags(epoch.headerFlags);
    message.set_week(epoch.week);
    message.set_flags(epoch.flags);
    message.set_reference_delay(epoch.referenceDelay);
    for (int i = 0; i < epoch.satellites; ++i) {
        gn::bench::proto::Satellite* satellite = message.add_satellites();
        satellite->set_id(epoch.ids[i]);
        satellite->set_elevation(epoch.elevations[i]);
        satellite->set_azimuth(epoch.azimuths[i]);
        satellite->set_flags(epoch.svFlags[i]);
        satellite->set_frequency_id(epoch.frequencyIds[i]);
        satellite->set_reserved(epoch.reserved[i]);
        satellite->set_raw_range(epoch.rawRanges[i]);
        for (int k = 0; k < 3; ++k) {
            satellite->add_position(epoch.positions[3 * i + k]);
        }
        for (int band = 0; band < gn::bench::kBands; ++band) {
            gn::bench::proto::Signal* signal = satellite->add_signals();
            signal->set_lli(epoch.lli[i][band]);
            signal->set_snr(epoch.snr[i][band]);
            signal->set_code(epoch.code[i][band]);
            signal->set_phase(epoch.phase[i][band]);
            signal->set_doppler(epoch.doppler[i][band]);
        }
    }
    for (int entry : epoch.issueOfData) {
        message.add_issue_of_data(entry);
    }
    message.set_c1_valid(epoch.c1Valid);
    message.set_c1_clock_error(epoch.c1ClockError);
    message.set_p1_valid(epoch.p1Valid);
    message.set_p1_clock_error(epoch.p1ClockError);
    message.set_l2c_fallback(epoch.l2cFallback);
    return message;
}

void BM_EpochStore_Protobuf(benchmark::State& state) {
    const EpochContent epoch = gn::bench::MakeEpochContent();
    const gn::bench::proto::Epoch message = MakeMessage(epoch);
    std::vector<unsigned char> buffer(message.ByteSizeLong());
    std::vector<unsigned char> baselineBuffer(gn::bench::kEpochRecordSize);
    RunBesideBaseline(
        state,
        [&] {
            benchmark::DoNotOptimize(
                message.SerializeToArray(buffer.data(), static_cast<int>(buffer.size())));
            benchmark::ClobberMemory();
        },
        [&] {
            benchmark::DoNotOptimize(gn::bench::StoreUnchecked(epoch, baselineBuffer.data()));
            benchmark::ClobberMemory();
        });
    state.counters["bytes"] = static_cast<double>(buffer.size());
}
BENCHMARK(BM_EpochStore_Protobuf);

void BM_EpochLoad_Protobuf(benchmark::State& state) {
    EpochContent epoch = gn::bench::MakeEpochContent();
    const std::string bytes = MakeMessage(epoch).SerializeAsString();
    gn::bench::proto::Epoch message;
    std::vector<unsigned char> baselineBuffer(gn::bench::kEpochRecordSize);
    gn::bench::StoreUnchecked(epoch, baselineBuffer.data());
    RunBesideBaseline(
        state,
        [&] {
            benchmark::DoNotOptimize(
                message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
            benchmark::ClobberMemory();
        },
        [&] {
            benchmark::DoNotOptimize(gn::bench::LoadUnchecked(epoch, baselineBuffer.data()));
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_EpochLoad_Protobuf);

}  // namespace
