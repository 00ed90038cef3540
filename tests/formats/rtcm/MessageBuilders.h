// Observation messages built field by field for the RTCM tests: legacy GPS and GLONASS
// messages (1004, 1012), which the encoder does not write, and MSM bodies of chosen signals.

#ifndef GNDECODER_TESTS_RTCM_MESSAGEBUILDERS_H_
#define GNDECODER_TESTS_RTCM_MESSAGEBUILDERS_H_

#include <cmath>
#include <cstdint>
#include <vector>

#include "formats/rtcm/BitReader.h"
#include "formats/rtcm/Messages.h"

namespace gn::test {

struct LegacySatellite {
    int number;            // PRN or slot
    int l2Code;            // the 2-bit L2 code indicator
    int lockIndicator;     // the 7-bit lock-time indicator of both signals
    double range = 2.2e7;  // L1 pseudorange, metres
};

// A 1004 (GPS) or 1012 (GLONASS, channel 0) body at `epochMs` of the week or day.
inline std::vector<unsigned char> LegacyBody(int number, std::uint32_t epochMs, bool synchronous,
                                             const std::vector<LegacySatellite>& satellites) {
    const bool glonass = number == 1012;
    const double ambiguityUnit = glonass ? 599584.916 : 299792.458;
    rtcm::detail::BitWriter w;
    w.Put(static_cast<std::uint64_t>(number), 12);
    w.Put(611, 12);
    w.Put(epochMs, glonass ? 27 : 30);
    w.Put(synchronous ? 1U : 0U, 1);
    w.Put(satellites.size(), 5);
    w.Put(0, 1 + 3);
    for (const LegacySatellite& satellite : satellites) {
        const double ambiguity = std::floor(satellite.range / ambiguityUnit);
        const auto rest = static_cast<std::uint64_t>(
            std::llround((satellite.range - ambiguity * ambiguityUnit) / 0.02));
        w.Put(static_cast<std::uint64_t>(satellite.number), 6);
        w.Put(0, 1);  // L1 C/A
        if (glonass) {
            w.Put(7, 5);  // channel 0
        }
        w.Put(rest, glonass ? 25 : 24);
        w.PutSigned(600, 20);  // phase range - pseudorange, 0.3 m
        w.Put(static_cast<std::uint64_t>(satellite.lockIndicator), 7);
        w.Put(static_cast<std::uint64_t>(ambiguity), glonass ? 7 : 8);
        w.Put(180, 8);  // 45 dB-Hz
        w.Put(static_cast<std::uint64_t>(satellite.l2Code), 2);
        w.PutSigned(100, 14);   // L2 - L1 pseudorange, 2 m
        w.PutSigned(-400, 20);  // L2 phase range - L1 pseudorange
        w.Put(static_cast<std::uint64_t>(satellite.lockIndicator), 7);
        w.Put(160, 8);
    }
    return w.Bytes();
}

// One signal with every value set and the given lock time.
inline rtcm::detail::SignalValues MsmSignal(const char* code, double range, long long lockMs) {
    rtcm::detail::SignalValues s;
    s.code = code;
    s.pseudorange = range;
    s.phaseRange = range + 0.3;
    s.rangeRate = -120.5;
    s.cnr = 45.0;
    s.lockMs = lockMs;
    s.lockKnown = true;
    return s;
}

// An MSM body of `system` at `epochMs` (of the week, or of the GLONASS day `glonassDay`, -1
// for a day not given) holding `numbers`, each with the signals `codes`; `moreFollow` sets the
// multiple-message bit.
inline std::vector<unsigned char> MsmBody(gn::System system, std::uint32_t epochMs, int glonassDay,
                                          const std::vector<int>& numbers,
                                          const std::vector<const char*>& codes, int kind = 7,
                                          long long lockMs = 1000, bool moreFollow = false) {
    rtcm::detail::ObservationMessage message;
    message.system = system;
    message.station = 611;
    message.epochMs = epochMs;
    message.glonassDay = glonassDay;
    message.moreFollow = moreFollow;
    for (const int number : numbers) {
        rtcm::detail::SatelliteValues satellite;
        satellite.number = number;
        if (system == gn::System::kGlonass) {
            satellite.channel = 1;
        }
        for (const char* code : codes) {
            satellite.signals.push_back(MsmSignal(code, 2.2e7 + number * 1000.0, lockMs));
        }
        message.satellites.push_back(satellite);
    }
    return rtcm::detail::WriteMsm(message, kind);
}

}  // namespace gn::test

#endif  // GNDECODER_TESTS_RTCM_MESSAGEBUILDERS_H_
