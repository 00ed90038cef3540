/*
 * Decodes RTCM 3 message bodies into observations, ephemerides and station positions, and encodes
 * MSM, ephemeris and station bodies. Each reader checks the message number first, takes the fields
 * in transmission order and tests Overrun before it returns, so a truncated body gives nullopt.
 * The MSM reader and writer share LayoutOf, the signal table and the lock-time functions, which
 * keeps both directions in step. The ephemeris and station writers give an empty body when a value
 * does not fit, while WriteMsm sends an unfit range, rate or carrier-to-noise value as not
 * available and counts it.
 */
#include "formats/rtcm/Messages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "GnDecoder/formats/rtcm/RtcmFramer.h"
#include "formats/rtcm/BitReader.h"

namespace gn::rtcm::detail {

namespace {

// The value of pi the GPS interface documents for converting semi-circles.
constexpr double kGpsPi = 3.1415926535898;

constexpr double Pow2(int exponent) {
    return std::ldexp(1.0, exponent);
}

// One table serves both directions: MsmSignalCode indexes it by identifier and MsmSignalId
// searches it through MsmSignalCode, so a new entry takes effect for reading and writing at once.
struct MsmSignalTable {
    System system;
    std::array<const char*, 33> codes;  // by signal identifier, entry 0 unused
};

// Signal identifiers of the MSM signal mask, as the public descriptions of the messages list
// them for the two systems this library carries.
constexpr MsmSignalTable kMsmSignals[] = {
    {System::kGps, {"",   "",   "1C", "1P", "1W", "",   "",   "", "2C", "2P", "2W",
                    "",   "",   "",   "",   "2S", "2L", "2X", "", "",   "",   "",
                    "5I", "5Q", "5X", "",   "",   "",   "",   "", "1S", "1L", "1X"}},
    {System::kGlonass, {"", "", "1C", "1P", "", "", "", "", "2C", "2P", "", "", "", "", "", "", "",
                        "", "", "",   "",   "", "", "", "", "",   "",   "", "", "", "", "", ""}},
};

// Field widths of the satellite and signal data of an MSM kind.
struct MsmLayout {
    // Also decides whether the reader and the writer handle the two extra satellite columns; a
    // mismatch with the message kind would shift all the fields that follow.
    bool extendedInfo;  // satellite: 4-bit extended information, 14-bit rough rate
    int finePseudorangeBits;
    // With either layout the fine pseudorange reaches just under 2^-10 ms, one step of the rough
    // range: 2^14 * 2^-24 and 2^19 * 2^-29 are both 2^-10.
    int finePseudorangeScale;  // power of two of the unit, ms
    int finePhaseBits;
    int finePhaseScale;
    int lockBits;
    int cnrBits;
    double cnrUnit;
    bool fineRate;
};

// Kinds 4 and 5 share the short field widths, 6 and 7 the long ones; 5 and 7 add the rate fields.
// Other kinds give nullopt, and that is how ReadMsm refuses MSM1 to MSM3 as well as numbers
// outside the MSM ranges.
std::optional<MsmLayout> LayoutOf(int kind) {
    switch (kind) {
        case 4:
            return MsmLayout{false, 15, -24, 22, -29, 4, 6, 1.0, false};
        case 5:
            return MsmLayout{true, 15, -24, 22, -29, 4, 6, 1.0, true};
        case 6:
            return MsmLayout{false, 20, -29, 24, -31, 10, 10, 1.0 / 16.0, false};
        case 7:
            return MsmLayout{true, 20, -29, 24, -31, 10, 10, 1.0 / 16.0, true};
        default:
            return std::nullopt;
    }
}

// The lowest two's-complement value of the field means "not available": -8192 for 14 bits, -16384
// for 15. Real values must therefore stay above it.
std::int64_t Invalid(int bits) {
    return -(std::int64_t{1} << (bits - 1));
}

// Rounds to whole units and refuses what the field cannot hold. NaN and infinity are turned away
// first, because converting them to an integer is undefined.
std::optional<std::int64_t> FitSigned(double value, int bits) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // The range is symmetric so that the lowest code stays free for Invalid: 15 bits take -16383
    // to 16383.
    const double limit = std::ldexp(1.0, bits - 1) - 1.0;
    const double rounded = std::round(value);
    if (rounded > limit || rounded < -limit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(rounded);
}

// A missing value and one that does not fit both become the "not available" code; FitOrCount tells
// the two apart for the tally.
std::int64_t FitOrInvalid(std::optional<double> value, double unit, int bits) {
    if (!value) {
        return Invalid(bits);
    }
    return FitSigned(*value / unit, bits).value_or(Invalid(bits));
}

struct LockStep {
    int upTo;    // indicators below this
    int factor;  // lock time = factor * indicator - offset
    long long offset;
};

// Each row doubles the step of the row before, and the offsets make the rows join: at indicator 64
// the second row gives 2 * 64 - 64 = 64, just what the first would. The search takes the first row
// whose upTo is above the indicator, so the order matters. Results are milliseconds.
constexpr LockStep kExtendedLockSteps[] = {
    {64, 1, 0},
    {96, 2, 64},
    {128, 4, 256},
    {160, 8, 768},
    {192, 16, 2048},
    {224, 32, 5120},
    {256, 64, 12288},
    {288, 128, 28672},
    {320, 256, 65536},
    {352, 512, 147456},
    {384, 1024, 327680},
    {416, 2048, 720896},
    {448, 4096, 1572864},
    {480, 8192, 3407872},
    {512, 16384, 7340032},
    {544, 32768, 15728640},
    {576, 65536, 33554432},
    {608, 131072, 71303168},
    {640, 262144, 150994944},
    {672, 524288, 318767104},
    {704, 1048576, 671088640},
};

// Same form as the extended table, but in seconds. The last row ends at indicator 126 with 32 *
// 126 - 3096 = 936.
constexpr LockStep kLegacyLockSteps[] = {
    {24, 1, 0}, {48, 2, 24}, {72, 4, 120}, {96, 8, 408}, {120, 16, 1176}, {127, 32, 3096},
};

// Consumes the L1 fields of one satellite. The field widths differ by system, so system must match
// the message number or the reader loses its place for all that follows.
SignalValues ReadLegacyL1(BitReader& reader, System system, bool withCnr, int& number,
                          std::optional<int>& channel, double& pseudorange) {
    SignalValues l1;
    number = static_cast<int>(reader.Unsigned(6));
    const int code = static_cast<int>(reader.Unsigned(1));
    if (system == System::kGlonass) {
        const int fcn = static_cast<int>(reader.Unsigned(5));
        // The channel stays unset for field values above 20, which lie outside the range that maps
        // to a channel number.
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
    // The pair lockMs and lockLimitMs brackets the real lock time. Indicator 30 gives 2 * 30 - 24
    // = 36 s, and indicator 31 bounds it at 38 s.
    l1.lockLimitMs = l1Lock < 127 ? LegacyLockMs(l1Lock + 1) : -1;
    l1.lockKnown = true;
    if (withCnr) {
        const double ambiguity =
            static_cast<double>(reader.Unsigned(system == System::kGlonass ? 7 : 8));
        // Without the carrier-to-noise variant no ambiguity is sent, and the range stays as the
        // bare field value. Here whole light-milliseconds are added, and the caller's pseudorange
        // is updated too, so L2 starts from the same full range.
        pseudorange += ambiguity * (system == System::kGlonass ? 599584.916 : 299792.458);
        const auto cnr = reader.Unsigned(8);
        // Zero means no ratio was given, so cnr stays unset instead of reading as 0. A field of
        // 160 gives 40.0.
        if (cnr != 0) {
            l1.cnr = static_cast<double>(cnr) * 0.25;
        }
    }
    l1.pseudorange = pseudorange;
    // The phase is a difference to the L1 pseudorange in steps of half a millimetre; 2000 puts it
    // 1 m above.
    if (phaseDifference != Invalid(20)) {
        l1.phaseRange = pseudorange + static_cast<double>(phaseDifference) * 0.0005;
    }
    return l1;
}

// Consumes the L2 fields that follow the L1 fields of the same satellite. Pseudorange and phase
// are each checked for their own missing code, so one can be present without the other.
SignalValues ReadLegacyL2(BitReader& reader, System system, bool withCnr, double l1Range) {
    SignalValues l2;
    const int code = static_cast<int>(reader.Unsigned(2));
    if (system == System::kGlonass) {
        l2.code = code == 0 ? "2C" : "2P";
    } else {
        constexpr const char* kGpsL2[] = {"2X", "2P", "2D", "2W"};
        // The two-bit code can only be 0 to 3, which keeps the index inside the four entries.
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

// Whether the epoch time lies within its week (GPS) or day (GLONASS).
bool EpochInRange(const ObservationMessage& message) {
    constexpr std::uint32_t kMsPerWeek = 604800000;
    constexpr std::uint32_t kMsPerDay = 86400000;
    return message.epochMs < (message.system == System::kGlonass ? kMsPerDay : kMsPerWeek);
}

}  // namespace

// The number is the first 12 bits: bytes 0x3E and 0xD0 give 0x3ED, which is 1005. A body too short
// to hold it gives 0, a number that none of the readers here accepts.
int MessageNumber(std::span<const unsigned char> body) {
    if (body.size() < 2) {
        return 0;
    }
    return (body[0] << 4) | (body[1] >> 4);
}

// Each system owns seven consecutive numbers, and the place among them is the kind: 1077 is GPS
// kind 7, 1084 is GLONASS kind 4. Systems without a signal table are still recognised, so their
// messages can be read.
MsmType MsmTypeOf(int messageNumber) {
    struct Range {
        int first;
        System system;
    };
    constexpr Range kRanges[] = {{1071, System::kGps},     {1081, System::kGlonass},
                                 {1091, System::kGalileo}, {1101, System::kSbas},
                                 {1111, System::kQzss},    {1121, System::kBeidou},
                                 {1131, System::kOther}};
    for (const Range& range : kRanges) {
        if (messageNumber >= range.first && messageNumber < range.first + 7) {
            return {range.system, messageNumber - range.first + 1};
        }
    }
    return {};
}

std::string MsmSignalCode(System system, int signalId) {
    // Guards the array index below; identifiers count from 1, as the masks do.
    if (signalId < 1 || signalId > 32) {
        return "";
    }
    for (const MsmSignalTable& table : kMsmSignals) {
        if (table.system == system) {
            return table.codes[static_cast<std::size_t>(signalId)];
        }
    }
    // A system without a table gives an empty code for each identifier. ReadMsm then names the
    // signal by its number, such as "?2".
    return "";
}

// Returns the lowest identifier with this code, or 0 when there is none; WriteMsm takes 0 as
// "cannot be sent". The test for an empty code is needed because unassigned identifiers have empty
// entries, which would otherwise match.
int MsmSignalId(System system, const std::string& code) {
    for (int id = 1; id <= 32; ++id) {
        if (!code.empty() && MsmSignalCode(system, id) == code) {
            return id;
        }
    }
    return 0;
}

// The shortest lock time the 4-bit indicator stands for: 0 for 0, then 32 ms for 1, doubling up to
// 524288 ms for 15. The cap keeps larger arguments at that last value.
long long MsmLockMs(int indicator) {
    if (indicator <= 0) {
        return 0;
    }
    return 16LL << std::min(indicator, 15);
}

// Finds the largest indicator whose time does not exceed lockMs, so the sent lock time is never
// overstated. For 100 ms it is 2, since 2 stands for 64 ms and 3 for 128 ms. Anything below 32 ms
// gives 0.
int MsmLockIndicator(long long lockMs) {
    int indicator = 0;
    while (indicator < 15 && MsmLockMs(indicator + 1) <= lockMs) {
        ++indicator;
    }
    return indicator;
}

// Indicator 100 uses the row below 128: 4 * 100 - 256 = 144 ms. The 10-bit field can hold more
// than the table covers; 704 and above all give the closing value.
long long MsmExtendedLockMs(int indicator) {
    for (const LockStep& step : kExtendedLockSteps) {
        if (indicator < step.upTo) {
            return step.factor * static_cast<long long>(indicator) - step.offset;
        }
    }
    return 67108864;
}

// Walks up from 0 while the next indicator's time still fits, which relies on MsmExtendedLockMs
// rising up to 704. For 100 ms the result is 82, as 2 * 82 - 64 = 100 while 83 would claim 102 ms.
int MsmExtendedLockIndicator(long long lockMs) {
    int indicator = 0;
    while (indicator < 704 && MsmExtendedLockMs(indicator + 1) <= lockMs) {
        ++indicator;
    }
    return indicator;
}

// Converts the table's seconds to milliseconds: indicator 100 gives 16 * 100 - 1176 = 424 s,
// returned as 424000.
long long LegacyLockMs(int indicator) {
    for (const LockStep& step : kLegacyLockSteps) {
        if (indicator < step.upTo) {
            return 1000 * (step.factor * static_cast<long long>(indicator) - step.offset);
        }
    }
    return 937000;
}

// Reads an MSM4 to MSM7 body in three parts: the header with its masks, the satellite columns,
// then the signal columns. The masks tell how many values each column has, so nothing after them
// can be located until they are decoded. The columns are collected first and joined per signal at
// the end.
std::optional<ObservationMessage> ReadMsm(std::span<const unsigned char> body) {
    BitReader reader(body);
    ObservationMessage message;
    message.messageNumber = static_cast<int>(reader.Unsigned(12));
    const MsmType type = MsmTypeOf(message.messageNumber);
    const std::optional<MsmLayout> layout = LayoutOf(type.kind);
    if (!layout) {
        return std::nullopt;
    }
    message.system = type.system;
    message.station = static_cast<int>(reader.Unsigned(12));
    // GLONASS splits the same 30 bits into a day of the week and the time within that day. Day 7
    // means unknown and is kept as -1.
    if (type.system == System::kGlonass) {
        const int day = static_cast<int>(reader.Unsigned(3));
        message.glonassDay = day < 7 ? day : -1;
        message.epochMs = static_cast<std::uint32_t>(reader.Unsigned(27));
    } else {
        message.epochMs = static_cast<std::uint32_t>(reader.Unsigned(30));
    }
    message.moreFollow = reader.Unsigned(1) != 0;
    if (!EpochInRange(message)) {
        return std::nullopt;
    }
    // These 18 header bits are not kept, but they must be consumed for the satellite mask to start
    // at the right bit.
    reader.Skip(3 + 7 + 2 + 2 + 1 + 3);
    const std::uint64_t satelliteMask = reader.Unsigned(64);
    const auto signalMask = static_cast<std::uint32_t>(reader.Unsigned(32));
    const int satellites = std::popcount(satelliteMask);
    const int signals = std::popcount(signalMask);
    // The cell mask may have at most 64 bits: 10 satellites with 6 signals need 60 and pass, 11
    // with 6 need 66 and are refused. The limit also bounds the vectors sized below.
    if (satellites * signals > 64) {
        return std::nullopt;
    }
    std::vector<int> signalIds;
    for (int id = 1; id <= 32; ++id) {
        // The highest mask bit is identifier 1, so the ids come out ascending, in the order of the
        // cell mask's columns.
        if ((signalMask >> (32 - id) & 1U) != 0) {
            signalIds.push_back(id);
        }
    }
    message.satellites.reserve(static_cast<std::size_t>(satellites));
    // Satellites are also taken from the highest bit down. The satellite columns below rely on
    // this order, since their values carry no satellite number.
    for (int number = 1; number <= 64; ++number) {
        if ((satelliteMask >> (64 - number) & 1U) != 0) {
            message.satellites.push_back(SatelliteValues{number, std::nullopt, {}});
            message.satellites.back().signals.reserve(static_cast<std::size_t>(signals));
        }
    }
    std::vector<bool> cells;
    cells.reserve(static_cast<std::size_t>(satellites) * static_cast<std::size_t>(signals));
    // The cell mask goes satellite by satellite: the bit for satellite s and signal g is at s *
    // signals + g.
    for (int i = 0; i < satellites * signals; ++i) {
        cells.push_back(reader.Unsigned(1) != 0);
    }
    if (reader.Overrun()) {
        return std::nullopt;
    }

    const auto count = static_cast<std::size_t>(satellites);
    std::vector<std::int64_t> wholeMs(count);
    // The default of 15 is outside the channel values 0 to 13, so kinds without this column leave
    // the channel unset with no separate test.
    std::vector<std::int64_t> extended(count, 15);
    std::vector<std::int64_t> fractionMs(count);
    // Starting from the missing code makes kinds 4 and 6 come out without range rates, again with
    // no test of the kind later on.
    std::vector<std::int64_t> roughRate(count, Invalid(14));
    for (auto& value : wholeMs) {
        value = static_cast<std::int64_t>(reader.Unsigned(8));
    }
    if (layout->extendedInfo) {
        for (auto& value : extended) {
            value = static_cast<std::int64_t>(reader.Unsigned(4));
        }
    }
    // The transmission order is whole milliseconds, extended information, fractions, rough rates.
    // Each column runs over all the satellites before the next begins, so these loops cannot be
    // merged or reordered.
    for (auto& value : fractionMs) {
        value = static_cast<std::int64_t>(reader.Unsigned(10));
    }
    if (layout->extendedInfo) {
        for (auto& value : roughRate) {
            value = reader.Signed(14);
        }
    }

    // Signal columns hold one entry per set cell, not per possible cell, so two satellites with
    // three signals and one gap have five entries.
    const auto cellCount = static_cast<std::size_t>(std::count(cells.begin(), cells.end(), true));
    std::vector<std::int64_t> finePseudorange(cellCount);
    std::vector<std::int64_t> finePhase(cellCount);
    std::vector<int> lock(cellCount);
    std::vector<bool> half(cellCount);
    std::vector<std::int64_t> cnr(cellCount);
    std::vector<std::int64_t> fineRate(cellCount, Invalid(15));
    for (auto& value : finePseudorange) {
        value = reader.Signed(layout->finePseudorangeBits);
    }
    for (auto& value : finePhase) {
        value = reader.Signed(layout->finePhaseBits);
    }
    for (auto& value : lock) {
        value = static_cast<int>(reader.Unsigned(layout->lockBits));
    }
    // An indexed loop, because the elements of std::vector<bool> cannot be bound to auto&.
    for (std::size_t i = 0; i < cellCount; ++i) {
        half[i] = reader.Unsigned(1) != 0;
    }
    for (auto& value : cnr) {
        value = static_cast<std::int64_t>(reader.Unsigned(layout->cnrBits));
    }
    if (layout->fineRate) {
        for (auto& value : fineRate) {
            value = reader.Signed(15);
        }
    }
    // Tested before any column is combined, so values read past the end never reach a result.
    if (reader.Overrun()) {
        return std::nullopt;
    }

    // Runs over the set cells only and must advance once for each, in the order the columns were
    // sent. A skipped cell leaves it alone, since it has no entry in the signal columns.
    std::size_t cell = 0;
    for (std::size_t s = 0; s < count; ++s) {
        SatelliteValues& satellite = message.satellites[s];
        if (type.system == System::kGlonass && extended[s] <= 13) {
            satellite.channel = static_cast<int>(extended[s]) - 7;
        }
        // 255 whole milliseconds marks a missing rough range; without it neither the pseudorange
        // nor the phase can be rebuilt, though rate, lock and ratio still can.
        const bool roughValid = wholeMs[s] != 255;
        // The fraction counts 1/1024 ms: 70 whole and 307 parts make 70.2998046875 ms.
        const double roughMs =
            static_cast<double>(wholeMs[s]) + static_cast<double>(fractionMs[s]) * Pow2(-10);
        for (std::size_t g = 0; g < signalIds.size(); ++g) {
            if (!cells[s * signalIds.size() + g]) {
                continue;
            }
            SignalValues signal;
            signal.code = MsmSignalCode(type.system, signalIds[g]);
            if (signal.code.empty()) {
                signal.code = "?" + std::to_string(signalIds[g]);
            }
            // The range is the rough one plus this signal's fine part, both in milliseconds,
            // turned into a distance at the end. A missing fine value leaves the field unset.
            if (roughValid && finePseudorange[cell] != Invalid(layout->finePseudorangeBits)) {
                signal.pseudorange = (roughMs + static_cast<double>(finePseudorange[cell]) *
                                                    Pow2(layout->finePseudorangeScale)) *
                                     kLightMillisecond;
            }
            if (roughValid && finePhase[cell] != Invalid(layout->finePhaseBits)) {
                signal.phaseRange = (roughMs + static_cast<double>(finePhase[cell]) *
                                                   Pow2(layout->finePhaseScale)) *
                                    kLightMillisecond;
            }
            // Both parts are needed: a rough rate of -612 and a fine value of -3456 give
            // -612.3456.
            if (roughRate[s] != Invalid(14) && fineRate[cell] != Invalid(15)) {
                signal.rangeRate = static_cast<double>(roughRate[s]) +
                                   static_cast<double>(fineRate[cell]) * 0.0001;
            }
            if (cnr[cell] != 0) {
                signal.cnr = static_cast<double>(cnr[cell]) * layout->cnrUnit;
            }
            const int indicator = lock[cell];
            // The field width tells which indicator scale applies. The top indicator of each scale
            // has no upper bound, which is marked by -1.
            if (layout->lockBits == 4) {
                signal.lockMs = MsmLockMs(indicator);
                signal.lockLimitMs = indicator < 15 ? MsmLockMs(indicator + 1) : -1;
            } else {
                signal.lockMs = MsmExtendedLockMs(indicator);
                signal.lockLimitMs = indicator < 704 ? MsmExtendedLockMs(indicator + 1) : -1;
            }
            signal.lockKnown = true;
            signal.halfCycle = half[cell];
            satellite.signals.push_back(signal);
            ++cell;
        }
    }
    return message;
}

// Handles the GPS and GLONASS legacy numbers with one loop; the number decides the system, the
// epoch width and which optional fields each satellite has. A wrong choice of variant would
// misplace each later satellite.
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
    // These four bits are not kept, but the first satellite starts right behind them.
    reader.Skip(1 + 3);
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
    // The loop does not stop at the end of the body, so this test must come before the message is
    // handed out; a partly read message is never returned.
    if (reader.Overrun()) {
        return std::nullopt;
    }
    return message;
}

// Takes the fields in the order WriteGpsEphemeris puts them, so both must change together. Angles
// and their rates are sent in semi-circles, hence the factor kGpsPi on those fields and not on the
// others.
std::optional<GpsEphemeris> ReadGpsEphemeris(std::span<const unsigned char> body) {
    BitReader r(body);
    if (r.Unsigned(12) != 1019) {
        return std::nullopt;
    }
    GpsEphemeris e;
    e.prn = static_cast<int>(r.Unsigned(6));
    // Ten bits hold the week modulo 1024; resolving the full week is left to the caller.
    e.week10 = static_cast<int>(r.Unsigned(10));
    e.uraIndex = static_cast<int>(r.Unsigned(4));
    e.codeOnL2 = static_cast<int>(r.Unsigned(2));
    e.idot = static_cast<double>(r.Signed(14)) * Pow2(-43) * kGpsPi;
    e.iode = static_cast<int>(r.Unsigned(8));
    e.toc = static_cast<double>(r.Unsigned(16)) * 16.0;
    e.af2 = static_cast<double>(r.Signed(8)) * Pow2(-55);
    e.af1 = static_cast<double>(r.Signed(16)) * Pow2(-43);
    e.af0 = static_cast<double>(r.Signed(22)) * Pow2(-31);
    e.iodc = static_cast<int>(r.Unsigned(10));
    e.crs = static_cast<double>(r.Signed(16)) * Pow2(-5);
    e.deltaN = static_cast<double>(r.Signed(16)) * Pow2(-43) * kGpsPi;
    e.m0 = static_cast<double>(r.Signed(32)) * Pow2(-31) * kGpsPi;
    e.cuc = static_cast<double>(r.Signed(16)) * Pow2(-29);
    e.eccentricity = static_cast<double>(r.Unsigned(32)) * Pow2(-33);
    e.cus = static_cast<double>(r.Signed(16)) * Pow2(-29);
    e.sqrtA = static_cast<double>(r.Unsigned(32)) * Pow2(-19);
    e.toe = static_cast<double>(r.Unsigned(16)) * 16.0;
    e.cic = static_cast<double>(r.Signed(16)) * Pow2(-29);
    e.omega0 = static_cast<double>(r.Signed(32)) * Pow2(-31) * kGpsPi;
    e.cis = static_cast<double>(r.Signed(16)) * Pow2(-29);
    e.i0 = static_cast<double>(r.Signed(32)) * Pow2(-31) * kGpsPi;
    e.crc = static_cast<double>(r.Signed(16)) * Pow2(-5);
    e.omega = static_cast<double>(r.Signed(32)) * Pow2(-31) * kGpsPi;
    e.omegaDot = static_cast<double>(r.Signed(24)) * Pow2(-43) * kGpsPi;
    e.tgd = static_cast<double>(r.Signed(8)) * Pow2(-31);
    e.health = static_cast<int>(r.Unsigned(6));
    e.l2pDataFlag = static_cast<int>(r.Unsigned(1));
    e.fitInterval = static_cast<int>(r.Unsigned(1));
    // The 16-bit times could reach 65535 * 16 = 1048560 s, so anything from the length of a week,
    // 604800 s, upwards is refused. A satellite number of 0 is refused too.
    if (r.Overrun() || e.prn == 0 || e.toe >= 604800.0 || e.toc >= 604800.0) {
        return std::nullopt;
    }
    return e;
}

// The orbit and clock terms are sign-magnitude fields here, unlike the two's complement of the GPS
// message, so Signed would misread the negative ones.
std::optional<GlonassEphemeris> ReadGlonassEphemeris(std::span<const unsigned char> body) {
    BitReader r(body);
    if (r.Unsigned(12) != 1020) {
        return std::nullopt;
    }
    GlonassEphemeris e;
    e.slot = static_cast<int>(r.Unsigned(6));
    e.channel = static_cast<int>(r.Unsigned(5)) - 7;
    e.almanacHealth = static_cast<int>(r.Unsigned(1));
    e.almanacHealthAvailable = static_cast<int>(r.Unsigned(1));
    e.p1 = static_cast<int>(r.Unsigned(2));
    const int hours = static_cast<int>(r.Unsigned(5));
    const int minutes = static_cast<int>(r.Unsigned(6));
    const int halfMinutes = static_cast<int>(r.Unsigned(1));
    // 13 hours, 45 minutes and one half minute give 46800 + 2700 + 30 = 49530 s.
    e.tk = hours * 3600 + minutes * 60 + halfMinutes * 30;
    e.bnMsb = static_cast<int>(r.Unsigned(1));
    e.p2 = static_cast<int>(r.Unsigned(1));
    e.tb = static_cast<int>(r.Unsigned(7)) * 900;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // The fields are in kilometre units; the factor 1000 turns them into metres. Velocity,
        // position and acceleration of one axis come together before the next axis.
        e.velocity[axis] = static_cast<double>(r.SignMagnitude(24)) * Pow2(-20) * 1000.0;
        e.position[axis] = static_cast<double>(r.SignMagnitude(27)) * Pow2(-11) * 1000.0;
        e.acceleration[axis] = static_cast<double>(r.SignMagnitude(5)) * Pow2(-30) * 1000.0;
    }
    e.p3 = static_cast<int>(r.Unsigned(1));
    e.gammaN = static_cast<double>(r.SignMagnitude(11)) * Pow2(-40);
    e.p = static_cast<int>(r.Unsigned(2));
    e.ln3 = static_cast<int>(r.Unsigned(1));
    e.tauN = static_cast<double>(r.SignMagnitude(22)) * Pow2(-30);
    e.deltaTauN = static_cast<double>(r.SignMagnitude(5)) * Pow2(-30);
    e.en = static_cast<int>(r.Unsigned(5));
    e.p4 = static_cast<int>(r.Unsigned(1));
    e.ft = static_cast<int>(r.Unsigned(4));
    e.nt = static_cast<int>(r.Unsigned(11));
    e.m = static_cast<int>(r.Unsigned(2));
    e.additionalAvailable = static_cast<int>(r.Unsigned(1));
    e.na = static_cast<int>(r.Unsigned(11));
    e.tauC = static_cast<double>(r.SignMagnitude(32)) * Pow2(-31);
    e.n4 = static_cast<int>(r.Unsigned(5));
    e.tauGps = static_cast<double>(r.SignMagnitude(22)) * Pow2(-30);
    e.ln5 = static_cast<int>(r.Unsigned(1));
    r.Skip(7);
    // Hours and minutes are checked in their own right, because a sum such as 0 hours and 63
    // minutes would look like an ordinary time. The seven-bit field behind tb could reach 127 *
    // 900 s, past the end of a day, so 96 steps or more are refused.
    if (r.Overrun() || e.slot == 0 || e.channel > 13 || hours > 23 || minutes > 59 ||
        e.tb >= 86400) {
        return std::nullopt;
    }
    return e;
}

// Reads both station messages with one path, as 1006 is 1005 with a height at the end. Flags sit
// between the three coordinates, so the coordinates cannot be read in a loop of equal steps.
std::optional<StationPosition> ReadStationPosition(std::span<const unsigned char> body) {
    BitReader r(body);
    const auto number = r.Unsigned(12);
    if (number != 1005 && number != 1006) {
        return std::nullopt;
    }
    StationPosition p;
    p.station = static_cast<int>(r.Unsigned(12));
    p.itrfYear = static_cast<int>(r.Unsigned(6));
    p.gps = r.Unsigned(1) != 0;
    p.glonass = r.Unsigned(1) != 0;
    p.galileo = r.Unsigned(1) != 0;
    p.referenceStation = r.Unsigned(1) != 0;
    p.ecef[0] = static_cast<double>(r.Signed(38)) * 0.0001;
    p.singleOscillator = r.Unsigned(1) != 0;
    r.Skip(1);
    p.ecef[1] = static_cast<double>(r.Signed(38)) * 0.0001;
    p.quarterCycle = static_cast<int>(r.Unsigned(2));
    p.ecef[2] = static_cast<double>(r.Signed(38)) * 0.0001;
    // For 1005 the height stays unset, which is also what makes WriteStationPosition choose 1005
    // again.
    if (number == 1006) {
        p.antennaHeight = static_cast<double>(r.Unsigned(16)) * 0.0001;
    }
    if (r.Overrun()) {
        return std::nullopt;
    }
    return p;
}

namespace {

// Counts into a writer's tally; no tally given, nothing counted.
void Tally(MsmLeftOut* leftOut, std::uint64_t MsmLeftOut::*field) {
    if (leftOut != nullptr) {
        ++(leftOut->*field);
    }
}

// A value given for a field that goes out as "not available": counted.
std::int64_t FitOrCount(std::optional<double> value, double unit, int bits, MsmLeftOut* leftOut,
                        std::uint64_t MsmLeftOut::*field) {
    // FitSigned never yields the lowest code for a real value, so finding it while a value was
    // given means that the value did not fit.
    const std::int64_t fitted = FitOrInvalid(value, unit, bits);
    if (value && fitted == Invalid(bits)) {
        Tally(leftOut, field);
    }
    return fitted;
}

// The MSM signal of a satellite, nullptr when it has none of that identifier.
const SignalValues* SignalOf(const SatelliteValues& satellite, System system, int id) {
    // If two signals share a code the first one is used. The id comes from the signal mask and is
    // never 0, so signals without an MSM identifier cannot match.
    for (const SignalValues& signal : satellite.signals) {
        if (MsmSignalId(system, signal.code) == id) {
            return &signal;
        }
    }
    return nullptr;
}

}  // namespace

// Picks the rough range all signals of a satellite are sent relative to. Pseudoranges are tried
// first and phase ranges only when none of them is usable; a range outside the field is passed
// over for the next one.
std::optional<double> MsmRoughRangeMs(const SatelliteValues& satellite, System system) {
    for (const bool pseudorange : {true, false}) {
        for (const SignalValues& signal : satellite.signals) {
            const std::optional<double>& range =
                pseudorange ? signal.pseudorange : signal.phaseRange;
            if (MsmSignalId(system, signal.code) == 0 || !range) {
                continue;
            }
            // Rounding to 1/1024 ms happens before the split into whole and fraction. 70.9999 ms
            // becomes 71 and 0, where splitting first would give a fraction of 1024, too large for
            // 10 bits.
            const double rounded = std::round(*range / kLightMillisecond * 1024.0) / 1024.0;
            // The whole part must stay below 255, the code for "not available".
            if (rounded >= 0.0 && rounded < 255.0) {
                return rounded;
            }
        }
    }
    return std::nullopt;
}

// The largest distance between a phase range and the rough range that the fine field can carry,
// one unit short of 2^-8 ms of light travel for each supported kind. A kind without a layout gives
// 0.
double MsmFinePhaseLimit(int kind) {
    const std::optional<MsmLayout> layout = LayoutOf(kind);
    if (!layout) {
        return 0.0;
    }
    return (std::ldexp(1.0, layout->finePhaseBits - 1) - 1.0) * Pow2(layout->finePhaseScale) *
           kLightMillisecond;
}

// Writes the mirror image of what ReadMsm takes. The kind must be 4 to 7 and the system GPS or
// GLONASS. Each satellite number may occur once, because the mask has a single bit for it, and
// satellites times distinct signals must not exceed 64, or ReadMsm refuses the message.
std::vector<unsigned char> WriteMsm(const ObservationMessage& message, int kind,
                                    MsmLeftOut* leftOut) {
    const std::optional<MsmLayout> layout = LayoutOf(kind);
    const int first = message.system == System::kGlonass ? 1081 : 1071;
    BitWriter w;
    w.Put(static_cast<std::uint64_t>(first + kind - 1), 12);
    w.Put(static_cast<std::uint64_t>(message.station), 12);
    if (message.system == System::kGlonass) {
        // A day outside 0 to 6, such as the -1 from ReadMsm, is sent as 7 for unknown.
        w.Put(message.glonassDay >= 0 && message.glonassDay < 7
                  ? static_cast<std::uint64_t>(message.glonassDay)
                  : 7U,
              3);
        w.Put(message.epochMs, 27);
    } else {
        w.Put(message.epochMs, 30);
    }
    w.Put(message.moreFollow ? 1U : 0U, 1);
    w.Put(0, 3 + 7 + 2 + 2 + 1 + 3);

    std::uint64_t satelliteMask = 0;
    std::uint32_t signalMask = 0;
    std::vector<const SatelliteValues*> satellites;
    for (const SatelliteValues& satellite : message.satellites) {
        // A number without a mask bit cannot be sent; it is counted and dropped here, before it
        // can affect the columns.
        if (satellite.number < 1 || satellite.number > 64) {
            Tally(leftOut, &MsmLeftOut::satellites);
            continue;
        }
        satelliteMask |= std::uint64_t{1} << (64 - satellite.number);
        satellites.push_back(&satellite);
        for (const SignalValues& signal : satellite.signals) {
            const int id = MsmSignalId(message.system, signal.code);
            if (id != 0) {
                // The mask is the union over all satellites: one satellite with a signal opens a
                // column for all of them, and the cell mask then shows who has it.
                signalMask |= std::uint32_t{1} << (32 - id);
            }
        }
    }
    // The mask names satellites in ascending order only, so the columns must follow that order
    // whatever the order of the input. Pointers are sorted to leave the message itself untouched.
    std::sort(
        satellites.begin(), satellites.end(),
        [](const SatelliteValues* a, const SatelliteValues* b) { return a->number < b->number; });
    std::vector<int> signalIds;
    for (int id = 1; id <= 32; ++id) {
        if ((signalMask >> (32 - id) & 1U) != 0) {
            signalIds.push_back(id);
        }
    }
    w.Put(satelliteMask, 64);
    w.Put(signalMask, 32);

    // The cells in transmission order, each with its satellite's rough values.
    std::vector<const SignalValues*> cells;
    // Leads from a cell back to its satellite, whose rough range and rate the fine values are
    // measured against.
    std::vector<std::size_t> cellSatellite;
    for (std::size_t s = 0; s < satellites.size(); ++s) {
        for (const int id : signalIds) {
            const SignalValues* found = SignalOf(*satellites[s], message.system, id);
            w.Put(found != nullptr ? 1U : 0U, 1);
            if (found != nullptr) {
                cells.push_back(found);
                cellSatellite.push_back(s);
            }
        }
    }

    std::vector<std::optional<double>> roughMs(satellites.size());
    std::vector<std::optional<double>> roughRate(satellites.size());
    for (std::size_t s = 0; s < satellites.size(); ++s) {
        roughMs[s] = MsmRoughRangeMs(*satellites[s], message.system);
        for (const SignalValues& signal : satellites[s]->signals) {
            if (MsmSignalId(message.system, signal.code) == 0) {
                continue;
            }
            // The first signal with a usable rate sets the rough rate, in whole units. The bound
            // of 8191 keeps the rounded value clear of -8192, the missing code.
            if (!roughRate[s] && signal.rangeRate && std::abs(*signal.rangeRate) < 8191.0) {
                roughRate[s] = std::round(*signal.rangeRate);
            }
        }
    }
    for (std::size_t s = 0; s < satellites.size(); ++s) {
        w.Put(roughMs[s] ? static_cast<std::uint64_t>(std::floor(*roughMs[s])) : 255U, 8);
    }
    if (layout->extendedInfo) {
        for (const SatelliteValues* satellite : satellites) {
            const bool glonassChannel =
                message.system == System::kGlonass && satellite->channel.has_value();
            w.Put(glonassChannel ? static_cast<std::uint64_t>(*satellite->channel + 7) : 0U, 4);
        }
    }
    for (std::size_t s = 0; s < satellites.size(); ++s) {
        const double fraction = roughMs[s] ? *roughMs[s] - std::floor(*roughMs[s]) : 0.0;
        // The rough range is already a multiple of 1/1024, so this gives 0 to 1023 and fits.
        // 70.2998046875 gives 307.
        w.Put(static_cast<std::uint64_t>(std::round(fraction * 1024.0)), 10);
    }
    if (layout->extendedInfo) {
        for (const auto& rate : roughRate) {
            w.PutSigned(rate ? static_cast<std::int64_t>(*rate) : Invalid(14), 14);
        }
    }

    const double pseudorangeUnit = Pow2(layout->finePseudorangeScale) * kLightMillisecond;
    const double phaseUnit = Pow2(layout->finePhaseScale) * kLightMillisecond;
    // A range given without the satellite's rough range cannot be sent: nullopt, counted by
    // FitOrCount as a value that does not fit.
    auto residual = [&](std::optional<double> value, std::size_t cell) -> std::optional<double> {
        const std::optional<double>& rough = roughMs[cellSatellite[cell]];
        if (!value) {
            return std::nullopt;
        }
        // Infinity, unlike nullopt, still counts as a given value: FitSigned refuses it and
        // FitOrCount then tallies it.
        return rough ? *value - *rough * kLightMillisecond
                     : std::numeric_limits<double>::infinity();
    };
    for (std::size_t c = 0; c < cells.size(); ++c) {
        w.PutSigned(FitOrCount(residual(cells[c]->pseudorange, c), pseudorangeUnit,
                               layout->finePseudorangeBits, leftOut, &MsmLeftOut::pseudoranges),
                    layout->finePseudorangeBits);
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
        w.PutSigned(FitOrCount(residual(cells[c]->phaseRange, c), phaseUnit, layout->finePhaseBits,
                               leftOut, &MsmLeftOut::phases),
                    layout->finePhaseBits);
    }
    for (const SignalValues* cell : cells) {
        // The choice of scale must match the one ReadMsm makes from the same lockBits.
        w.Put(static_cast<std::uint64_t>(layout->lockBits == 4
                                             ? MsmLockIndicator(cell->lockMs)
                                             : MsmExtendedLockIndicator(cell->lockMs)),
              layout->lockBits);
    }
    for (const SignalValues* cell : cells) {
        w.Put(cell->halfCycle ? 1U : 0U, 1);
    }
    // 0 stands for "not available": a value that rounds to it or beyond the field is left out.
    const double cnrLimit = std::ldexp(1.0, layout->cnrBits) - 1.0;
    for (const SignalValues* cell : cells) {
        double units = cell->cnr ? std::round(*cell->cnr / layout->cnrUnit) : 0.0;
        // Written as a negated range so that NaN, which fails both comparisons, is also counted
        // and sent as 0. With a unit of 1/16, a ratio of 45.3 becomes 725 and reads back as
        // 45.3125.
        if (cell->cnr && !(units >= 1.0 && units <= cnrLimit)) {
            Tally(leftOut, &MsmLeftOut::cnrs);
            units = 0.0;
        }
        w.Put(static_cast<std::uint64_t>(units), layout->cnrBits);
    }
    if (layout->fineRate) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::optional<double>& rough = roughRate[cellSatellite[c]];
            std::optional<double> fine;
            if (cells[c]->rangeRate) {
                fine =
                    rough ? *cells[c]->rangeRate - *rough : std::numeric_limits<double>::infinity();
            }
            w.PutSigned(FitOrCount(fine, 0.0001, 15, leftOut, &MsmLeftOut::rangeRates), 15);
        }
    } else {
        // Kinds 4 and 6 have no rate fields, so the rates that are lost are counted separately
        // from those that did not fit.
        for (const SignalValues* cell : cells) {
            if (cell->rangeRate) {
                Tally(leftOut, &MsmLeftOut::rangeRatesNotCarried);
            }
        }
    }
    return w.Bytes();
}

