// The satellite systems GnDecoder tells apart, and the satellite identifier convention shared
// by every producer and converter of GnDecoder blocks: how a GPS or GLONASS satellite is named
// in an epoch's satellite ids, in an ephemeris, and in RINEX ("G05", "R14").
//
//   - The blocks carry GPS and GLONASS. The other systems are named so that readers of RINEX
//     and RTCM can say what they skipped; no identifier names their satellites.
//   - GPS: the PRN number itself, 1 to 32.
//   - GLONASS: the orbital slot n (1 to 27) as n + 37, so 38 to 64. Every identifier thus
//     fits the epoch's 65-entry issue-of-data table.
//   - The GLONASS frequency channel k (-7 to +13 as RINEX allows; -7 to +6 in use) travels
//     in the epoch's frequency id of the satellite (RawObsBlock::FreqIdWrite / FreqIdRead),
//     unchanged; GPS satellites carry frequency id 0.
//   - A GLONASS ephemeris (GlonassEph) names its satellite by the slot alone (1 to 27), see
//     EphemerisFields.h; a GPS ephemeris (KeplerData) by the PRN.
//
// Example:
//   int id = gn::SatelliteId(gn::System::kGlonass, 14);   // 51
//   std::string name = gn::SatelliteName(id);                     // "R14"
//   std::optional<int> back = gn::ParseSatellite("R14");          // 51
//
// Thread-safety: plain functions of their arguments.

#ifndef GNDECODER_GNSS_SATELLITES_H_
#define GNDECODER_GNSS_SATELLITES_H_

#include <optional>
#include <string>
#include <string_view>

#include "GnDecoder/Export.h"

namespace gn {

// Every satellite system GnDecoder tells apart. GPS and GLONASS, the systems the blocks carry,
// come first and keep the values 0 and 1: tables are indexed by them.
enum class System { kGps, kGlonass, kGalileo, kSbas, kQzss, kBeidou, kIrnss, kOther };
inline constexpr int kSystemCount = 8;
// The systems the blocks carry: kGps and kGlonass, the values below this count.
inline constexpr int kCarriedSystemCount = 2;

inline constexpr int kGpsMaxPrn = 32;
inline constexpr int kGlonassIdOffset = 37;
inline constexpr int kGlonassMaxSlot = 27;
inline constexpr int kGlonassMinChannel = -7;
inline constexpr int kGlonassMaxChannel = 13;

// Whether the blocks carry `system`: GPS and GLONASS.
GNDECODER_EXPORT bool IsCarried(System system);
// The RINEX system letter: 'G', 'R', 'E', 'S', 'J', 'C', 'I'; '?' for kOther.
GNDECODER_EXPORT char SystemLetter(System system);
// The system of a RINEX system letter of a system the blocks carry ('G', 'R'); nullopt for any
// other letter.
GNDECODER_EXPORT std::optional<System> SystemOfLetter(char letter);
// The system of any RINEX system letter; kOther for a letter that names no system.
GNDECODER_EXPORT System SystemOfAnyLetter(char letter);
// "GPS", "GLONASS", "Galileo", "SBAS", "QZSS", "BeiDou", "IRNSS", "other".
GNDECODER_EXPORT std::string_view SystemName(System system);

// The identifier of satellite `number` (PRN or slot) of `system`; 0 when the number is out of
// range (GPS 1 to 32, GLONASS 1 to 27) and for the systems the blocks do not carry.
GNDECODER_EXPORT int SatelliteId(System system, int number);
// The system of identifier `id`; nullopt for identifiers that name no satellite (0, 33 to
// 37, above 64).
GNDECODER_EXPORT std::optional<System> SystemOfId(int id);
// The PRN or slot of identifier `id`; 0 when `id` names no satellite.
GNDECODER_EXPORT int SatelliteNumber(int id);
// "G05", "R14"; empty when `id` names no satellite.
GNDECODER_EXPORT std::string SatelliteName(int id);
// The identifier of a RINEX satellite field of three characters: system letter and a
// two-digit number, the number's leading zero possibly a blank ("G05", "G 5", "R14"). A blank
// system letter means GPS, as RINEX allows. nullopt for other systems, numbers out of range
// and anything malformed.
GNDECODER_EXPORT std::optional<int> ParseSatellite(std::string_view text);

// Whether `channel` is a GLONASS frequency channel RINEX can carry (-7 to +13).
GNDECODER_EXPORT bool IsGlonassChannel(int channel);
// GLONASS carrier frequencies of channel k, Hz: G1 1602 MHz + k * 562.5 kHz, G2 1246 MHz +
// k * 437.5 kHz.
GNDECODER_EXPORT double GlonassG1Frequency(int channel);
GNDECODER_EXPORT double GlonassG2Frequency(int channel);
// The frequency id an epoch gives a GLONASS satellite of frequency channel `channel`, and the
// channel of a frequency id; nullopt for an id that is no channel RINEX can carry.
GNDECODER_EXPORT int FrequencyIdOfChannel(int channel);
GNDECODER_EXPORT std::optional<int> ChannelOfFrequencyId(int frequencyId);

}  // namespace gn

#endif  // GNDECODER_GNSS_SATELLITES_H_
