#include "BlockCodecs.h"

#include <algorithm>
#include <cstring>

#include "GnDecoder/gnss/EphemerisFields.h"

namespace gn::demo {
namespace {

// FNV-1a over the bytes of each value added. Values are taken by value: members of the
// packed record types may lie off their natural alignment.
class Hasher {
public:
    template <typename T>
    Hasher& Add(T value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        for (unsigned char byte : bytes) {
            hash_ = (hash_ ^ byte) * 0x100000001B3ull;
        }
        return *this;
    }

    std::uint64_t Value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

std::uint64_t KeplerFingerprint(RawEphBlock& block) {
    const KeplerData& k = *block.GetKepler();
    Hasher hasher;
    hasher.Add(k.int1).Add(k.int2);
    for (double real : {k.real1,  k.real2,  k.real3,  k.real4,  k.real5,  k.real6,  k.real7,
                        k.real8,  k.real9,  k.real10, k.real11, k.real12, k.real13, k.real14,
                        k.real15, k.real16, k.real17, k.real18, k.real19, k.real20}) {
        hasher.Add(real);
    }
    hasher.Add(k.int3).Add(k.real21).Add(k.int4).Add(k.int5).Add(k.int6).Add(k.int7);
    hasher.Add(k.real22).Add(block.GetStationID()).Add(block.GetStatus());
    return hasher.Value();
}

std::uint64_t GlonassFingerprint(RawEphGloBlock& block) {
    const GlonassEph& g = *block.GetEph();
    Hasher hasher;
    for (double value : {g.position[0], g.position[1], g.position[2], g.velocity[0], g.velocity[1],
                         g.velocity[2]}) {
        hasher.Add(value);
    }
    for (float value : {g.acceleration[0], g.acceleration[1], g.acceleration[2]}) {
        hasher.Add(value);
    }
    hasher.Add(+g.real1);
    hasher.Add(g.float1).Add(g.float2).Add(g.int1).Add(g.byte1).Add(g.byte2).Add(g.byte3);
    hasher.Add(g.byte4).Add(g.byte5).Add(static_cast<unsigned char>(g.flag1)).Add(g.uint1);
    hasher.Add(g.uint2).Add(g.word1).Add(g.int2).Add(g.int3).Add(g.byte6).Add(g.byte7);
    hasher.Add(g.word2).Add(g.int4).Add(g.byte8).Add(g.real2).Add(g.real3);
    hasher.Add(block.GetStationID()).Add(block.GetStatus());
    return hasher.Value();
}

// Every value the observation record carries that the epoch's interfaces read back.
std::uint64_t ObservationFingerprint(ARawObsBlock& epoch) {
    Hasher hasher;
    hasher.Add(epoch.GetStatus()).Add(epoch.GetStationID()).Add(epoch.Week()).Add(epoch.Sec());
    hasher.Add(epoch.ClockOffset()).Add(epoch.GpsToGloOffset()).Add(epoch.RaimInfo());
    hasher.Add(epoch.EpoHeaderFlags()).Add(epoch.flags()).Add(epoch.refDelay());
    hasher.Add(epoch.UseL2CWithLegacyFallback()).Add(epoch.NumFreq()).Add(epoch.NumSat());
    double c1 = 0.0;
    double p1 = 0.0;
    hasher.Add(epoch.ClockErrorGpsC1(c1)).Add(c1).Add(epoch.ClockErrorGpsP1(p1)).Add(p1);
    const int typeCount = std::clamp(epoch.NumFreq(), 0, RawObsBlock::kMaxObsTypes);
    const ObsType* types = epoch.AvailFreqTypes();
    for (int k = 0; k < RawObsBlock::kMaxObsTypes; ++k) {
        hasher.Add(types[k]);
    }
    for (int i = 0; i < epoch.NumSat(); ++i) {
        const auto index = static_cast<unsigned char>(i);
        const int id = epoch.IdRead(i);
        hasher.Add(id).Add(epoch.FreqIdRead(i)).Add(epoch.EleRead(i)).Add(epoch.AziRead(i));
        hasher.Add(epoch.SvFlags(i)).Add(epoch.rawRange(index));
        for (int k = 0; k < 3; ++k) {
            hasher.Add(epoch.xecf(index, k));
        }
        if (id < RawObsBlock::kIodeEntries) {
            hasher.Add(epoch.iode(static_cast<unsigned char>(id)));
        }
        for (int k = 0; k < typeCount; ++k) {
            hasher.Add(epoch.LliRead(i, types[k])).Add(epoch.SNRRead(i, types[k]));
            hasher.Add(epoch.CodeRead(i, types[k])).Add(epoch.PhaseRead(i, types[k]));
            hasher.Add(epoch.DopplerRead(i, types[k]));
        }
    }
    return hasher.Value();
}

// The observation part and the results of every satellite slot.
std::uint64_t QualityFingerprint(ARawObsBlock& epoch, AQualityProcObsBlock& results) {
    Hasher hasher;
    hasher.Add(ObservationFingerprint(epoch)).Add(results.rcvClock());
    const int slots = std::clamp(epoch.NumSat(), 0, RawObsBlock::kMaxSatellites);
    for (int i = 0; i < slots; ++i) {
        const auto slot = static_cast<unsigned char>(i);
        hasher.Add(results.ambNW(slot)).Add(results.variNW(slot)).Add(results.chi2NW(slot));
        hasher.Add(results.numNW(slot)).Add(results.secsNW(slot)).Add(results.ambNC(slot));
        hasher.Add(results.variNC(slot)).Add(results.ambNL1(slot)).Add(results.variNL1(slot));
    }
    return hasher.Value();
}

}  // namespace

std::uint64_t Fingerprint(NotifyData& block) {
    auto* results = dynamic_cast<AQualityProcObsBlock*>(&block);
    auto* epoch = dynamic_cast<ARawObsBlock*>(&block);
    if (results != nullptr && epoch != nullptr) {
        return QualityFingerprint(*epoch, *results);
    }
    if (auto* epoch = dynamic_cast<ARawObsBlock*>(&block)) {
        return ObservationFingerprint(*epoch);
    }
    if (auto* eph = dynamic_cast<RawEphBlock*>(&block)) {
        return KeplerFingerprint(*eph);
    }
    if (auto* eph = dynamic_cast<RawEphGloBlock*>(&block)) {
        return GlonassFingerprint(*eph);
    }
    return 0;
}

int SourceOf(NotifyData& block) {
    if (auto* eph = dynamic_cast<ARawEphBlock*>(&block)) {
        return FromKepler(*eph->GetKepler()).prn;
    }
    if (auto* eph = dynamic_cast<ARawEphGloBlock*>(&block)) {
        return FromGlonassEph(*eph->GetEph()).slot + kGlonassIdOffset;
    }
    if (auto* almanac = dynamic_cast<ARawAlmBlock*>(&block)) {
        return almanac->byte1;
    }
    return 0;
}

}  // namespace gn::demo
