/*
 * Turns a GREIS message stream into observation, ephemeris and position blocks for the sink.
 * Framed messages go to Handle, which sends each one to a handler; ephemerides go out at once,
 * while the per-satellite arrays, date and position collect in the open epoch. A receiver time
 * message opens an epoch, and the next one, an epoch end message or Finish closes it. Closing it
 * dates the epoch, converts the time to GPS time and writes the blocks. The arrays are ordered by
 * the last satellite index message, so that message and the receiver time must come before the
 * values they govern.
 */
#include "GnDecoder/decoders/javad/JavadDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "GnDecoder/gnss/Calendar.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/gnss/EpochAssembler.h"
#include "GnDecoder/gnss/Satellites.h"
#include "GnDecoder/gnss/SignalTable.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "GnDecoder/status/PositionBlock.h"
#include "GnDecoder/status/PositionVelBlock.h"
#include "GreisFramer.h"

namespace gn::javad {

namespace {

// Metres per second; turns ranges, which are kept in seconds, into metres.
constexpr double kSpeedOfLight = 299792458.0;
constexpr double kPi = 3.1415926535898;  // the value GPS orbits are computed with
// A missing value is NaN, so a sum or product with a missing part comes out missing too. Test for
// it with std::isnan, since NaN compares unequal even to itself.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// The signal letters of the observation messages: C/A, P1, P2, L2C, L5, L1C.
constexpr int kLetters = 6;
// C/A is the reference that the relative ranges, phases and Dopplers are counted from, so its
// position in the arrays is needed by name.
constexpr int kCa = 0;

// Gives the column of a signal letter in the epoch arrays, or -1. C/A goes by either case, but L1C
// by the lower-case l alone: were 'L' accepted, "EL" would be read as a signal strength and not as
// the elevations.
int LetterIndex(char c) {
    switch (c) {
        case 'c':
        case 'C':
            return 0;
        case '1':
            return 1;
        case '2':
            return 2;
        case '3':
            return 3;
        case '5':
            return 4;
        case 'l':
            return 5;
        default:
            return -1;
    }
}

// The RINEX signal of each letter, per carried system.
constexpr std::array<std::string_view, kLetters> kGpsSignals{"1C", "1W", "2W", "2X", "5X", "1X"};
// Same column order as the GPS table. The empty last entry says GLONASS has no such signal here,
// and GatherSignals passes over it.
constexpr std::array<std::string_view, kLetters> kGlonassSignals{"1C", "1P", "2P", "2C", "3X", ""};

// Little-endian fields.
std::uint32_t U4(const unsigned char* p) {
    // Built byte by byte, so the fields may start at odd offsets and the host's byte order plays
    // no part. The casts come before the shifts because a byte shifted left by 24 as an int could
    // run into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U2(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::int32_t I4(const unsigned char* p) {
    return static_cast<std::int32_t>(U4(p));
}
std::int16_t I2(const unsigned char* p) {
    return static_cast<std::int16_t>(U2(p));
}
int I1(const unsigned char* p) {
    // Two's complement by hand: 127 stays 127, 128 becomes -128 and 255 becomes -1.
    return p[0] < 128 ? p[0] : p[0] - 256;
}
float F4(const unsigned char* p) {
    return std::bit_cast<float>(U4(p));
}
double F8(const unsigned char* p) {
    const std::uint64_t bits =
        static_cast<std::uint64_t>(U4(p)) | (static_cast<std::uint64_t>(U4(p + 4)) << 32);
    // The eight bytes are the IEEE 754 pattern itself, so they are reinterpreted and not
    // converted. The result may be NaN or infinite, which callers have to check.
    return std::bit_cast<double>(bits);
}

// What an observation message carries, by its id.
enum class Quantity {
    kRangeFull,      // [R*] f8 s
    kRangeShort,     // [r*] i4 1e-11 s from the system's offset
    kRangeRelative,  // [*R] f4 s from the C/A range
    kRangeRelShort,  // [*r] i2 1e-11 s + 2e-7 s from the C/A range
    kPhaseFull,      // [P*] f8 cycles
    kPhaseRelative,  // [*p] i4 2^-40 s from the C/A range
    kDopplerFull,    // [D*] i4 1e-4 Hz
    kDopplerRel,     // [*d] i2 1e-4 Hz added to the C/A Doppler, the sum scaled to the band
    kSnrFull,        // [E*] u1 dB-Hz
    kSnrQuarter,     // [*E] u1 0.25 dB-Hz
};

// How to read one observation array: the quantity selects the decoding and the array, the letter
// the column, and the size is the step from one satellite to the next in the body.
struct ObservationId {
    Quantity quantity;
    int letter;
    int size;  // bytes per satellite
};

// Splits a two-character id into quantity and signal. Absolute quantities put the signal second,
// as in "R1" or "DC"; relative and quarter-step ones put it first, as in "1R" or "5d". Gives
// nullopt for ids that are no observation, and Handle then tries them by name.
std::optional<ObservationId> ObservationOf(char a, char b) {
    const int second = LetterIndex(b);
    if (second >= 0) {
        switch (a) {
            case 'R':
                return ObservationId{Quantity::kRangeFull, second, 8};
            case 'r':
                return ObservationId{Quantity::kRangeShort, second, 4};
            case 'P':
                return ObservationId{Quantity::kPhaseFull, second, 8};
            case 'D':
                return ObservationId{Quantity::kDopplerFull, second, 4};
            case 'E':
                return ObservationId{Quantity::kSnrFull, second, 1};
            default:
                break;
        }
    }
    // Reached also when the second character is a signal letter but the first names no quantity,
    // as in "TC": T is no signal letter either, so that id falls through to the lock times.
    const int first = LetterIndex(a);
    if (first < 0) {
        return std::nullopt;
    }
    // These two exist for C/A as well: its phase may be given relative to its own range. They
    // therefore come before the C/A exclusion below.
    switch (b) {
        case 'p':
            return ObservationId{Quantity::kPhaseRelative, first, 4};
        case 'E':
            return ObservationId{Quantity::kSnrQuarter, first, 1};
        default:
            break;
    }
    if (first == kCa) {
        return std::nullopt;  // no C/A value is relative to itself
    }
    switch (b) {
        case 'R':
            return ObservationId{Quantity::kRangeRelative, first, 4};
        case 'r':
            return ObservationId{Quantity::kRangeRelShort, first, 2};
        case 'd':
            return ObservationId{Quantity::kDopplerRel, first, 2};
        default:
            return std::nullopt;
    }
}

// The satellite of a satellite index.
struct SatelliteOfIndex {
    System system = System::kOther;
    int number = 0;   // PRN
    int channel = 0;  // GLONASS frequency channel
};

// Maps the receiver's one-byte satellite index to system and number, for example 5 to GPS 5 and 71
// to Galileo 1. Values in the gaps between the ranges come back as kOther with number 0.
SatelliteOfIndex SatelliteOfUsi(int usi) {
    if (usi >= 1 && usi <= 37) {
        return {System::kGps, usi, 0};
    }
    if (usi >= 38 && usi <= 70) {
        // GLONASS indices name a frequency channel and not a slot: 38 is channel -7, 45 is 0 and
        // 46 is 1. The slot comes from [NN], so the number stays 0.
        return {System::kGlonass, 0, usi - 45};
    }
    if (usi >= 71 && usi <= 119) {
        return {System::kGalileo, usi - 70, 0};
    }
    if (usi >= 120 && usi <= 142) {
        return {System::kSbas, usi, 0};
    }
    if (usi >= 193 && usi <= 197) {
        return {System::kQzss, usi - 192, 0};
    }
    if (usi >= 211 && usi <= 240) {
        return {System::kBeidou, usi - 210, 0};
    }
    if (usi >= 241 && usi <= 247) {
        return {System::kIrnss, usi - 240, 0};
    }
    return {};
}

// The time scales of [RD].
enum TimeBase { kGpsTime = 0, kUtcUsno = 1, kGlonassTime = 2, kUtcSu = 3 };

// Takes a full receiver time, day included, to GPS time. The day must be added first: GLONASS time
// runs three hours ahead of UTC, so 01:00 there still belongs to the previous UTC day.
double GpsOfReceiverTime(double seconds, int base) {
    switch (base) {
        case kUtcUsno:
        case kUtcSu:
            return GpsOfUtc(seconds);
        case kGlonassTime:
            return GpsOfGlonass(seconds);
        default:
            return seconds;
    }
}

// Per-satellite arrays of one epoch, one value per letter and satellite (NaN: none).
struct EpochArrays {
    std::size_t satellites = 0;
    std::vector<double> rangeFull, rangeShort, rangeRelative, phaseFull, phaseRelative, dopplerFull,
        dopplerRelative, snr;
    std::vector<int> lockTime;  // -1: none
    std::vector<double> elevation, azimuth;

