// Which signal type holds a storage band of a satellite in an epoch, for writers.
//
// An epoch built in memory records it in its mode table; an epoch loaded from a record has no
// mode table (records do not keep it), so the band's signal is then the first type of the
// epoch's availability list in that band that the signal table maps for the satellite's
// system. Readers list types band by band in the table's order of precedence, so that a mixed
// epoch (GPS 2X and GLONASS 2C in the L2C band) keeps each system's signal.

#ifndef GNDECODER_SRC_RINEX_EPOCHSIGNALS_H_
#define GNDECODER_SRC_RINEX_EPOCHSIGNALS_H_

#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/rinex/SatelliteId.h"
#include "GnDecoder/rinex/SignalTable.h"

namespace gn::rinex::detail {

class EpochSignals {
public:
    EpochSignals(ARawObsBlock& epoch, const SignalTable& table);

    // The signal type of `band` (0 to 4) of satellite `i`; kObsUnset when none.
    ObsType TypeOf(int i, System system, int band) const;

private:
    ARawObsBlock& epoch_;
    ObsType listed_[2][kBandCount];
};

}  // namespace gn::rinex::detail

#endif  // GNDECODER_SRC_RINEX_EPOCHSIGNALS_H_
