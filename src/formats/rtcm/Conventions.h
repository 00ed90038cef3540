// What the library's blocks mean, as far as RTCM 3 needs it: satellite identifiers, the
// signal types of each system's signals, carrier frequencies, the GLONASS frequency channel
// and the fields of the ephemeris records, all from the RINEX component's conventions.

#ifndef GNDECODER_SRC_RTCM_CONVENTIONS_H_
#define GNDECODER_SRC_RTCM_CONVENTIONS_H_

#include <optional>
#include <string>

#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/GnDecoderRinex.h"
#include "formats/rtcm/Messages.h"

namespace gn::rtcm::detail {

// Satellite identifiers of the blocks: GPS PRN n is n, GLONASS slot n is n + 37.
inline constexpr int kGlonassIdOffset = gn::kGlonassIdOffset;
std::optional<int> SatelliteId(System system, int number);
// The system and number of an identifier; nullopt for identifiers of neither system.
std::optional<std::pair<System, int>> SatelliteOfId(int id);

// The signal type of a signal code ("1C", "2W", ...) of a system; nullopt when the blocks
// have none for it.
std::optional<ObsType> ObsTypeOf(System system, const std::string& code);
// The precedence of a signal within its band (lower wins); -1 when it has no signal type.
int SignalRank(System system, const std::string& code);
// The signal code of a signal type of a system; "" when none.
std::string CodeOf(System system, ObsType type);
// The signal table behind these answers (the RINEX component's default).
const gn::SignalTable& SignalTable();
// The RINEX component's name of a system this library carries; nullopt for the others.
std::optional<gn::System> RinexSystem(System system);

// The carrier frequency in hertz of a signal code; GLONASS needs the frequency channel.
std::optional<double> CarrierFrequency(System system, const std::string& code,
                                       std::optional<int> channel);

// The frequency id of a GLONASS satellite in an epoch, from its frequency channel, and back.
int FrequencyIdOfChannel(int channel);
std::optional<int> ChannelOfFrequencyId(int frequencyId);

// The ephemeris records of the blocks. `fullWeek` is the GPS week the message's week refers
// to; the GLONASS record carries the GPS week and seconds of its reference time tb.
KeplerData ToKeplerData(const GpsEphemeris& eph, int fullWeek);
GpsEphemeris FromKeplerData(const KeplerData& record);
GlonassEph ToGlonassEph(const GlonassEphemeris& eph, double tbGpsSeconds);
GlonassEphemeris FromGlonassEph(const GlonassEph& record);

}  // namespace gn::rtcm::detail

#endif  // GNDECODER_SRC_RTCM_CONVENTIONS_H_