    // Called when the satellite indices change. Whatever was gathered is dropped, since it was
    // laid out in the old order.
    void Resize(std::size_t count) {
        satellites = count;
        for (std::vector<double>* values : Values()) {
            values->assign(count * kLetters, kNone);
        }
        lockTime.assign(count, -1);
        elevation.assign(count, kNone);
        azimuth.assign(count, kNone);
    }
    // Empties the arrays for the next epoch but keeps their size, because the satellite indices
    // stay in force until a different [SI] arrives.
    void Clear() {
        for (std::vector<double>* values : Values()) {
            std::fill(values->begin(), values->end(), kNone);
        }
        std::fill(lockTime.begin(), lockTime.end(), -1);
        std::fill(elevation.begin(), elevation.end(), kNone);
        std::fill(azimuth.begin(), azimuth.end(), kNone);
    }
    // Both relative range forms share one array, as ObservationValue brings them to seconds from
    // the C/A range. The two signal strength forms likewise share snr. If both forms arrive in an
    // epoch, the later one stands.
    std::vector<double>& Of(Quantity quantity) {
        switch (quantity) {
            case Quantity::kRangeFull:
                return rangeFull;
            case Quantity::kRangeShort:
                return rangeShort;
            case Quantity::kRangeRelative:
            case Quantity::kRangeRelShort:
                return rangeRelative;
            case Quantity::kPhaseFull:
                return phaseFull;
            case Quantity::kPhaseRelative:
                return phaseRelative;
            case Quantity::kDopplerFull:
                return dopplerFull;
            case Quantity::kDopplerRel:
                return dopplerRelative;
            default:
                return snr;
        }
    }

private:
    // Lists the arrays that Resize and Clear treat alike. A new per-signal array has to be added
    // here, or it keeps neither the right size nor a clean start.
    std::array<std::vector<double>*, 8> Values() {
        return {&rangeFull,     &rangeShort,  &rangeRelative,   &phaseFull,
                &phaseRelative, &dopplerFull, &dopplerRelative, &snr};
    }
};

// The value of one satellite index of an observation message; NaN when it says "none".
double ObservationValue(const ObservationId& id, const unsigned char* p) {
    switch (id.quantity) {
        case Quantity::kRangeFull:
        case Quantity::kPhaseFull: {
            const double value = F8(p);
            // Zero counts as missing for a full range or phase. The relative range below keeps its
            // zero, which there means equal to the C/A range.
            return std::isfinite(value) && value != 0.0 ? value : kNone;
        }
        case Quantity::kRangeRelative: {
            const double value = F4(p);
            return std::isfinite(value) ? value : kNone;
        }
        case Quantity::kRangeShort: {
            const std::int32_t value = I4(p);
            return value == std::numeric_limits<std::int32_t>::max() ? kNone : value * 1e-11;
        }
        case Quantity::kRangeRelShort: {
            const std::int16_t value = I2(p);
            // The sentinel is tested on the raw integer, before scaling. A raw 0 gives 2e-7 s,
            // about 60 m more than the C/A range, and a raw -20000 gives exactly the C/A range.
            return value == std::numeric_limits<std::int16_t>::max() ? kNone : value * 1e-11 + 2e-7;
        }
        case Quantity::kPhaseRelative: {
            const std::int32_t value = I4(p);
            return value == std::numeric_limits<std::int32_t>::max() ? kNone
                                                                     : std::ldexp(value, -40);
        }
        case Quantity::kDopplerFull: {
            const std::int32_t value = I4(p);
            return value == std::numeric_limits<std::int32_t>::max() ? kNone : value * 1e-4;
        }
        case Quantity::kDopplerRel: {
            const std::int16_t value = I2(p);
            return value == std::numeric_limits<std::int16_t>::max() ? kNone : value * 1e-4;
        }
        case Quantity::kSnrFull:
            return p[0] == 255 ? kNone : p[0];
        case Quantity::kSnrQuarter:
            return p[0] == 255 ? kNone : p[0] * 0.25;
    }
    return kNone;
}

// The offset the short pseudoranges [r*] count from, per system (s).
double ShortRangeOffset(System system) {
    switch (system) {
        case System::kSbas:
        case System::kQzss:
            return 0.125;
        case System::kGalileo:
            return 0.085;
        case System::kBeidou:
            return 0.105;
        default:
            return 0.075;
    }
}

// Guards the handlers that fill whole records from floating-point fields: one NaN or infinity
// rejects the message.
bool AllFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The largest two-byte value. A counter that has stopped here no longer grows with time, so
// LossOfLock must not take the standstill for a slip.
constexpr int kSaturatedLockTime = 65535;
// The reason of what could not be dated, shared by every decoder: it asks the user for --time.
constexpr const char* kUndated = "no time reference";
// A satellite index is one byte: a receiver tracks no more satellites than that.
constexpr std::size_t kMaxSatelliteIndices = 255;

// What the lock time of a satellite was when last seen.
struct LockSeen {
    int lockTime = -1;
    double time = 0.0;
};

// One signal of a satellite kept for the epoch.
struct SignalValues {
    ObsType type = kObsUnset;
    int rank = -1;
    double code = kNone;
    double phase = kNone;
    double doppler = kNone;
    double snr = kNone;
};

// A satellite of the epoch: its id, channel, index in the arrays, loss of lock and signals.
struct KeptSatellite {
    int id = 0;
    int channel = 0;
    std::size_t index = 0;
    int lli = 0;
    std::array<SignalValues, kLetters> signals;
    int count = 0;
};

}  // namespace

// Holds the state that outlives a message. The satellite indices, slots, time scale, lock history
// and last ephemerides carry over from epoch to epoch; the arrays, date, GPS time and position are
// emptied by CloseEpoch.
struct GNDECODER_HIDDEN JavadDecoder::Impl {
    Impl(Sink sinkIn, const DecoderOptions& optionsIn)
        : sink(std::move(sinkIn)), options(optionsIn), assembler(table) {}