namespace {

// A message writer that checks every value against its field: Fits() stays true while each
// value put fits, and the body is given only then.
class CheckedWriter {
public:
    // After a failed check zeros are written, which also avoids casting a negative value; the bits
    // no longer matter because Body() gives nothing.
    void Unsigned(std::int64_t value, int bits) {
        Check(value >= 0 && value < (std::int64_t{1} << bits));
        w_.Put(fits_ ? static_cast<std::uint64_t>(value) : 0U, bits);
    }
    void Flag(bool value) { w_.Put(value ? 1U : 0U, 1); }
    // A two's-complement field of `value` in units of `unit`.
    void Scaled(double value, double unit, int bits) {
        const std::optional<std::int64_t> units = Units(value, unit, bits, true);
        w_.PutSigned(units.value_or(0), bits);
    }
    // An angle in radians, in units of `unit`: any turn fits, sent within -pi to pi (the
    // field's two's complement spans one turn).
    void Angle(double value, double unit, int bits) {
        const double limit = std::ldexp(1.0, bits - 1);
        double units = std::round(std::remainder(value, 2.0 * kGpsPi) / unit);
        // With a unit of pi / 2^31 and 32 bits, an angle of pi rounds to 2^31, one above the
        // largest code. Subtracting a whole turn sends it as -2^31, the same direction.
        if (units >= limit) {
            units -= 2.0 * limit;
        }
        Scaled(units * unit, unit, bits);
    }
    void ScaledUnsigned(double value, double unit, int bits) {
        // Asking Units for one more bit gives an upper bound of 2^bits, so 16 bits take up to
        // 65535. Units accepts negatives, which the next check turns down.
        const std::optional<std::int64_t> units = Units(value, unit, bits + 1, false);
        Check(!units || *units >= 0);
        w_.Put(units && *units >= 0 ? static_cast<std::uint64_t>(*units) : 0U, bits);
    }
    // A sign-magnitude field of `value` in units of `unit`.
    void Magnitude(double value, double unit, int bits) {
        // Sign and magnitude have no code for -2^(bits-1), so 5 bits take -15 to 15.
        const std::optional<std::int64_t> units = Units(value, unit, bits, false);
        w_.PutSignMagnitude(units.value_or(0), bits);
    }
    void Zeros(int bits) { w_.Put(0, bits); }
    std::vector<unsigned char> Body() const {
        return fits_ ? w_.Bytes() : std::vector<unsigned char>{};
    }

private:
    void Check(bool fits) { fits_ = fits_ && fits; }
    // `value / unit` rounded, when it fits `bits` signed bits (two's complement takes one more
    // negative value).
    std::optional<std::int64_t> Units(double value, double unit, int bits, bool twosComplement) {
        const double units = std::round(value / unit);
        const double limit = std::ldexp(1.0, bits - 1);
        // The range is tested on the double, before the cast, because converting an unfit double
        // to an integer is undefined. NaN and infinity fail here as well.
        const bool fits = std::isfinite(units) && units < limit &&
                          (twosComplement ? units >= -limit : units > -limit);
        Check(fits);
        return fits ? std::optional<std::int64_t>(static_cast<std::int64_t>(units)) : std::nullopt;
    }

