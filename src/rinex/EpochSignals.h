// The RINEX writers' names for the public EpochSignals and EpochInstants
// (GnDecoder/rinex/EpochSignals.h).

#ifndef GNDECODER_SRC_RINEX_EPOCHSIGNALS_H_
#define GNDECODER_SRC_RINEX_EPOCHSIGNALS_H_

#include "GnDecoder/rinex/EpochSignals.h"

namespace gn::rinex::detail {

using rinex::EpochInstants;
using rinex::EpochSignals;

}  // namespace gn::rinex::detail

#endif  // GNDECODER_SRC_RINEX_EPOCHSIGNALS_H_