    void Handle(const detail::Message& message);
    void HandleObservation(const ObservationId& id, std::span<const unsigned char> body);
    void HandleSatelliteIndex(std::span<const unsigned char> body);
    void HandleGlonassSlots(std::span<const unsigned char> body);
    void HandleReceiverTime(std::span<const unsigned char> body);
    void HandleReceiverDate(std::span<const unsigned char> body);
    void HandleGpsTime(std::span<const unsigned char> body);
    void HandleLockTime(std::span<const unsigned char> body);
    void HandleAngles(std::span<const unsigned char> body, bool elevation);
    void HandlePosition(std::span<const unsigned char> body, bool withVelocity);
    void HandleGpsEphemeris(std::span<const unsigned char> body);
    void HandleGlonassEphemeris(std::span<const unsigned char> body);
    bool ArrayFits(std::span<const unsigned char> body, std::size_t size);

    void CloseEpoch();
    std::optional<double> EpochReceiverTime(double secondsOfDay) const;
    // The satellite id of index `i` (0, counted, when the epoch cannot carry it).
    int IdOfIndex(std::size_t i, std::size_t& glonassSeen);
    // The values of signal `letter` of index `i`, the relative ones resolved.
    SignalValues ValuesOf(std::size_t i, const SatelliteOfIndex& satellite, std::size_t letter,
                          std::string_view code);
    // The signals of index `i`, one per band; false when it has none.
    bool GatherSignals(std::size_t i, KeptSatellite& entry);
    // The loss-of-lock bits of index `i` at `time`, from its lock time.
    int LossOfLock(std::size_t i, int id, double time);
    void EmitEpoch(double time);
    void WriteEpoch(std::span<const KeptSatellite> satellites, double time);
    void WriteSignal(RawObsBlock& block, int s, const SignalValues& values, int lli) const;
    void EmitPosition(double time);
    WeekContext Context() const;

    void Damaged(const char* reason) { DecoderCounts::Add(common.damaged, reason, 1); }
    void Skipped(const char* reason) { DecoderCounts::Add(common.skipped, reason, 1); }
    void Decoded(const char* block) { DecoderCounts::Add(common.decoded, block, 1); }

    Sink sink;
    DecoderOptions options;
    const SignalTable& table = SignalTable::Builtin();
    // Must stay declared after table: members are initialised in order of declaration, and the
    // constructor passes table to it.
    EpochAssembler assembler;
    detail::Framer framer;
    DecoderCounts common;
    Counts stats;

    // The satellite indices [SI] and the GLONASS slots [NN], as last received.
    std::vector<unsigned char> usi;
    std::vector<unsigned char> glonassSlots;

    // The epoch being gathered.
    bool epochOpen = false;
    double timeOfDay = 0.0;  // s, receiver time scale
    EpochArrays arrays;
    std::optional<double> dateOfEpoch;     // [RD]: start of its day, receiver time scale
    std::optional<double> gpsTimeOfEpoch;  // [GT]
    struct Position {
        double xyz[3];
        double velocity[3];
        bool withVelocity;
    };
    std::optional<Position> position;

