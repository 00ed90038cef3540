// The RINEX writers' names for the public EpochSignals and EpochInstants
// (GnDecoder/gnss/EpochSignals.h).

#ifndef GNDECODER_SRC_RINEX_EPOCHSIGNALS_H_
#define GNDECODER_SRC_RINEX_EPOCHSIGNALS_H_

#include "GnDecoder/gnss/EpochSignals.h"

namespace gn::rinex::detail {

using gn::EpochInstants;
using gn::EpochSignals;

}  // namespace gn::rinex::detail

#endif  // GNDECODER_SRC_RINEX_EPOCHSIGNALS_H_
