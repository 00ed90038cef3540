// What the library's blocks mean, as far as RTCM 3 needs it beyond the satellites, signals and
// calendar of gnss/: the ephemeris records of the blocks filled from and read into the
// ephemeris messages, through the ephemeris field convention.

#ifndef GNDECODER_SRC_RTCM_CONVENTIONS_H_
#define GNDECODER_SRC_RTCM_CONVENTIONS_H_

#include "GnDecoder/gnss/EphemerisFields.h"
#include "formats/rtcm/Messages.h"

namespace gn::rtcm::detail {

// The ephemeris records of the blocks. `fullWeek` is the GPS week the message's week refers
// to; the GLONASS record carries the GPS week and seconds of its reference time tb.
KeplerData ToKeplerData(const GpsEphemeris& eph, int fullWeek);
GpsEphemeris FromKeplerData(const KeplerData& record);
GlonassEph ToGlonassEph(const GlonassEphemeris& eph, double tbGpsSeconds);
GlonassEphemeris FromGlonassEph(const GlonassEph& record);

}  // namespace gn::rtcm::detail

#endif  // GNDECODER_SRC_RTCM_CONVENTIONS_H_