    BitWriter w_;
    bool fits_ = true;
};

}  // namespace

// Only field widths are checked. Keeping prn above 0 and toe and toc within the week, as
// ReadGpsEphemeris demands, is up to the caller.
std::vector<unsigned char> WriteGpsEphemeris(const GpsEphemeris& e) {
    CheckedWriter w;
    w.Unsigned(1019, 12);
    w.Unsigned(e.prn, 6);
    w.Unsigned(e.week10, 10);
    w.Unsigned(e.uraIndex, 4);
    w.Unsigned(e.codeOnL2, 2);
    w.Scaled(e.idot, Pow2(-43) * kGpsPi, 14);
    w.Unsigned(e.iode, 8);
    w.ScaledUnsigned(e.toc, 16.0, 16);
    w.Scaled(e.af2, Pow2(-55), 8);
    w.Scaled(e.af1, Pow2(-43), 16);
    w.Scaled(e.af0, Pow2(-31), 22);
    w.Unsigned(e.iodc, 10);
    w.Scaled(e.crs, Pow2(-5), 16);
    w.Scaled(e.deltaN, Pow2(-43) * kGpsPi, 16);
    // The angles go through Angle, so any number of turns is accepted; the rates use Scaled, since
    // wrapping a rate would change its meaning.
    w.Angle(e.m0, Pow2(-31) * kGpsPi, 32);
    w.Scaled(e.cuc, Pow2(-29), 16);
    w.ScaledUnsigned(e.eccentricity, Pow2(-33), 32);
    w.Scaled(e.cus, Pow2(-29), 16);
    w.ScaledUnsigned(e.sqrtA, Pow2(-19), 32);
    w.ScaledUnsigned(e.toe, 16.0, 16);
    w.Scaled(e.cic, Pow2(-29), 16);
    w.Angle(e.omega0, Pow2(-31) * kGpsPi, 32);
    w.Scaled(e.cis, Pow2(-29), 16);
    w.Angle(e.i0, Pow2(-31) * kGpsPi, 32);
    w.Scaled(e.crc, Pow2(-5), 16);
    w.Angle(e.omega, Pow2(-31) * kGpsPi, 32);
    w.Scaled(e.omegaDot, Pow2(-43) * kGpsPi, 24);
    w.Scaled(e.tgd, Pow2(-31), 8);
    w.Unsigned(e.health, 6);
    w.Unsigned(e.l2pDataFlag, 1);
    w.Unsigned(e.fitInterval, 1);
    return w.Body();
}