    // Placing times of day.
    int timeBase = kGpsTime;
    std::optional<double> lastReceiverTime;  // receiver scale, of the last dated epoch
    std::optional<double> lastEpochTime;     // GPS, of the last epoch handed on
    // Indexed by satellite id, not by position in [SI], so the history survives a change of the
    // satellite order.
    std::array<LockSeen, 65> locks{};
    // The ephemeris last handed on per GPS PRN (IODE, IODC, toe, week) and GLONASS slot (N4,
    // day, tb): receivers repeat them, and the same one again is counted, not handed on.
    std::array<std::optional<std::tuple<int, int, double, int>>, kGpsMaxPrn + 1> lastGps{};
    std::array<std::optional<std::tuple<int, unsigned, double>>, kGlonassMaxSlot + 1> lastGlonass{};
};

// Sorts one framed message. Each is handled fully before the next, and the order of arrival
// matters, since a time or epoch end message closes what came before it.
void JavadDecoder::Impl::Handle(const detail::Message& message) {
    const char a = message.id[0];
    const char b = message.id[1];
    const std::span<const unsigned char> body = message.body;
    if (message.text) {
        Skipped("text message");
        return;
    }
    // Observation ids are tried first because they are formed from letters and not listed by name.
    // An id such as "EL", "TC" or "CN" fits no observation pattern and goes on to the names below.
    if (const std::optional<ObservationId> id = ObservationOf(a, b)) {
        HandleObservation(*id, body);
        return;
    }
    const std::string_view name(message.id, 2);
    if (name == "~~") {
        HandleReceiverTime(body);
    } else if (name == "::") {
        if (body.size() < 4) {
            Damaged("length mismatch");
            return;
        }
        // Ends the epoch without opening another. Arrays that follow are skipped until the next
        // [~~].
        CloseEpoch();
    } else if (name == "RD") {
        HandleReceiverDate(body);
    } else if (name == "GT") {
        HandleGpsTime(body);
    } else if (name == "SI") {
        HandleSatelliteIndex(body);
    } else if (name == "NN") {
        HandleGlonassSlots(body);
    } else if (name == "TC") {
        HandleLockTime(body);
    } else if (name == "EL") {
        HandleAngles(body, true);
    } else if (name == "AZ") {
        HandleAngles(body, false);
    } else if (name == "PO") {
        HandlePosition(body, false);
    } else if (name == "PV") {
        HandlePosition(body, true);
    } else if (name == "GE") {
        HandleGpsEphemeris(body);
    } else if (name == "NE") {
        HandleGlonassEphemeris(body);
    } else if (name == "EN" || name == "WE" || name == "QE" || name == "CN" || name == "IE") {
        Skipped("other system");
    } else {
        Skipped("unknown message");
    }
}

// Checks shared by the handlers of per-satellite arrays. The body must hold exactly one value per
// satellite index: with 12 indices and 4-byte values, 48 bytes. Passing it also means the epoch
// arrays have the size of usi, as HandleSatelliteIndex sets both together.
bool JavadDecoder::Impl::ArrayFits(std::span<const unsigned char> body, std::size_t size) {
    if (usi.empty()) {
        Skipped("no satellite index");
        return false;
    }
    if (body.size() != usi.size() * size) {
        Damaged("length mismatch");
        return false;
    }
    if (!epochOpen) {
        Skipped("no receiver time");
        return false;
    }
    return true;
}

// Stores the values as they come and resolves nothing. A relative range or Doppler may precede its
// C/A value, and ValuesOf combines them once the epoch closes.
void JavadDecoder::Impl::HandleObservation(const ObservationId& id,
                                           std::span<const unsigned char> body) {
    if (!ArrayFits(body, static_cast<std::size_t>(id.size))) {
        return;
    }
    std::vector<double>& values = arrays.Of(id.quantity);
    const std::size_t size = static_cast<std::size_t>(id.size);
    for (std::size_t i = 0; i < usi.size(); ++i) {
        values[i * kLetters + static_cast<std::size_t>(id.letter)] =
            ObservationValue(id, body.data() + i * size);
    }
}

void JavadDecoder::Impl::HandleSatelliteIndex(std::span<const unsigned char> body) {
    if (body.empty()) {
        Damaged("length mismatch");
        return;
    }
    if (body.size() > kMaxSatelliteIndices) {
        Damaged("field out of range");
        return;
    }
    // Receivers repeat the index list. An identical one must leave the arrays alone, or values
    // already gathered for this epoch would be lost.
    if (body.size() != usi.size() || !std::equal(body.begin(), body.end(), usi.begin())) {
        usi.assign(body.begin(), body.end());
        glonassSlots.clear();  // they follow the order of the indices
        // The arrays must follow usi at once: HandleObservation writes by the length of usi and
        // relies on them being as long.
        arrays.Resize(usi.size());
    }
}

// One slot per GLONASS satellite of [SI], in the same order, with the other systems left out. The
// length is not checked here; IdOfIndex reads a missing slot as 0 and counts that satellite as
// having none.
void JavadDecoder::Impl::HandleGlonassSlots(std::span<const unsigned char> body) {
    glonassSlots.assign(body.begin(), body.end());
}

void JavadDecoder::Impl::HandleReceiverTime(std::span<const unsigned char> body) {
    if (body.size() < 4) {
        Damaged("length mismatch");
        return;
    }
    const std::uint32_t ms = U4(body.data());
    if (ms >= 86400000u) {
        Damaged("field out of range");
        return;
    }
    // The new time is the start of the next epoch, so what was gathered still belongs to the old
    // timeOfDay. It has to be closed before that is overwritten.
    CloseEpoch();
    epochOpen = true;
    timeOfDay = ms / 1000.0;
}

// Gives the day and time scale of an epoch. It may follow [~~] inside the epoch, or come while
// none is open: CloseEpoch then returns before clearing, and the date waits for the next epoch.
// The time scale stays in force after the date has been dropped.
void JavadDecoder::Impl::HandleReceiverDate(std::span<const unsigned char> body) {
    if (body.size() < 5) {
        Damaged("length mismatch");
        return;
    }
    const int year = U2(body.data());
    const int month = body[2];
    const int day = body[3];
    const int base = body[4];
    const std::optional<double> start =
        month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month)
            ? GpsSecondsOfDate(year, month, day)
            : std::nullopt;
    if (!start || !HasCivilDate(*start) || base > kUtcSu) {
        Damaged("field out of range");
        return;
    }
    timeBase = base;
    dateOfEpoch = *start;
}

// Keeps the full GPS time, which EpochReceiverTime uses to find the day when [RD] and an earlier
// epoch are both missing. For example, week 2300 with 345600000 ms gives 2300 * 604800 + 345600 =
// 1391385600 s.
void JavadDecoder::Impl::HandleGpsTime(std::span<const unsigned char> body) {
    if (body.size() < 6) {
        Damaged("length mismatch");
        return;
    }
    const std::uint32_t ms = U4(body.data());
    const int week = U2(body.data() + 4);
    if (ms >= 604800000u) {
        Damaged("field out of range");
        return;
    }
    // A week below the rollover may be truncated, so it is completed from the last epoch or the
    // user's reference time. A larger one is already a full week and is kept.
    const int fullWeek = week >= kWeekRollover ? week : FullWeek(week, Context());
    const double time = fullWeek * kSecondsPerWeek + ms / 1000.0;
    if (!HasCivilDate(time)) {
        Damaged("field out of range");  // a week beyond the calendar
        return;
    }
    gpsTimeOfEpoch = time;
}

void JavadDecoder::Impl::HandleLockTime(std::span<const unsigned char> body) {
    if (!ArrayFits(body, 2)) {
        return;
    }
    for (std::size_t i = 0; i < usi.size(); ++i) {
        arrays.lockTime[i] = U2(body.data() + 2 * i);
    }
}

