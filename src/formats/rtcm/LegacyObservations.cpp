// The legacy observation messages: 1001 to 1004 (GPS) and 1009 to 1012 (GLONASS), L1 and
// optionally L2 of each satellite with optional carrier-to-noise ratios.

#include "formats/rtcm/BitReader.h"
#include "formats/rtcm/MessageFields.h"
#include "formats/rtcm/Messages.h"

namespace gn::rtcm::detail {

namespace {

// Rows must stay ascending, because the first one whose upTo exceeds the indicator is used. The
// offsets make neighbouring rows meet: at indicator 24 the first row would give 24 and the second
// gives 2 * 24 - 24 = 24. The results are seconds, which LegacyLockMs turns into milliseconds.
constexpr LockStep kLegacyLockSteps[] = {
    {24, 1, 0}, {48, 2, 24}, {72, 4, 120}, {96, 8, 408}, {120, 16, 1176}, {127, 32, 3096},
};

// Reads one satellite's L1 fields in bit order. The range goes back through pseudorange as well as
// in the result, because ReadLegacyL2 builds its own values on it.
SignalValues ReadLegacyL1(BitReader& reader, System system, bool withCnr, int& number,
                          std::optional<int>& channel, double& pseudorange) {
    SignalValues l1;
    number = static_cast<int>(reader.Unsigned(6));
    const int code = static_cast<int>(reader.Unsigned(1));
    if (system == System::kGlonass) {
        const int fcn = static_cast<int>(reader.Unsigned(5));
        // Field values 0 to 20 become channels -7 to 13; a larger one leaves the channel unset.
        if (fcn <= 20) {
            channel = fcn - 7;
        }
        l1.code = code == 0 ? "1C" : "1P";
        pseudorange = static_cast<double>(reader.Unsigned(25)) * 0.02;
    } else {
        l1.code = code == 0 ? "1C" : "1W";
        pseudorange = static_cast<double>(reader.Unsigned(24)) * 0.02;
    }
    const std::int64_t phaseDifference = reader.Signed(20);
    const int l1Lock = static_cast<int>(reader.Unsigned(7));
    l1.lockMs = LegacyLockMs(l1Lock);
    // The next indicator's time bounds the lock from above. For 126 that is the closing 937000 ms;
    // 127 has no upper bound, which -1 marks.
    l1.lockLimitMs = l1Lock < 127 ? LegacyLockMs(l1Lock + 1) : -1;
    l1.lockKnown = true;
    if (withCnr) {
        const double ambiguity =
            static_cast<double>(reader.Unsigned(system == System::kGlonass ? 7 : 8));
        // The ambiguity counts whole light-milliseconds, two per count for GLONASS. For GPS a
        // count of 70 adds 20985472.06 m. It has to be added before the phase range is formed
        // below, since that is a difference to the full range.
        pseudorange += ambiguity * (system == System::kGlonass ? 599584.916 : 299792.458);
        const auto cnr = reader.Unsigned(8);
        if (cnr != 0) {
            l1.cnr = static_cast<double>(cnr) * 0.25;
        }
    }
    l1.pseudorange = pseudorange;
    if (phaseDifference != Invalid(20)) {
        l1.phaseRange = pseudorange + static_cast<double>(phaseDifference) * 0.0005;
    }
    return l1;
}

// The L2 values are sent as differences to the L1 pseudorange, so l1Range must already include the
// ambiguity. A range difference of 150 puts L2 3 m above L1; the lowest value of either difference
// field leaves that value unset.
SignalValues ReadLegacyL2(BitReader& reader, System system, bool withCnr, double l1Range) {
    SignalValues l2;
    const int code = static_cast<int>(reader.Unsigned(2));
    if (system == System::kGlonass) {
        l2.code = code == 0 ? "2C" : "2P";
    } else {
        constexpr const char* kGpsL2[] = {"2X", "2P", "2D", "2W"};
        l2.code = kGpsL2[code];
    }
    const std::int64_t rangeDifference = reader.Signed(14);
    const std::int64_t phaseDifference = reader.Signed(20);
    const int l2Lock = static_cast<int>(reader.Unsigned(7));
    l2.lockMs = LegacyLockMs(l2Lock);
    l2.lockLimitMs = l2Lock < 127 ? LegacyLockMs(l2Lock + 1) : -1;
    l2.lockKnown = true;
    if (withCnr) {
        const auto cnr = reader.Unsigned(8);
        if (cnr != 0) {
            l2.cnr = static_cast<double>(cnr) * 0.25;
        }
    }
    if (rangeDifference != Invalid(14)) {
        l2.pseudorange = l1Range + static_cast<double>(rangeDifference) * 0.02;
    }
    if (phaseDifference != Invalid(20)) {
        l2.phaseRange = l1Range + static_cast<double>(phaseDifference) * 0.0005;
    }
    return l2;
}

}  // namespace

// Indicator 50 falls in the third row: 4 * 50 - 120 = 80 s, returned as 80000. Indicators of 127
// and above pass all rows and get the closing value.
long long LegacyLockMs(int indicator) {
    for (const LockStep& step : kLegacyLockSteps) {
        if (indicator < step.upTo) {
            return 1000 * (step.factor * static_cast<long long>(indicator) - step.offset);
        }
    }
    return 937000;
}

std::optional<ObservationMessage> ReadLegacyObservations(std::span<const unsigned char> body) {
    BitReader reader(body);
    ObservationMessage message;
    message.messageNumber = static_cast<int>(reader.Unsigned(12));
    const int number = message.messageNumber;
    const bool glonass = number >= 1009 && number <= 1012;
    if (!glonass && (number < 1001 || number > 1004)) {
        return std::nullopt;
    }
    const int variant = glonass ? number - 1008 : number - 1000;  // 1 to 4
    const bool withCnr = variant == 2 || variant == 4;
    const bool withL2 = variant >= 3;
    message.system = glonass ? System::kGlonass : System::kGps;
    message.station = static_cast<int>(reader.Unsigned(12));
    message.epochMs = static_cast<std::uint32_t>(reader.Unsigned(glonass ? 27 : 30));
    message.moreFollow = reader.Unsigned(1) != 0;
    if (!EpochInRange(message)) {
        return std::nullopt;
    }
    const int satellites = static_cast<int>(reader.Unsigned(5));
    reader.Skip(1 + 3);
    // L1 and L2 of one satellite follow each other before the next satellite starts. The five-bit
    // count limits the loop to 31 rounds, so one Overrun test afterwards is enough to drop a
    // truncated message as a whole.
    for (int i = 0; i < satellites; ++i) {
        SatelliteValues satellite;
        double l1Range = 0.0;
        SignalValues l1 = ReadLegacyL1(reader, message.system, withCnr, satellite.number,
                                       satellite.channel, l1Range);
        satellite.signals.push_back(l1);
        if (withL2) {
            satellite.signals.push_back(ReadLegacyL2(reader, message.system, withCnr, l1Range));
        }
        message.satellites.push_back(satellite);
    }
    if (reader.Overrun()) {
        return std::nullopt;
    }
    return message;
}

}  // namespace gn::rtcm::detail