std::vector<unsigned char> WriteGlonassEphemeris(const GlonassEphemeris& e) {
    CheckedWriter w;
    w.Unsigned(1020, 12);
    w.Unsigned(e.slot, 6);
    w.Unsigned(e.channel + 7, 5);  // channels -7 to 6 as 0 to 13
    w.Unsigned(e.almanacHealth, 1);
    w.Unsigned(e.almanacHealthAvailable, 1);
    w.Unsigned(e.p1, 2);
    // Splits the seconds of the day back into hours, minutes and half minutes: 49530 gives 13, 45
    // and 1. Seconds beyond a multiple of 30 are dropped.
    w.Unsigned(e.tk / 3600, 5);
    w.Unsigned(e.tk % 3600 / 60, 6);
    w.Unsigned(e.tk % 60 / 30, 1);
    w.Unsigned(e.bnMsb, 1);
    w.Unsigned(e.p2, 1);
    w.Unsigned(e.tb / 900, 7);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // Metres go back to kilometres before scaling, the reverse of ReadGlonassEphemeris. A
        // position beyond about 32768 km does not fit and empties the whole body.
        w.Magnitude(e.velocity[axis] / 1000.0, Pow2(-20), 24);
        w.Magnitude(e.position[axis] / 1000.0, Pow2(-11), 27);
        w.Magnitude(e.acceleration[axis] / 1000.0, Pow2(-30), 5);
    }
    w.Unsigned(e.p3, 1);
    w.Magnitude(e.gammaN, Pow2(-40), 11);
    w.Unsigned(e.p, 2);
    w.Unsigned(e.ln3, 1);
    w.Magnitude(e.tauN, Pow2(-30), 22);
    w.Magnitude(e.deltaTauN, Pow2(-30), 5);
    w.Unsigned(e.en, 5);
    w.Unsigned(e.p4, 1);
    w.Unsigned(e.ft, 4);
    w.Unsigned(e.nt, 11);
    w.Unsigned(e.m, 2);
    w.Unsigned(e.additionalAvailable, 1);
    w.Unsigned(e.na, 11);
    w.Magnitude(e.tauC, Pow2(-31), 32);
    w.Unsigned(e.n4, 5);
    w.Magnitude(e.tauGps, Pow2(-30), 22);
    w.Unsigned(e.ln5, 1);
    w.Zeros(7);
    return w.Body();
}