// Elevations are signed degrees with 127 for none. Azimuths are unsigned steps of two degrees with
// 255 for none, so a raw 90 means 180 degrees.
void JavadDecoder::Impl::HandleAngles(std::span<const unsigned char> body, bool elevation) {
    if (!ArrayFits(body, 1)) {
        return;
    }
    for (std::size_t i = 0; i < usi.size(); ++i) {
        if (elevation) {
            const int degrees = I1(body.data() + i);
            arrays.elevation[i] = degrees == 127 ? kNone : degrees;
        } else {
            const int half = body[i];
            arrays.azimuth[i] = half == 255 ? kNone : half * 2.0;
        }
    }
}

// Both forms start with three doubles and a float that is not used. [PV] then adds three velocity
// floats from byte 28 and another unused float. The solution type is the byte after these: 28 in
// [PO], 44 in [PV].
void JavadDecoder::Impl::HandlePosition(std::span<const unsigned char> body, bool withVelocity) {
    const std::size_t size = withVelocity ? 45 : 29;
    if (body.size() < size) {
        Damaged("length mismatch");
        return;
    }
    // Read at its fixed offset and not from the end of the body, so bytes after it do no harm.
    // Type 0 means there is no solution.
    const int solution = body[size - 1];
    if (solution == 0) {
        Skipped("no position");
        return;
    }
    Position value{};
    for (int k = 0; k < 3; ++k) {
        value.xyz[k] = F8(body.data() + 8 * k);
        value.velocity[k] = withVelocity ? F4(body.data() + 28 + 4 * k) : 0.0;
    }
    value.withVelocity = withVelocity;
    if (!AllFinite({value.xyz[0], value.xyz[1], value.xyz[2], value.velocity[0], value.velocity[1],
                    value.velocity[2]})) {
        Damaged("field out of range");  // a value that is no number
        return;
    }
    if (!epochOpen) {
        Skipped("no receiver time");
        return;
    }
    // Held until the epoch closes, since its time is not known before. If an epoch brings several
    // positions, the last one is handed on.
    position = value;
}

// Gathers what is known about the present time for completing truncated weeks: the last epoch
// written and, if given, the user's reference time. Either may be empty.
WeekContext JavadDecoder::Impl::Context() const {
    WeekContext context;
    context.receiverTime = lastEpochTime;
    if (options.referenceTime) {
        context.referenceTime = options.referenceTime->secondsSinceGPS();
    }
    return context;
}

// Decodes, checks and hands on a GPS ephemeris. It needs no open epoch, but it does need some idea
// of the date to complete the week. The record of the last ephemeris is changed only after all
// checks, so a damaged message cannot hide a good one that follows.
void JavadDecoder::Impl::HandleGpsEphemeris(std::span<const unsigned char> body) {
    if (body.size() < 122) {
        Damaged("length mismatch");
        return;
    }
    const unsigned char* p = body.data();
    const int prn = p[0];
    if (SatelliteId(System::kGps, prn) == 0) {
        Damaged("field out of range");
        return;
    }
    const WeekContext context = Context();
    // With no epoch yet, no reference time and the host clock not allowed, the rollover cycle of
    // the week cannot be told, so the message is skipped and not guessed at.
    if (!context.receiverTime && !context.referenceTime && !options.useHostClock) {
        Skipped(kUndated);
        return;
    }
    GpsEphemerisFields eph;
    eph.prn = prn;
    const double tow = U4(p + 1);
    eph.iodc = I2(p + 6);
    eph.toc = I4(p + 8);
    eph.uraIndex = I1(p + 12);
    eph.health = p[13];
    const int week = I2(p + 14);
    eph.tgd = F4(p + 16);
    eph.af2 = F4(p + 20);
    eph.af1 = F4(p + 24);
    eph.af0 = F4(p + 28);
    eph.toe = I4(p + 32);
    eph.iode = I2(p + 36);
    eph.sqrtA = F8(p + 38);
    eph.e = F8(p + 46);
    // The angles and their rates come in half circles and half circles per second, so they are
    // multiplied by pi to give radians. The harmonic corrections below are taken as they are.
    eph.m0 = F8(p + 54) * kPi;
    eph.omega0 = F8(p + 62) * kPi;
    eph.i0 = F8(p + 70) * kPi;
    eph.omega = F8(p + 78) * kPi;
    eph.deltaN = F4(p + 86) * kPi;
    eph.omegaDot = F4(p + 90) * kPi;
    eph.idot = F4(p + 94) * kPi;
    eph.crc = F4(p + 98);
    eph.crs = F4(p + 102);
    eph.cuc = F4(p + 106);
    eph.cus = F4(p + 110);
    eph.cic = F4(p + 114);
    eph.cis = F4(p + 118);
    // Checked ahead of the conversion and the sink. The integer fields need no such test, only the
    // ranges that follow.
    const bool finite = AllFinite({eph.tgd, eph.af2, eph.af1, eph.af0, eph.sqrtA, eph.e, eph.m0,
                                   eph.omega0, eph.i0, eph.omega, eph.deltaN, eph.omegaDot,
                                   eph.idot, eph.crc, eph.crs, eph.cuc, eph.cus, eph.cic, eph.cis});
    if (!finite || week < 0 || tow >= kSecondsPerWeek || eph.toe < 0 ||
        eph.toe >= kSecondsPerWeek || eph.toc < 0 || eph.toc >= kSecondsPerWeek ||
        eph.uraIndex < 0 || eph.uraIndex > 15) {
        Damaged("field out of range");
        return;
    }
    // The week is that of the transmission; toe may lie in the week after (or before) it.
    int toeWeek = week >= kWeekRollover ? week : FullWeek(week, context);
    // The two times should lie within half a week of each other. With tow 603000 and toe 0, the
    // difference is -603000, below -302400, so toe belongs to the next week. With tow 100 and toe
    // 597600, it belongs to the week before.
    if (eph.toe - tow < -kSecondsPerWeek / 2) {
        ++toeWeek;
    } else if (eph.toe - tow > kSecondsPerWeek / 2) {
        --toeWeek;
    }
    if (!HasCivilDate(toeWeek * kSecondsPerWeek + eph.toe)) {
        Damaged("field out of range");  // a week beyond the calendar
        return;
    }
    eph.week = toeWeek;
    eph.transmissionTime = tow;
    auto& last = lastGps[static_cast<std::size_t>(prn)];
    // An empty optional equals no value, so the first ephemeris of a satellite passes. Only the
    // last one is remembered: if two sets alternate, each is handed on again.
    if (last == std::tuple{eph.iode, eph.iodc, eph.toe, eph.week}) {
        Skipped("repeated ephemeris");
        return;
    }
    last = std::tuple{eph.iode, eph.iodc, eph.toe, eph.week};
    KeplerData record = ToKepler(eph);
    ++stats.gpsEphemerides;
    Decoded("RawEphBlock");
    sink(new RawEphBlock(&record));
}

