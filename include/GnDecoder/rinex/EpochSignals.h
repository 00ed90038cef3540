// Moved to GnDecoder/gnss/EpochSignals.h;
// this header keeps older includes compiling for one release.

#ifndef GNDECODER_RINEX_EPOCHSIGNALS_H_
#define GNDECODER_RINEX_EPOCHSIGNALS_H_

#include "GnDecoder/gnss/EpochSignals.h"

#include "GnDecoder/rinex/SignalTable.h"

namespace gn::rinex {

using gn::EpochInstants;
using gn::EpochSignals;

}  // namespace gn::rinex

#endif  // GNDECODER_RINEX_EPOCHSIGNALS_H_