std::vector<unsigned char> WriteStationPosition(const StationPosition& p) {
    CheckedWriter w;
    // The presence of a height chooses the number, and the same test below adds the field; the two
    // must agree or the length would not suit the number.
    w.Unsigned(p.antennaHeight ? 1006 : 1005, 12);
    w.Unsigned(p.station, 12);
    w.Unsigned(p.itrfYear, 6);
    w.Flag(p.gps);
    w.Flag(p.glonass);
    w.Flag(p.galileo);
    w.Flag(p.referenceStation);
    // 38 bits in steps of 0.1 mm reach about 13743895 m either side of zero.
    w.Scaled(p.ecef[0], 0.0001, 38);
    w.Flag(p.singleOscillator);
    w.Zeros(1);
    w.Scaled(p.ecef[1], 0.0001, 38);
    w.Unsigned(p.quarterCycle, 2);
    w.Scaled(p.ecef[2], 0.0001, 38);
    if (p.antennaHeight) {
        // The height field ends at 6.5535 m. A larger or negative height gives an empty body; it
        // does not fall back to 1005.
        w.ScaledUnsigned(*p.antennaHeight, 0.0001, 16);
    }
    return w.Body();
}

// Adds three header bytes and three checksum bytes around the body. The length field has 10 bits,
// so the body may have at most 1023 bytes. An empty body still gives a six-byte frame, so callers
// must catch a writer's empty result beforehand.
std::vector<unsigned char> Frame(std::span<const unsigned char> body) {
    std::vector<unsigned char> frame;
    frame.reserve(body.size() + 6);
    frame.push_back(0xD3);
    frame.push_back(static_cast<unsigned char>((body.size() >> 8) & 0x03U));
    frame.push_back(static_cast<unsigned char>(body.size() & 0xFFU));
    frame.insert(frame.end(), body.begin(), body.end());
    // Computed while the frame holds just the header and body, then appended highest byte first.
    const std::uint32_t crc = Crc24q(frame);
    frame.push_back(static_cast<unsigned char>(crc >> 16));
    frame.push_back(static_cast<unsigned char>(crc >> 8));
    frame.push_back(static_cast<unsigned char>(crc));
    return frame;
}

}  // namespace gn::rtcm::detail