// Decodes, checks and hands on a GLONASS ephemeris. Unlike the GPS one it needs no time reference,
// as its day is counted within a four-year period and is passed on in that form.
void JavadDecoder::Impl::HandleGlonassEphemeris(std::span<const unsigned char> body) {
    if (body.size() < 79) {
        Damaged("length mismatch");
        return;
    }
    const unsigned char* p = body.data();
    GlonassEphemerisFields eph;
    eph.slot = p[0];
    eph.channel = I1(p + 1);
    const int day = I2(p + 2);
    const std::int32_t tk = I4(p + 4);
    const std::int32_t tb = I4(p + 8);
    // The slot is checked here because it indexes lastGlonass further down. A four-year period has
    // 3 * 365 + 366 = 1461 days, hence the upper limit.
    if (SatelliteId(System::kGlonass, eph.slot) == 0 || !IsGlonassChannel(eph.channel) || day < 0 ||
        day > 1461 || tk < 0 || tk >= kSecondsPerDay || tb < 0 || tb >= kSecondsPerDay) {
        Damaged("field out of range");
        return;
    }
    eph.dayOfFourYears = static_cast<unsigned int>(day);
    eph.ntBroadcast = static_cast<unsigned short>(day);
    eph.tk = static_cast<unsigned int>(tk);
    eph.tb = tb;
    eph.health = p[12];
    eph.age = p[13];
    for (int k = 0; k < 3; ++k) {
        eph.position[k] = F8(p + 15 + 8 * k);
        eph.velocity[k] = F4(p + 39 + 4 * k);
        eph.acceleration[k] = F4(p + 51 + 4 * k);
    }
    eph.tauC = F8(p + 63);
    eph.tauN = F4(p + 71);
    eph.gammaN = F4(p + 75);
    if (!AllFinite({eph.position[0], eph.position[1], eph.position[2], eph.velocity[0],
                    eph.velocity[1], eph.velocity[2], eph.acceleration[0], eph.acceleration[1],
                    eph.acceleration[2], eph.tauC, eph.tauN, eph.gammaN})) {
        Damaged("field out of range");  // a value that is no number
        return;
    }
    eph.tauCNanoseconds = static_cast<int>(std::lround(eph.tauC * 1e9));
    // Shorter messages are complete without these two fields, which then keep the defaults of the
    // record. The four-year number takes part in the comparison below, so it has to be read first.
    if (body.size() >= 87) {
        eph.ft = p[83];
        eph.n4 = p[84];
    }
    auto& last = lastGlonass[static_cast<std::size_t>(eph.slot)];
    if (last == std::tuple{eph.n4, eph.dayOfFourYears, eph.tb}) {
        Skipped("repeated ephemeris");
        return;
    }
    last = std::tuple{eph.n4, eph.dayOfFourYears, eph.tb};
    ++stats.glonassEphemerides;
    Decoded("RawEphGloBlock");
    GlonassEph record = ToGlonassEph(eph);
    sink(new RawEphGloBlock(&record));
}

// Adds the day to a time of day, on the receiver's scale, from the best source at hand: the
// epoch's own date, then the last dated epoch, then [GT], then the user's reference time. Gives
// nullopt when there is none.
std::optional<double> JavadDecoder::Impl::EpochReceiverTime(double secondsOfDay) const {
    if (dateOfEpoch) {
        return *dateOfEpoch + secondsOfDay;
    }
    if (lastReceiverTime) {
        // The last epoch supplies the day across midnight: after 86399 s, a time of day of 0 s is
        // nearest to the start of the next day and not to that of the same one.
        return NearestInstant(secondsOfDay, kSecondsPerDay, *lastReceiverTime);
    }
    if (gpsTimeOfEpoch) {
        // [GT] is on the GPS scale and the time of day may not be, but the scales differ by some
        // three hours at most, and the nearest match tolerates anything under half a day.
        return NearestInstant(secondsOfDay, kSecondsPerDay, *gpsTimeOfEpoch);
    }
    if (options.referenceTime) {
        const double reference = options.referenceTime->secondsSinceGPS();
        // Takes the day of the reference time itself and not the nearest match, so the user's date
        // is the date of the epoch whatever the hour.
        return std::floor(reference / kSecondsPerDay) * kSecondsPerDay + secondsOfDay;
    }
    return std::nullopt;
}

// Dates the gathered epoch, emits it and empties the epoch state. Without an open epoch it returns
// at once, so an [::] followed by [~~], or a Finish after either, does not emit twice.
void JavadDecoder::Impl::CloseEpoch() {
    if (!epochOpen) {
        return;
    }
    epochOpen = false;
    const std::optional<double> receiverTime = EpochReceiverTime(timeOfDay);
    if (!receiverTime) {
        ++stats.undatedEpochs;
        Skipped(kUndated);
    } else {
        // Kept on the receiver's scale, as later times of day are placed on that scale. It is set
        // before the checks below, so an epoch that is not emitted still serves as the reference
        // for the next.
        lastReceiverTime = *receiverTime;
        const double time = GpsOfReceiverTime(*receiverTime, timeBase);
        if (!HasCivilDate(time)) {
            Damaged("field out of range");  // dated beyond the calendar
        } else if (lastEpochTime && time <= *lastEpochTime) {
            ++stats.repeatedEpochs;
            Skipped("time not advancing");
        } else {
            EmitEpoch(time);
            EmitPosition(time);
        }
    }
    // Runs for undated and rejected epochs too, so that none of their values leak into the next
    // one. The satellite indices and slots stay.
    dateOfEpoch.reset();
    gpsTimeOfEpoch.reset();
    position.reset();
    arrays.Clear();
}

