// The RINEX writers' names for the public EpochSignals and EpochInstants
// (GnDecoder/gnss/EpochSignals.h), and the value of an observation kind of an epoch.

#ifndef GNDECODER_SRC_RINEX_EPOCHSIGNALS_H_
#define GNDECODER_SRC_RINEX_EPOCHSIGNALS_H_

#include "GnDecoder/gnss/EpochSignals.h"

namespace gn::rinex::detail {

using gn::EpochInstants;
using gn::EpochSignals;

// The value of an observation kind ('C' code, 'L' phase, 'D' Doppler, 'S' signal strength)
// of satellite `i` and signal type `type`; 0 for another kind.
inline double ObservationValue(ARawObsBlock& epoch, int i, ObsType type, char kind) {
    switch (kind) {
        case 'C':
            return epoch.CodeRead(i, type);
        case 'L':
            return epoch.PhaseRead(i, type);
        case 'D':
            return epoch.DopplerRead(i, type);
        case 'S':
            return epoch.SNRRead(i, type);
        default:
            return 0.0;
    }
}

}  // namespace gn::rinex::detail

#endif  // GNDECODER_SRC_RINEX_EPOCHSIGNALS_H_
