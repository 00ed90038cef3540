// What the library's blocks mean, as far as RTCM 3 needs it beyond the satellites and signals of
// gnss/: GPS time with leap seconds, and the ephemeris records of the blocks filled from and
// read into the ephemeris messages, through the ephemeris field convention.

#ifndef GNDECODER_SRC_RTCM_CONVENTIONS_H_
#define GNDECODER_SRC_RTCM_CONVENTIONS_H_

#include "GnDecoder/gnss/EphemerisFields.h"
#include "formats/rtcm/Messages.h"

namespace gn::rtcm::detail {

// GPS - UTC in seconds at a GPS time (seconds since 1980-01-06).
int GpsMinusUtc(double gpsSeconds);
inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr double kSecondsPerWeek = 604800.0;
// Moscow time (GLONASS) is UTC + 3 h.
inline constexpr double kGlonassMinusUtc = 10800.0;

// The instant `withinPeriod + k * period` (k whole) nearest to `reference`: a time within the
// week or the day placed on the full time line. Every such resolution goes through here.
double NearestInstant(double withinPeriod, double period, double reference);

// The ephemeris records of the blocks. `fullWeek` is the GPS week the message's week refers
// to; the GLONASS record carries the GPS week and seconds of its reference time tb.
KeplerData ToKeplerData(const GpsEphemeris& eph, int fullWeek);
GpsEphemeris FromKeplerData(const KeplerData& record);
GlonassEph ToGlonassEph(const GlonassEphemeris& eph, double tbGpsSeconds);
GlonassEphemeris FromGlonassEph(const GlonassEph& record);

}  // namespace gn::rtcm::detail

#endif  // GNDECODER_SRC_RTCM_CONVENTIONS_H_