// Writes the position held for the epoch, if there is one. It does not depend on EmitEpoch: an
// epoch without usable satellites can still give a position.
void JavadDecoder::Impl::EmitPosition(double time) {
    if (!position) {
        return;
    }
    const double week = std::floor(time / kSecondsPerWeek);
    // Two views of the same object: base reaches the fields common to both position types, and
    // block is what the sink takes.
    PositionBlockBase* base = nullptr;
    NotifyData* block = nullptr;
    if (position->withVelocity) {
        auto* solution = new PositionVelBlock();
        for (int k = 0; k < 3; ++k) {
            solution->velocity[k] = position->velocity[k];
        }
        solution->velocityValid = true;
        base = solution;
        block = solution;
        Decoded("PositionVelBlock");
    } else {
        auto* solution = new PositionBlock();
        base = solution;
        block = solution;
        Decoded("PositionBlock");
    }
    base->week = static_cast<int>(week);
    // Splits the time into week and seconds of week: 1209610.5 s is week 2 and 10.5 s.
    base->seconds = time - week * kSecondsPerWeek;
    for (int k = 0; k < 3; ++k) {
        base->position[k] = position->xyz[k];
    }
    base->positionValid = true;
    base->processingOk = true;
    ++stats.positions;
    sink(block);
}

// Gives the id for the block, or 0 for a satellite to leave out, which is counted here. EmitEpoch
// must call it for the indices in order and share one glonassSeen, since the slots are matched by
// counting GLONASS satellites.
int JavadDecoder::Impl::IdOfIndex(std::size_t i, std::size_t& glonassSeen) {
    const SatelliteOfIndex satellite = SatelliteOfUsi(usi[i]);
    if (satellite.system == System::kGlonass) {
        // Advances even when the slot turns out unknown, or the following satellites would take
        // the wrong slots. With indices 5, 46, 12, 47 and slots 3, 9, index 46 gets slot 3 and
        // index 47 gets slot 9.
        const std::size_t k = glonassSeen++;
        const int id = SatelliteId(System::kGlonass, k < glonassSlots.size() ? glonassSlots[k] : 0);
        if (id == 0) {
            ++stats.glonassWithoutSlot;
            Skipped("GLONASS slot unknown");
        }
        return id;
    }
    const int id =
        satellite.system == System::kGps ? SatelliteId(System::kGps, satellite.number) : 0;
    if (id == 0) {
        ++stats.otherSystemSatellites;
        Skipped("other system");
    }
    return id;
}

// Joins the forms a value may have arrived in, for one signal. A full value wins over a short one
// and a short one over a relative one. What cannot be resolved stays NaN, since the missing part
// carries through the sums.
SignalValues JavadDecoder::Impl::ValuesOf(std::size_t i, const SatelliteOfIndex& satellite,
                                          std::size_t letter, std::string_view code) {
    const std::size_t at = i * kLetters;
    const double offset = ShortRangeOffset(satellite.system);
    // The C/A travel time in seconds, base of the relative ranges and phases. It is NaN if C/A has
    // neither a full nor a short range.
    const double caRange = !std::isnan(arrays.rangeFull[at + kCa])
                               ? arrays.rangeFull[at + kCa]
                               : arrays.rangeShort[at + kCa] + offset;
    SignalValues values;
    double seconds = arrays.rangeFull[at + letter];
    if (std::isnan(seconds)) {
        seconds = !std::isnan(arrays.rangeShort[at + letter])
                      ? arrays.rangeShort[at + letter] + offset
                  : letter == kCa ? kNone
                                  : caRange + arrays.rangeRelative[at + letter];
    }
    // From seconds to metres: a travel time of 0.07 s is about 20985472 m.
    values.code = seconds * kSpeedOfLight;
    const std::optional<double> frequency =
        SignalTable::CarrierFrequency(satellite.system, code, satellite.channel);
    values.phase = arrays.phaseFull[at + letter];
    // A relative phase is a time too. Added to the C/A range and multiplied by the carrier
    // frequency it gives cycles: 0.07 s at 1575.42 MHz is 110279400 cycles. Without a frequency it
    // cannot be converted and is counted instead.
    if (std::isnan(values.phase) && !std::isnan(arrays.phaseRelative[at + letter])) {
        if (frequency) {
            values.phase = (caRange + arrays.phaseRelative[at + letter]) * *frequency;
        } else {
            ++stats.phasesWithoutChannel;
        }
    }
    double doppler = arrays.dopplerFull[at + letter];
    const std::optional<double> caFrequency =
        SignalTable::CarrierFrequency(satellite.system, "1C", satellite.channel);
    if (std::isnan(doppler) && letter != kCa && frequency && caFrequency) {
        // The difference is added on the C/A carrier, and the sum is then scaled to the signal's
        // own. For GPS L2 the ratio is 120/154, so a C/A Doppler of 1540 Hz with difference 0
        // gives 1200 Hz, stored as -1200 by the sign change below.
        doppler = (arrays.dopplerFull[at + kCa] + arrays.dopplerRelative[at + letter]) *
                  (*frequency / *caFrequency);
    }
    values.doppler = -doppler;  // GREIS counts it the other way round
    values.snr = arrays.snr[at + letter];
    return values;
}

// Collects the signals that have at least one value, then keeps one per band. The choice needs two
// passes, as the best rank of a band is known only after all letters have been offered.
bool JavadDecoder::Impl::GatherSignals(std::size_t i, KeptSatellite& entry) {
    const SatelliteOfIndex satellite = SatelliteOfUsi(usi[i]);
    entry.channel = satellite.channel;
    entry.index = i;
    BandChoice choice;
    for (std::size_t letter = 0; letter < kLetters; ++letter) {
        const std::string_view code =
            satellite.system == System::kGps ? kGpsSignals[letter] : kGlonassSignals[letter];
        const ObsType type = code.empty() ? kObsUnset : table.TypeOf(satellite.system, code);
        if (type == kObsUnset) {
            continue;
        }
        SignalValues values = ValuesOf(i, satellite, letter, code);
        if (std::isnan(values.code) && std::isnan(values.phase) && std::isnan(values.doppler) &&
            std::isnan(values.snr)) {
            continue;
        }
        values.type = type;
        values.rank = table.Rank(satellite.system, code);
        // The rank alone decides, not how many values the signal has.
        choice.Offer(static_cast<int>(SignalTable::BandOf(type)), values.rank);
        entry.signals[static_cast<std::size_t>(entry.count++)] = values;
    }
    // One signal per band: the one the table ranks first.
    int keptSignals = 0;
    for (int s = 0; s < entry.count; ++s) {
        const SignalValues& values = entry.signals[static_cast<std::size_t>(s)];
        if (choice.Rank(static_cast<int>(SignalTable::BandOf(values.type))) == values.rank) {
            // Compacts in place. The write position never passes the read position, so no entry is
            // overwritten before it has been looked at.
            entry.signals[static_cast<std::size_t>(keptSignals++)] = values;
        }
    }
    entry.count = keptSignals;
    return entry.count > 0;
}

