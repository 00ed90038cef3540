// Helpers shared by the observation tests: a filled epoch and a read-out of every value an
// epoch exposes, for asserting that an operation changed nothing.

#ifndef GNDECODER_TESTS_OBSERVATIONS_OBSTESTSUPPORT_H_
#define GNDECODER_TESTS_OBSERVATIONS_OBSTESTSUPPORT_H_

#include <vector>

#include "GnDecoder/observations/RawObsBlock.h"

namespace gn::test {

// Every value readable through the public operations, with the count raised to 24 on a copy
// so that entries beyond the count are seen too.
inline std::vector<double> ReadOut(const RawObsBlock& block) {
    RawObsBlock copy;
    copy = block;
    std::vector<double> values;
    auto add = [&values](double value) { values.push_back(value); };
    add(copy.NumSat());
    add(copy.NumFreq());
    for (int entry = 0; entry < 5; ++entry) {
        add(copy.AvailFreqTypes()[entry]);
    }
    add(copy.GetStatus());
    add(copy.GetStationID());
    add(copy.Sec());
    add(copy.Week());
    add(copy.ClockOffset());
    add(copy.GpsToGloOffset());
    add(copy.RaimInfo());
    add(copy.EpoHeaderFlags());
    add(copy.flags());
    add(copy.refDelay());
    add(copy.UseL2CWithLegacyFallback());
    double clock = 0.0;
    add(copy.ClockErrorGpsC1(clock));
    add(clock);
    add(copy.ClockErrorGpsP1(clock));
    add(clock);
    for (ObsType t : {ObsC1, ObsP1, ObsP2, Obs12, Obs16}) {
        add(copy.IsCorrected(t));
    }
    for (int id = 0; id < 65; ++id) {
        add(copy.iode(static_cast<unsigned char>(id)));
    }
    copy.NumSatWrite(24);
    for (int i = 0; i < 24; ++i) {
        const auto index = static_cast<unsigned char>(i);
        add(copy.IdRead(i));
        add(copy.EleRead(i));
        add(copy.AziRead(i));
        add(copy.SvFlags(i));
        add(copy.FreqIdRead(i));
        add(copy.rawRange(index));
        for (int k = 0; k < 3; ++k) {
            add(copy.xecf(index, k));
        }
        for (ObsType t : {ObsC1, ObsP1, ObsP2, Obs12, Obs16}) {
            add(copy.LliRead(i, t));
            add(copy.SNRRead(i, t));
            add(copy.CodeRead(i, t));
            add(copy.PhaseRead(i, t));
            add(copy.DopplerRead(i, t));
            add(copy.ModeRead(i, t));
        }
    }
    return values;
}

// Fills `block` with distinct values: `satellites` satellites with ids 10 + i, all five bands
// written with the types of `types`, count and list set.
inline void FillEpoch(RawObsBlock& block, int satellites) {
    const ObsType types[] = {ObsC1, ObsP1, ObsP2, Obs12, Obs16};
    block.AvailFreqTypesWrite(5, types);
    block.SetStationID(77);
    block.WeekWrite(2300);
    block.SecWrite(345600.5);
    block.ClockOffsetWrite(1.5e-4);
    block.GpsToGloOffsetWrite(-2.5e-6);
    block.RaimInfoWrite(3);
    block.EpoHeaderFlagsWrite(0x42);
    block.flagsW(0xBEEF);
    block.refDelayW(0.25F);
    block.CorrectedWrite(ObsP1);
    for (int i = 0; i < satellites; ++i) {
        const auto index = static_cast<unsigned char>(i);
        block.IdWrite(i, 10 + i);
        block.EleWrite(i, 10.0 + i);
        block.AziWrite(i, 100.0 + i);
        block.SvFlagsWrite(i, static_cast<unsigned char>(i + 1));
        block.FreqIdWrite(i, i - 7);
        block.rawRangeW(index, 2.0e7 + i);
        block.xecfW(index, 0, 1.0e6 + i);
        block.xecfW(index, 1, 2.0e6 + i);
        block.xecfW(index, 2, 3.0e6 + i);
        block.iodeW(static_cast<unsigned char>(10 + i), static_cast<unsigned char>(i + 100));
        for (int band = 0; band < 5; ++band) {
            const ObsType t = types[band];
            block.LliWrite(i, t, band + i);
            block.SNRWrite(i, t, 40.0F + band);
            block.CodeWrite(i, t, 2.1e7 + 100.0 * i + band);
            block.PhaseWrite(i, t, 1.1e8 + 100.0 * i + band);
            block.DopplerWrite(i, t, -1000.0 + 10.0 * i + band);
        }
    }
    block.NumSatWrite(satellites);
    block.SetL2CsWithLegacyFallback(true);
}

}  // namespace gn::test

#endif  // GNDECODER_TESTS_OBSERVATIONS_OBSTESTSUPPORT_H_
