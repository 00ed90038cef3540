// Signal types of observations and the storage bands they map to.
//
// An observation is addressed by its signal type (ObsType). Each signal type maps to one of
// five storage bands (FreqType) or to none; the band, not the signal type, selects where an
// epoch keeps the value, so two signal types of one band share its storage. The mapping is
// RawObsBlock::GetFreqTypeFromObsType.
//
// Both are unscoped enumerations over int, so that the two values outside the signal types
// travel in ObsType too: -1 (gn::kObsUnset) marks an unset entry of an availability list or a
// mode table, and ObsNone is what a read gives when it has no type to report.
//
// Thread-safety: plain values.

#ifndef GNDECODER_OBSERVATIONS_OBSTYPES_H_
#define GNDECODER_OBSERVATIONS_OBSTYPES_H_

enum ObsType : int {
    ObsC1 = 0,  // L1 C/A code
    ObsP1 = 1,  // L1 P code
    ObsP2 = 2,  // L2 P code, the legacy L2 signal
    Obs3 = 3,   // second signal type of the legacy L2 band
    Obs4 = 4,   // Obs4 to Obs11 have no storage band and are never stored
    Obs5 = 5,
    Obs6 = 6,
    Obs7 = 7,
    Obs8 = 8,
    Obs9 = 9,
    Obs10 = 10,
    Obs11 = 11,
    Obs12 = 12,  // Obs12 to Obs15: the four L2C signal types
    Obs13 = 13,
    Obs14 = 14,
    Obs15 = 15,
    Obs16 = 16,  // Obs16 to Obs19: the signal types of the fifth band
    Obs17 = 17,
    Obs18 = 18,
    Obs19 = 19,
    ObsNone = 255,  // no type to report
};

enum FreqType : int {
    FreqC1 = 0,
    FreqP1 = 1,
    FreqL2 = 2,
    FreqL2C = 3,
    Freq4 = 4,
    FreqNone = 6,  // no storage band; 5 is never produced
};

namespace gn {

// An unset entry of an availability list or of a mode table.
inline constexpr ObsType kObsUnset = static_cast<ObsType>(-1);

// Signal types 0 to 19; bands 0 to 4 have storage.
inline constexpr int kObsTypeCount = 20;
inline constexpr int kBandCount = 5;

}  // namespace gn

#endif  // GNDECODER_OBSERVATIONS_OBSTYPES_H_