// Returns 1 when tracking was interrupted since the satellite was last seen, else 0. An epoch
// without lock time leaves the history as it is, and the next comparison then spans the longer
// gap.
int JavadDecoder::Impl::LossOfLock(std::size_t i, int id, double time) {
    // The lock time fell, or grew less than the time elapsed (it counts whole seconds, hence
    // the second of slack); a saturated lock time tells nothing.
    const int lockTime = arrays.lockTime[i];
    LockSeen& seen = locks[static_cast<std::size_t>(id)];
    if (lockTime < 0) {
        return 0;
    }
    int lli = 0;
    if (seen.lockTime >= 0) {
        const double elapsed = time - seen.time;
        const bool fell = lockTime < seen.lockTime;
        // If the counter was 100 ten seconds ago, 109 is accepted, since 109 + 1 is not below 110,
        // but 105 is a slip, since 106 is. A counter that restarted and has already passed the old
        // value during a long gap is caught this way too.
        const bool stalled =
            lockTime != kSaturatedLockTime && lockTime + 1.0 < seen.lockTime + elapsed;
        if (fell || stalled) {
            lli = 1;
            ++stats.slips;
        }
    }
    seen = LockSeen{lockTime, time};
    return lli;
}

// Picks the satellites that have an id and at least one signal, up to what a block can hold. If
// none is left, no block is written and lastEpochTime stays as it was.
void JavadDecoder::Impl::EmitEpoch(double time) {
    std::array<KeptSatellite, RawObsBlock::kMaxSatellites> kept;
    int keptCount = 0;
    std::size_t glonassSeen = 0;
    for (std::size_t i = 0; i < usi.size(); ++i) {
        KeptSatellite entry;
        entry.id = IdOfIndex(i, glonassSeen);
        if (entry.id == 0 || !GatherSignals(i, entry)) {
            continue;
        }
        // Comes before the capacity check, so a satellite left out of a full block keeps an
        // up-to-date lock history for the next epoch.
        entry.lli = LossOfLock(i, entry.id, time);
        if (keptCount >= RawObsBlock::kMaxSatellites) {
            ++stats.satellitesBeyondEpoch;
            Skipped("satellites beyond the epoch's");
            continue;
        }
        kept[static_cast<std::size_t>(keptCount++)] = entry;
    }
    if (keptCount > 0) {
        WriteEpoch(std::span(kept).first(static_cast<std::size_t>(keptCount)), time);
    }
}

// Makes two passes over the satellites: the first tells the assembler which signal types occur,
// the second writes the values. WriteTypes stands between them, because the values are filed under
// the types it lists.
void JavadDecoder::Impl::WriteEpoch(std::span<const KeptSatellite> satellites, double time) {
    assembler.Clear();
    for (const KeptSatellite& satellite : satellites) {
        for (int k = 0; k < satellite.count; ++k) {
            assembler.Use(satellite.signals[static_cast<std::size_t>(k)].type);
        }
    }
    auto* block = new RawObsBlock();
    const double week = std::floor(time / kSecondsPerWeek);
    block->WeekWrite(static_cast<int>(week));
    block->SecWrite(time - week * kSecondsPerWeek);
    assembler.WriteTypes(*block);
    int s = 0;
    for (const KeptSatellite& satellite : satellites) {
        block->IdWrite(s, satellite.id);
        // The frequency id has a meaning for GLONASS only, where satellites are told apart by
        // channel; GPS satellites get 0.
        block->FreqIdWrite(s, SystemOfId(satellite.id) == System::kGlonass
                                  ? FrequencyIdOfChannel(satellite.channel)
                                  : 0);
        // Missing angles are not written, so NaN does not get into the block.
        if (!std::isnan(arrays.elevation[satellite.index])) {
            block->EleWrite(s, arrays.elevation[satellite.index]);
        }
        if (!std::isnan(arrays.azimuth[satellite.index])) {
            block->AziWrite(s, arrays.azimuth[satellite.index]);
        }
        for (int k = 0; k < satellite.count; ++k) {
            WriteSignal(*block, s, satellite.signals[static_cast<std::size_t>(k)], satellite.lli);
        }
        ++s;
    }
    block->NumSatWrite(s);
    // Set here and not in CloseEpoch, so it marks the last epoch with observations. It also
    // becomes the reference for completing GPS weeks.
    lastEpochTime = time;
    ++stats.epochs;
    Decoded("RawObsBlock");
    // The block is handed over as a raw pointer and is neither used nor deleted here afterwards.
    sink(block);
}

// Writes the values that are present. A type the assembler did not list has no place in the block,
// so its signal is left out.
void JavadDecoder::Impl::WriteSignal(RawObsBlock& block, int s, const SignalValues& values,
                                     int lli) const {
    if (!assembler.Listed(values.type)) {
        return;
    }
    if (!std::isnan(values.code)) {
        block.CodeWrite(s, values.type, values.code);
    }
    if (!std::isnan(values.phase)) {
        block.PhaseWrite(s, values.type, values.phase);
        // Loss of lock concerns the carrier phase, so the flag goes with it and is omitted when
        // there is no phase. All signals of a satellite share the one flag.
        block.LliWrite(s, values.type, lli);
    }
    if (!std::isnan(values.doppler)) {
        block.DopplerWrite(s, values.type, values.doppler);
    }
    if (!std::isnan(values.snr)) {
        block.SNRWrite(s, values.type, static_cast<float>(values.snr));
    }
}

JavadDecoder::JavadDecoder(Sink sink, const DecoderOptions& options)
    : impl_(std::make_unique<Impl>(std::move(sink), options)) {}

JavadDecoder::~JavadDecoder() = default;

// The bytes may be cut anywhere, as the framer and the open epoch keep their state between calls.
// The counts are passed along so that framing and decoding report into the same totals.
void JavadDecoder::Feed(std::span<const unsigned char> bytes) {
    impl_->framer.Feed(bytes, impl_->common,
                       [this](const detail::Message& message) { impl_->Handle(message); });
}

void JavadDecoder::Finish() {
    impl_->framer.Finish(impl_->common,
                         [this](const detail::Message& message) { impl_->Handle(message); });
    // Must follow the framer's Finish, whose last messages may still belong to the open epoch.
    // Without this call the final epoch would be lost when no [~~] or [::] comes after it.
    impl_->CloseEpoch();
}

DecoderCounts JavadDecoder::CommonCounts() const {
    return impl_->common;
}

const JavadDecoder::Counts& JavadDecoder::Stats() const {
    return impl_->stats;
}

}  // namespace gn::javad
