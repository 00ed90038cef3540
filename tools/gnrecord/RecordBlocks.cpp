#include "RecordBlocks.h"

#include <algorithm>

#include "GnDecoder/framework/SOArchive.h"
#include "GnDecoder/gnss/SignalTable.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/observations/QualityProcObsBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "Numbers.h"

namespace gn::record {
namespace {

// How the tool reads the fields and the epoch of each record class back from its block.
struct KindCodec {
    RecordClass kind;
    nlohmann::ordered_json (*fields)(NotifyData& block);
    std::optional<EpochSample> (*epoch)(NotifyData& block);
};

std::optional<EpochSample> NoEpoch(NotifyData& /*block*/) {
    return std::nullopt;
}

// The record types are packed, so their values are read by value here, never bound to a
// reference (a member may lie off its natural alignment).
nlohmann::ordered_json KeplerFields(NotifyData& block) {
    auto& eph = dynamic_cast<RawEphBlock&>(block);
    const KeplerData& k = *eph.GetKepler();
    const double reals[20] = {k.real1,  k.real2,  k.real3,  k.real4,  k.real5,  k.real6,  k.real7,
                              k.real8,  k.real9,  k.real10, k.real11, k.real12, k.real13, k.real14,
                              k.real15, k.real16, k.real17, k.real18, k.real19, k.real20};
    nlohmann::ordered_json fields = {{"int1", +k.int1}, {"int2", +k.int2}};
    for (int i = 0; i < 20; ++i) {
        fields["real" + std::to_string(i + 1)] = reals[i];
    }
    const double real21 = k.real21;
    const double real22 = k.real22;
    fields["int3"] = +k.int3;
    fields["real21"] = real21;
    fields["int4"] = +k.int4;
    fields["int5"] = +k.int5;
    fields["int6"] = +k.int6;
    fields["int7"] = +k.int7;
    fields["real22"] = real22;
    fields["stationId"] = eph.GetStationID();
    fields["status"] = eph.GetStatus();
    return fields;
}

nlohmann::ordered_json GlonassFields(NotifyData& block) {
    auto& eph = dynamic_cast<RawEphGloBlock&>(block);
    const GlonassEph& g = *eph.GetEph();
    const double position[3] = {g.position[0], g.position[1], g.position[2]};
    const double velocity[3] = {g.velocity[0], g.velocity[1], g.velocity[2]};
    const double acceleration[3] = {FloatValue(g.acceleration[0]), FloatValue(g.acceleration[1]),
                                    FloatValue(g.acceleration[2])};
    const double real1 = g.real1;
    const double float1 = FloatValue(g.float1);
    const double float2 = FloatValue(g.float2);
    const double real2 = g.real2;
    const double real3 = g.real3;
    return {{"position", position},
            {"velocity", velocity},
            {"acceleration", acceleration},
            {"real1", real1},
            {"float1", float1},
            {"float2", float2},
            {"int1", +g.int1},
            {"byte1", +g.byte1},
            {"byte2", +g.byte2},
            {"byte3", +g.byte3},
            {"byte4", +g.byte4},
            {"byte5", +g.byte5},
            {"flag1", static_cast<int>(g.flag1)},
            {"uint1", +g.uint1},
            {"uint2", +g.uint2},
            {"word1", +g.word1},
            {"int2", +g.int2},
            {"int3", +g.int3},
            {"byte6", +g.byte6},
            {"byte7", +g.byte7},
            {"word2", +g.word2},
            {"int4", +g.int4},
            {"byte8", +g.byte8},
            {"real2", real2},
            {"real3", real3},
            {"stationId", eph.GetStationID()},
            {"status", eph.GetStatus()}};
}

// A signal type by the name the signal table gives it; a value outside the enumeration as
// its number.
nlohmann::ordered_json ObsTypeName(ObsType type) {
    const std::string_view name = gn::SignalTable::ObsTypeName(type);
    if (name.empty()) {
        return static_cast<int>(type);
    }
    return std::string(name);
}

// The availability list as the epoch reads it: at most five entries whatever the count.
std::vector<ObsType> AvailableTypes(ARawObsBlock& epoch) {
    const int count = std::clamp(epoch.NumFreq(), 0, RawObsBlock::kMaxObsTypes);
    const ObsType* types = epoch.AvailFreqTypes();
    return {types, types + count};
}

nlohmann::ordered_json ClockError(bool valid, double value) {
    return {{"valid", valid}, {"value", value}};
}

nlohmann::ordered_json SatelliteFields(ARawObsBlock& epoch, int i,
                                       const std::vector<ObsType>& types) {
    const auto index = static_cast<unsigned char>(i);
    const double* position = epoch.xecf(index);
    nlohmann::ordered_json bands = nlohmann::ordered_json::array();
    for (ObsType type : types) {
        bands.push_back({{"type", ObsTypeName(type)},
                         {"lli", epoch.LliRead(i, type)},
                         {"snr", FloatValue(epoch.SNRRead(i, type))},
                         {"code", epoch.CodeRead(i, type)},
                         {"phase", epoch.PhaseRead(i, type)},
                         {"doppler", epoch.DopplerRead(i, type)}});
    }
    const int id = epoch.IdRead(i);
    nlohmann::ordered_json satellite = {{"id", id},
                                        {"frequencyId", epoch.FreqIdRead(i)},
                                        {"elevation", epoch.EleRead(i)},
                                        {"azimuth", epoch.AziRead(i)},
                                        {"flags", epoch.SvFlags(i)},
                                        {"rawRange", epoch.rawRange(index)},
                                        {"position", {position[0], position[1], position[2]}}};
    if (id < RawObsBlock::kIodeEntries) {
        satellite["iode"] = epoch.iode(static_cast<unsigned char>(id));
    }
    satellite["bands"] = std::move(bands);
    return satellite;
}

nlohmann::ordered_json ObservationFields(NotifyData& block) {
    auto& epoch = dynamic_cast<ARawObsBlock&>(block);
    const std::vector<ObsType> types = AvailableTypes(epoch);
    nlohmann::ordered_json typeNames = nlohmann::ordered_json::array();
    for (ObsType type : types) {
        typeNames.push_back(ObsTypeName(type));
    }
    double c1 = 0.0;
    double p1 = 0.0;
    const bool c1Valid = epoch.ClockErrorGpsC1(c1);
    const bool p1Valid = epoch.ClockErrorGpsP1(p1);
    nlohmann::ordered_json satellites = nlohmann::ordered_json::array();
    for (int i = 0; i < epoch.NumSat(); ++i) {
        satellites.push_back(SatelliteFields(epoch, i, types));
    }
    return {{"status", epoch.GetStatus()},
            {"stationId", epoch.GetStationID()},
            {"week", epoch.Week()},
            {"seconds", epoch.Sec()},
            {"clockOffset", epoch.ClockOffset()},
            {"gpsToGloOffset", epoch.GpsToGloOffset()},
            {"raimInfo", epoch.RaimInfo()},
            {"epochHeaderFlags", epoch.EpoHeaderFlags()},
            {"flags", epoch.flags()},
            {"refDelay", FloatValue(epoch.refDelay())},
            {"availableTypes", std::move(typeNames)},
            {"l2cWithLegacyFallback", epoch.UseL2CWithLegacyFallback()},
            {"clockErrorC1", ClockError(c1Valid, c1)},
            {"clockErrorP1", ClockError(p1Valid, p1)},
            {"satellites", std::move(satellites)}};
}

std::optional<EpochSample> ObservationEpoch(NotifyData& block) {
    auto& epoch = dynamic_cast<ARawObsBlock&>(block);
    EpochSample sample{epoch.Week(), epoch.Sec(), {}};
    for (int i = 0; i < epoch.NumSat(); ++i) {
        sample.satellites.push_back({epoch.IdRead(i), epoch.FreqIdRead(i), epoch.EleRead(i),
                                     epoch.AziRead(i), FloatValue(epoch.SNRRead(i, ObsC1))});
    }
    return sample;
}

nlohmann::ordered_json QualityFields(NotifyData& block) {
    nlohmann::ordered_json fields = ObservationFields(block);
    auto& epoch = dynamic_cast<ARawObsBlock&>(block);
    auto& results = dynamic_cast<AQualityProcObsBlock&>(block);
    nlohmann::ordered_json slots = nlohmann::ordered_json::array();
    const int count = std::clamp(epoch.NumSat(), 0, RawObsBlock::kMaxSatellites);
    for (int i = 0; i < count; ++i) {
        const auto slot = static_cast<unsigned char>(i);
        slots.push_back({{"ambNW", results.ambNW(slot)},
                         {"variNW", results.variNW(slot)},
                         {"chi2NW", results.chi2NW(slot)},
                         {"numNW", results.numNW(slot)},
                         {"secsNW", results.secsNW(slot)},
                         {"ambNC", results.ambNC(slot)},
                         {"variNC", results.variNC(slot)},
                         {"ambNL1", results.ambNL1(slot)},
                         {"variNL1", results.variNL1(slot)}});
    }
    fields["quality"] = {{"rcvClock", results.rcvClock()}, {"slots", std::move(slots)}};
    return fields;
}

constexpr KindCodec kCodecs[] = {
    {RecordClass::kRawObs, ObservationFields, ObservationEpoch},
    {RecordClass::kQualityProcObs, QualityFields, ObservationEpoch},
    {RecordClass::kRawEph, KeplerFields, NoEpoch},
    {RecordClass::kRawEphGlo, GlonassFields, NoEpoch},
};

const KindCodec& Codec(RecordClass kind) {
    for (const KindCodec& codec : kCodecs) {
        if (codec.kind == kind) {
            return codec;
        }
    }
    return kCodecs[0];
}

}  // namespace

nlohmann::ordered_json Fields(NotifyData& block, RecordClass kind) {
    return Codec(kind).fields(block);
}

std::optional<EpochSample> EpochOf(NotifyData& block, RecordClass kind) {
    return Codec(kind).epoch(block);
}

}  // namespace gn::record
