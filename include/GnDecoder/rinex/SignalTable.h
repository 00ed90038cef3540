// Moved to GnDecoder/gnss/SignalTable.h;
// this header keeps older includes compiling for one release.

#ifndef GNDECODER_RINEX_SIGNALTABLE_H_
#define GNDECODER_RINEX_SIGNALTABLE_H_

#include "GnDecoder/gnss/SignalTable.h"

#include "GnDecoder/rinex/SatelliteId.h"

namespace gn::rinex {

using gn::SignalEntry;
using gn::SignalTable;

}  // namespace gn::rinex

#endif  // GNDECODER_RINEX_SIGNALTABLE_H_
