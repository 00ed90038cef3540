// Moved to GnDecoder/gnss/EphemerisFields.h;
// this header keeps older includes compiling for one release.

#ifndef GNDECODER_RINEX_EPHEMERISFIELDS_H_
#define GNDECODER_RINEX_EPHEMERISFIELDS_H_

#include "GnDecoder/gnss/EphemerisFields.h"

namespace gn::rinex {

using gn::FromGlonassEph;
using gn::FromKepler;
using gn::GlonassDay;
using gn::GlonassDayOf;
using gn::GlonassEphemerisFields;
using gn::GpsEphemerisFields;
using gn::GpsTimeOfGlonassDay;
using gn::ToGlonassEph;
using gn::ToKepler;
using gn::UraIndexOfMetres;
using gn::UraMetresOfIndex;

}  // namespace gn::rinex

#endif  // GNDECODER_RINEX_EPHEMERISFIELDS_H_
