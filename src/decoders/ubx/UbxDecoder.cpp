/*
 * Turns a stream of UBX bytes into blocks for a sink: observations, broadcast navigation data,
 * position and velocity, and satellite tracking. Feed and Finish pass bytes to a framer, and
 * Handle sends each frame by class and id to a handler that checks length, counts and ranges
 * before using the fields. Observation messages become a list of measurements that EmitEpoch sorts
 * into one block, while subframes and strings go to the GPS and GLONASS decoders, which hand their
 * blocks back through HandOn. Solution messages gather in one pending record per time of week,
 * sent when the time changes or at Finish. The handlers share the receiver's latest time, which
 * supplies a week to messages that carry only a time of week, and the GLONASS channels learned so
 * far, so the order of messages matters.
 */
#include "GnDecoder/decoders/ubx/UbxDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "GnDecoder/gnss/Calendar.h"
#include "GnDecoder/gnss/EpochAssembler.h"
#include "GnDecoder/gnss/GlonassStrings.h"
#include "GnDecoder/gnss/GpsLnav.h"
#include "GnDecoder/gnss/Satellites.h"
#include "GnDecoder/gnss/SignalTable.h"
#include "GnDecoder/navigation/IonoRawBlock.h"
#include "GnDecoder/navigation/RawAlmBlock.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/navigation/UTCTimeBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "GnDecoder/status/PositionVelBlock.h"
#include "GnDecoder/status/SatEpochBlock.h"
#include "decoders/ubx/UbxFramer.h"

namespace gn::ubx {

namespace {

// The pieces Feed frames at a time, so that the framer holds a piece and a frame at most.
constexpr std::size_t kPiece = 65536;
constexpr int kMaxSatellites = RawObsBlock::kMaxSatellites;
// Carrier lock times stop growing at this cap (ms): a value there says nothing of a slip.
constexpr int kLockTimeCap = 64500;
// Lock times and epoch times agree within this (ms): both are stamped to the millisecond.
constexpr double kLockToleranceMs = 2.0;
// Two epoch times this close (s) are the same instant.
constexpr double kSameInstant = 1e-7;

// Message classes and ids.
constexpr int kClassNav = 0x01;
constexpr int kClassRxm = 0x02;
// An id has a meaning only within its class: 0x11 is both kNavVelEcef and kRxmSfrb, and 0x13 or
// 0x15 mean nothing under the navigation class here. Handle therefore tests the class before the
// id.
constexpr int kNavPosEcef = 0x01;
constexpr int kNavSol = 0x06;
constexpr int kNavPvt = 0x07;
constexpr int kNavVelEcef = 0x11;
constexpr int kNavSvInfo = 0x30;
constexpr int kNavSat = 0x35;
constexpr int kRxmRaw = 0x10;
constexpr int kRxmSfrb = 0x11;
constexpr int kRxmSfrbx = 0x13;
constexpr int kRxmRawx = 0x15;

// Little-endian fields of a payload; the caller has checked the length.
std::uint8_t U1(std::span<const unsigned char> p, std::size_t at) {
    return p[at];
}
int I1(std::span<const unsigned char> p, std::size_t at) {
    const int value = p[at];
    // Two's complement by hand: 0xFF is 255 and becomes -1, 0x80 becomes -128, and 0x7F stays 127.
    return value >= 128 ? value - 256 : value;
}
std::uint16_t U2(std::span<const unsigned char> p, std::size_t at) {
    // Shifts bind tighter than the bitwise or, so the second byte is the high one: 0x34 0x12 reads
    // as 0x1234.
    return static_cast<std::uint16_t>(p[at] | p[at + 1] << 8);
}
std::int16_t I2(std::span<const unsigned char> p, std::size_t at) {
    return static_cast<std::int16_t>(U2(p, at));
}
std::uint32_t U4(std::span<const unsigned char> p, std::size_t at) {
    // Each byte is widened to unsigned before its shift. A plain byte would be promoted to signed
    // int, and one of 0x80 or more shifted by 24 would reach the sign bit.
    return static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
           static_cast<std::uint32_t>(p[at + 2]) << 16 |
           static_cast<std::uint32_t>(p[at + 3]) << 24;
}
std::int32_t I4(std::span<const unsigned char> p, std::size_t at) {
    return static_cast<std::int32_t>(U4(p, at));
}
float R4(std::span<const unsigned char> p, std::size_t at) {
    // The bits are assembled as an integer and then copied into the float, which keeps the result
    // independent of the host's byte order and avoids reading one type through a pointer to
    // another.
    const std::uint32_t bits = U4(p, at);
    float value = 0.0F;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
double R8(std::span<const unsigned char> p, std::size_t at) {
    // The low word comes first in the payload, the high word four bytes later. The widening to 64
    // bits must come before the shift by 32, which a 32-bit value does not allow.
    const std::uint64_t bits =
        static_cast<std::uint64_t>(U4(p, at)) | static_cast<std::uint64_t>(U4(p, at + 4)) << 32;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The system of a UBX gnssId (4 is IMES).
System SystemOfGnssId(int gnssId) {
    // The position in the array is the gnssId, so the order of the entries must not change: 0 is
    // GPS, 2 Galileo, 6 GLONASS. A number outside 0 to 7 gives kOther rather than an index past
    // the end.
    constexpr std::array<System, 8> kSystems = {System::kGps,     System::kSbas,  System::kGalileo,
                                                System::kBeidou,  System::kOther, System::kQzss,
                                                System::kGlonass, System::kIrnss};
    return gnssId >= 0 && gnssId < 8 ? kSystems[static_cast<std::size_t>(gnssId)] : System::kOther;
}

// The UBX signal identifiers of GPS and GLONASS and their RINEX signals.
struct UbxSignal {
    System system;
    int sigId;
    std::string_view signal;
};
// The same sigId means different signals in different systems (0 is in the table for both GPS and
// GLONASS), so a lookup must match the system and the number together. A pair missing here makes
// HandleRawx skip the measurement.
constexpr UbxSignal kSignals[] = {
    {System::kGps, 0, "1C"},      // L1 C/A
    {System::kGps, 3, "2L"},      // L2 CL
    {System::kGps, 4, "2S"},      // L2 CM
    {System::kGps, 6, "5I"},      // L5 I
    {System::kGps, 7, "5Q"},      // L5 Q
    {System::kGlonass, 0, "1C"},  // L1 OF
    {System::kGlonass, 2, "2C"},  // L2 OF
};

// The RINEX signal of a UBX sigId; empty for one the blocks do not carry.
std::string_view SignalOfSigId(System system, int sigId) {
    for (const UbxSignal& entry : kSignals) {
        if (entry.system == system && entry.sigId == sigId) {
            return entry.signal;
        }
    }
    return {};
}

// ECEF of WGS 84 latitude and longitude (rad) and height above the ellipsoid (m).
std::array<double, 3> EcefOfGeodetic(double latitude, double longitude, double height) {
    constexpr double kA = 6378137.0;
    constexpr double kF = 1.0 / 298.257223563;
    // The first eccentricity squared, from the flattening: f(2 - f), about 0.00669438.
    constexpr double kE2 = kF * (2.0 - kF);
    const double sinLat = std::sin(latitude);
    // The radius of curvature in the prime vertical. It equals the semi-major axis at the equator
    // and grows to about 6399594 m at the poles.
    const double n = kA / std::sqrt(1.0 - kE2 * sinLat * sinLat);
    // The factor 1 - e2 applies to the z axis only, as the ellipsoid is flattened there. At height
    // 0, latitude 0 and longitude 0 give (6378137, 0, 0), and the pole gives z of about 6356752 m.
    return {(n + height) * std::cos(latitude) * std::cos(longitude),
            (n + height) * std::cos(latitude) * std::sin(longitude),
            (n * (1.0 - kE2) + height) * sinLat};
}

// ECEF of a north, east, down vector at latitude and longitude (rad).
std::array<double, 3> EcefOfNed(double latitude, double longitude,
                                const std::array<double, 3>& ned) {
    const double sinLat = std::sin(latitude);
    const double cosLat = std::cos(latitude);
    const double sinLon = std::sin(longitude);
    const double cosLon = std::cos(longitude);
    const double north = ned[0];
    const double east = ned[1];
    // The input counts down as positive, the rotation below works with up, hence the sign change.
    const double up = -ned[2];
    // The columns are the local north, east and up unit vectors in ECEF. At latitude 0 and
    // longitude 0, north maps to +z, east to +y and up to +x, a quick check after any change of
    // signs.
    return {-sinLat * cosLon * north - sinLon * east + cosLat * cosLon * up,
            -sinLat * sinLon * north + cosLon * east + cosLat * sinLon * up,
            cosLat * north + sinLat * up};
}

// One measurement of a message, in the blocks' units.
struct Measurement {
    System system = System::kGps;
    int number = 0;  // PRN or slot
    std::string_view signal;
    std::optional<int> channel;  // GLONASS frequency channel
    // An empty optional means that the message gave no usable value. EmitEpoch then leaves that
    // field of the block unwritten, so absence is not confused with a measured zero.
    std::optional<double> code;
    std::optional<double> phase;
    std::optional<double> doppler;
    std::optional<double> snr;
    // Loss of lock indicator in the RINEX manner: bit 0 for a possible cycle slip, bit 1 for an
    // unresolved half cycle.
    int lli = 0;
};

// What a signal's previous epoch said of its carrier lock.
struct LockState {
    // GPS seconds of the epoch in which the signal was last read. LliOfLock compares the growth of
    // the lock time with the time passed since then.
    double time = 0.0;
    int lockMs = 0;
    bool halfSubtracted = false;
};

// The receiver's solution of one time of week, gathered from the navigation messages.
struct PendingSolution {
    std::uint32_t iTow = 0;
    double fraction = 0.0;    // seconds beyond the millisecond of iTOW (NAV-SOL's fTOW)
    std::optional<int> week;  // from NAV-SOL, or NAV-PVT's date
    std::optional<std::array<double, 3>> position;
    bool positionFromEcef = false;  // an ECEF message gave it (exact), not NAV-PVT's geodetic
    std::optional<std::array<double, 3>> velocity;
    bool velocityFromEcef = false;
    // Set once a message of this time of week reports a good fix. Later messages are combined with
    // it by or, so they cannot clear it.
    bool fixOk = false;
    // The last NAV-PVT or NAV-SOL of the time of week decides this value. EmitTracking copies it
    // into the satellite block of the same time.
    double pdop = 0.0;
};

}  // namespace

// Holds the whole state of a decoder and the handlers that work on it. The callbacks given to the
// two navigation decoders capture `this`, so an Impl must stay at one address for its whole life;
// UbxDecoder keeps it behind a unique_ptr for that.
struct GNDECODER_HIDDEN UbxDecoder::Impl {
    Impl(Sink s, const DecoderOptions& o)
        : sink(std::move(s)),
          options(o),
          lnav([this](NotifyData* block) { HandOn(block, block->RegistryName()); }),
          glonass([this](NotifyData* block) { HandOn(block, block->RegistryName()); }) {
        if (options.referenceTime) {
            reference = options.referenceTime->secondsSinceGPS();
        }
    }

    void Handle(const detail::UbxFrame& frame);
    void HandOn(NotifyData* block, const std::string& name);
    // Skipped counts input that was read properly but has no use here, such as another system or
    // an unknown week. Damaged counts input whose lengths, counts or values cannot be right. Keep
    // the two apart when adding a check.
    void Skip(const std::string& reason) { DecoderCounts::Add(counts.skipped, reason, 1); }
    void Damage(const std::string& reason) { DecoderCounts::Add(counts.damaged, reason, 1); }
    // Whether an epoch at `time` comes after `last`; counts and drops it when not.
    bool Advances(std::optional<double>& last, double time);
    // Asking for the context has a side effect: when there is no time to work from, it counts the
    // message as undated and skipped. Call it once per message.
    std::optional<WeekContext> NavigationContext();
    std::optional<int> ChannelOf(int slot) const;
    void NoteChannel(int slot, int channel);

    void HandleRawx(std::span<const unsigned char> p);
    void HandleRaw(std::span<const unsigned char> p);
    void HandleSfrbx(std::span<const unsigned char> p);
    void HandleSfrb(std::span<const unsigned char> p);
    void HandleGpsSubframe(int prn, std::span<const std::uint32_t, 10> words, WordForm form);
    void HandleGlonassString(int slot, int channel, std::span<const unsigned char> p);
    void HandlePvt(std::span<const unsigned char> p);
    void HandleSol(std::span<const unsigned char> p);
    void HandlePosEcef(std::span<const unsigned char> p);
    void HandleVelEcef(std::span<const unsigned char> p);
    void HandleSat(std::span<const unsigned char> p);
    void HandleSvInfo(std::span<const unsigned char> p);

    int LliOfLock(std::uint32_t key, double time, int lockMs, bool halfSubtracted);
    // Hands on the epoch of `measurements`, at `seconds` of `week` as the message gave them.
    void EmitEpoch(int week, double seconds);
    // The reference points into `solution` and stays good only until the next EmitSolution resets
    // it. A call may itself send out the pending solution of another time of week.
    PendingSolution& SolutionOf(std::uint32_t iTow);
    void EmitSolution();
    std::optional<int> WeekOf(std::uint32_t iTow) const;
    void EmitTracking(std::uint32_t iTow, SatEpochBlock* block);

    Sink sink;
    DecoderOptions options;
    detail::UbxFramer framer;
    GpsLnavDecoder lnav;
    GlonassStringDecoder glonass;
    EpochAssembler assembler{SignalTable::Builtin()};
    DecoderCounts counts;  // decoded, skipped and damaged beyond the framing
    UbxStats stats;
    std::optional<double> reference;     // GPS seconds of the options' reference time
    std::optional<double> receiverTime;  // the receiver's latest full time, GPS seconds
    // Observations, solutions and tracking each keep their own last time, as the three kinds of
    // message share the same instants and would otherwise shut each other out.
    std::optional<double> lastEpoch;
    std::optional<double> lastSolution;
    std::optional<double> lastTracking;
    std::array<int, kGlonassMaxSlot + 1> glonassChannels{};  // channel + 100, 0 when unknown
    // Entries are not removed, so a signal that comes back after a gap is compared with its state
    // before the gap and flagged if its lock time has not grown by the length of the gap.
    std::unordered_map<std::uint32_t, LockState> locks;      // by signal key
    std::vector<Measurement> measurements;                   // of the message being read
    std::optional<PendingSolution> solution;
};

UbxDecoder::UbxDecoder(Sink sink, const DecoderOptions& options)
    : impl_(std::make_unique<Impl>(std::move(sink), options)) {}

// Defined here, where Impl is a complete type; the unique_ptr needs that to destroy it.
UbxDecoder::~UbxDecoder() = default;

void UbxDecoder::Feed(std::span<const unsigned char> bytes) {
    // A call with 150000 bytes is pushed as pieces of 65536, 65536 and 18928. The frames completed
    // by one piece are drained before the next is pushed, which keeps the framer's buffer small
    // however large the input is.
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        impl_->framer.Push(bytes.subspan(at, std::min(kPiece, bytes.size() - at)));
        while (const auto frame = impl_->framer.Next()) {
            impl_->Handle(*frame);
        }
    }
}

// The order matters. The framer is ended first because the frames it still gives up may add to the
// pending solution or to the GLONASS strings. After that the last solution is sent, since no later
// time of week will come to push it out.
void UbxDecoder::Finish() {
    impl_->framer.Finish();
    while (const auto frame = impl_->framer.Next()) {
        impl_->Handle(*frame);
    }
    impl_->EmitSolution();
    impl_->glonass.Finish();
}

DecoderCounts UbxDecoder::CommonCounts() const {
    const detail::UbxFramerCounts& framing = impl_->framer.Counts();
    // Works on a copy: the framer's and the navigation decoders' own counts are added to it afresh
    // at each call, so asking twice does not count them twice.
    DecoderCounts common = impl_->counts;
    common.frames = framing.frames;
    common.garbageBytes = framing.garbageBytes;
    DecoderCounts::Add(common.skipped, "NMEA sentence", framing.nmeaSentences);
    DecoderCounts::Add(common.skipped, "comment line", framing.commentLines);
    DecoderCounts::Add(common.damaged, "bad checksum", framing.badChecksums);
    DecoderCounts::Add(common.damaged, "length beyond the data", framing.lengthsBeyondData);
    DecoderCounts::Add(common.damaged, "cut frame", framing.cutFrames);
    // The satellites' broadcasts that failed their own checks: skipped, the stream is whole.
    const GpsLnavStats& lnav = impl_->lnav.Stats();
    DecoderCounts::Add(common.skipped, "GPS subframe with a parity error", lnav.parityErrors);
    DecoderCounts::Add(common.skipped, "GPS subframe malformed", lnav.malformed);
    const GlonassStringStats& strings = impl_->glonass.Stats();
    DecoderCounts::Add(common.skipped, "GLONASS string with a Hamming error",
                       strings.hammingErrors);
    DecoderCounts::Add(common.skipped, "GLONASS string malformed", strings.malformed);
    return common;
}

const UbxStats& UbxDecoder::Stats() const {
    return impl_->stats;
}

void UbxDecoder::Impl::HandOn(NotifyData* block, const std::string& name) {
    // Counted before the sink is called, and the block is not touched after it: from then on the
    // pointer is the sink's business.
    DecoderCounts::Add(counts.decoded, name, 1);
    sink(block);
}

// The first time is accepted as it is, and a later one must exceed the last by more than
// kSameInstant. A repeated or backward time leaves `last` as it was, so one late message does not
// move the limit back.
bool UbxDecoder::Impl::Advances(std::optional<double>& last, double time) {
    if (last && time <= *last + kSameInstant) {
        ++stats.staleEpochs;
        Skip("time not advancing");
        return false;
    }
    last = time;
    return true;
}

std::optional<int> UbxDecoder::Impl::ChannelOf(int slot) const {
    // The range test comes first because it guards the array index on the next line.
    if (slot < 1 || slot > kGlonassMaxSlot ||
        glonassChannels[static_cast<std::size_t>(slot)] == 0) {
        return std::nullopt;
    }
    return glonassChannels[static_cast<std::size_t>(slot)] - 100;
}

void UbxDecoder::Impl::NoteChannel(int slot, int channel) {
    if (slot >= 1 && slot <= kGlonassMaxSlot && IsGlonassChannel(channel)) {
        // Stored with 100 added so that 0 can mean unknown: channel -7 is kept as 93, channel 0 as
        // 100 and channel 6 as 106. ChannelOf takes the 100 off again.
        glonassChannels[static_cast<std::size_t>(slot)] = channel + 100;
    }
}

// Sends a frame to the handler for its class and id. Handled messages return from within the
// switch, so the line at the end is reached only by a class or id without a handler, which is
// counted as skipped.
void UbxDecoder::Impl::Handle(const detail::UbxFrame& frame) {
    const std::span<const unsigned char> p = frame.payload;
    if (frame.messageClass == kClassRxm) {
        switch (frame.id) {
            case kRxmRawx:
                HandleRawx(p);
                return;
            case kRxmRaw:
                HandleRaw(p);
                return;
            case kRxmSfrbx:
                HandleSfrbx(p);
                return;
            case kRxmSfrb:
                HandleSfrb(p);
                return;
            default:
                break;
        }
    } else if (frame.messageClass == kClassNav) {
        switch (frame.id) {
            case kNavPvt:
                HandlePvt(p);
                return;
            case kNavSol:
                HandleSol(p);
                return;
            case kNavPosEcef:
                HandlePosEcef(p);
                return;
            case kNavVelEcef:
                HandleVelEcef(p);
                return;
            case kNavSat:
                HandleSat(p);
                return;
            case kNavSvInfo:
                HandleSvInfo(p);
                return;
            default:
                break;
        }
    }
    Skip("unknown message");
}

// --- Observations -----------------------------------------------------------------------

int UbxDecoder::Impl::LliOfLock(std::uint32_t key, double time, int lockMs, bool halfSubtracted) {
    // A signal seen for the first time has nothing to be compared with and gets no slip flag.
    int lli = 0;
    const auto found = locks.find(key);
    if (found != locks.end()) {
        const LockState& before = found->second;
        // Tracked without a break since the signal's previous epoch, the lock time has grown by
        // the time between them, or reached its cap.
        const double elapsedMs = (time - before.time) * 1000.0;
        // With 5000 ms of lock before and 1 s passed, 6000 ms is expected: 5998 is still accepted,
        // 5997 sets the flag. From 64000 ms the expectation would be 65000, which the cap cuts to
        // 64500, so a receiver holding at its cap is not reported as slipping.
        const double expected = std::min(before.lockMs + elapsedMs, double{kLockTimeCap});
        if (lockMs < before.lockMs || lockMs + kLockToleranceMs < expected) {
            lli |= 1;
        }
        // The half cycle subtracted, or no longer, moves the phase by half a cycle.
        if (halfSubtracted != before.halfSubtracted) {
            lli |= 1;
        }
    }
    // Stored whether or not a slip was found, so the next epoch is judged against this one and a
    // single break is flagged once.
    locks[key] = LockState{time, lockMs, halfSubtracted};
    return lli;
}

// Reads one epoch of multi-signal measurements. The header is checked first, then the time is
// fixed and must advance, and only then are the measurements read, so a rejected epoch leaves the
// lock states untouched. A single bad or unsupported measurement is dropped without losing the
// rest of the epoch.
void UbxDecoder::Impl::HandleRawx(std::span<const unsigned char> p) {
    constexpr std::size_t kHeader = 16;
    constexpr std::size_t kPerMeasurement = 32;
    if (p.size() < kHeader) {
        Damage("message too short");
        return;
    }
    const double rcvTow = R8(p, 0);
    const int week = U2(p, 8);
    const std::size_t count = U1(p, 11);
    // After this test the fixed offsets in the loop cannot run past the payload. Three
    // measurements, for example, need 16 + 3 * 32 = 112 bytes; further bytes are ignored.
    if (kHeader + count * kPerMeasurement > p.size()) {
        Damage("count beyond the payload");
        return;
    }
    if (!std::isfinite(rcvTow) || rcvTow < 0.0 || rcvTow >= kSecondsPerWeek) {
        Damage("field out of range");
        return;
    }
    if (week == 0) {
        // The receiver did not know the week: never an epoch, a reference date cannot date it.
        ++stats.undatedMessages;
        Skip("unknown time");
        return;
    }
    // Seconds since the GPS epoch on one continuous scale: week 2000 and 100 s give 1209600100.
    // Lock times and the advance test depend on this running on across the end of a week.
    const double time = week * kSecondsPerWeek + rcvTow;
    if (!HasCivilDate(time)) {
        Damage("field out of range");  // a week beyond the calendar
        return;
    }
    // Set before the advance test, so even an epoch dropped as stale updates the time from which
    // other messages take their week.
    receiverTime = time;
    if (!Advances(lastEpoch, time)) {
        return;
    }
    measurements.clear();
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = kHeader + k * kPerMeasurement;
        const System system = SystemOfGnssId(U1(p, at + 20));
        if (!IsCarried(system)) {
            ++stats.otherSystemSignals;
            Skip("other system");
            continue;
        }
        const int sigId = U1(p, at + 22);
        const std::string_view signal = SignalOfSigId(system, sigId);
        if (signal.empty()) {
            Skip("signal without a type");
            continue;
        }
        Measurement m;
        m.system = system;
        m.number = U1(p, at + 21);
        m.signal = signal;
        if (SatelliteId(system, m.number) == 0) {
            Skip("satellite without an identifier");  // a GLONASS slot unknown (255)
            continue;
        }
        if (system == System::kGlonass) {
            const int freqId = U1(p, at + 23);
            // The field is the frequency channel plus 7, so 0 to 13 stand for channels -7 to 6.
            // Other values teach nothing and leave the remembered channel alone.
            if (freqId <= 13) {
                NoteChannel(m.number, freqId - 7);
            }
            // Read back from the table rather than from this field, so a channel learned from an
            // earlier message still serves when this one does not give it.
            m.channel = ChannelOf(m.number);
        }
        const int trkStat = U1(p, at + 30);
        const bool prValid = (trkStat & 0x01) != 0;
        const bool cpValid = (trkStat & 0x02) != 0;
        // Code and phase are tested only when their flags say they are valid, but Doppler in every
        // case, because it is stored without a flag. The test comes before LliOfLock so that a
        // damaged measurement does not alter the lock state.
        if ((prValid && !std::isfinite(R8(p, at))) || (cpValid && !std::isfinite(R8(p, at + 8))) ||
            !std::isfinite(R4(p, at + 16))) {
            Damage("field out of range");  // a value that is no number
            continue;
        }
        const bool halfValid = (trkStat & 0x04) != 0;
        const bool halfSubtracted = (trkStat & 0x08) != 0;
        // System, satellite and signal each get their own byte range, so L1 and L2 of one
        // satellite are followed separately. GPS satellite 5 with sigId 3 has the key 0x000503,
        // GLONASS slot 5 with sigId 2 has 0x060502.
        const std::uint32_t key = static_cast<std::uint32_t>(U1(p, at + 20)) << 16 |
                                  static_cast<std::uint32_t>(m.number) << 8 |
                                  static_cast<std::uint32_t>(sigId);
        // Called even when the phase is not valid, so the lock history has no hole for an epoch
        // that gave only a code.
        m.lli = LliOfLock(key, time, U2(p, at + 24), halfSubtracted);
        if (!halfValid) {
            // The half cycle is not yet resolved, so the phase may be off by half a wavelength.
            // This is a state of the measurement and not a slip, hence its own bit.
            m.lli |= 2;
        }
        if (prValid) {
            m.code = R8(p, at);
        }
        if (cpValid) {
            // GLONASS satellites transmit on frequencies set by their channel, so the cycles have
            // no known wavelength without it. Only the phase is dropped; code, Doppler and signal
            // strength are kept.
            if (system == System::kGlonass && !m.channel) {
                ++stats.phasesWithoutChannel;
                Skip("GLONASS phase without a channel");
            } else {
                m.phase = R8(p, at + 8);
            }
        }
        m.doppler = R4(p, at + 16);
        m.snr = U1(p, at + 26);
        measurements.push_back(m);
    }
    ++stats.rawxEpochs;
    // Reached also when no measurement was kept: the epoch is then handed on with zero satellites.
    EmitEpoch(week, rcvTow);
}

// The older observation message, with GPS L1 C/A only and a time in whole milliseconds. It shares
// `lastEpoch` with HandleRawx, so when a receiver sends both for one instant, the first to arrive
// wins and the other is dropped as not advancing.
void UbxDecoder::Impl::HandleRaw(std::span<const unsigned char> p) {
    constexpr std::size_t kHeader = 8;
    constexpr std::size_t kPerSatellite = 24;
    if (p.size() < kHeader) {
        Damage("message too short");
        return;
    }
    const std::int32_t iTow = I4(p, 0);
    const int week = I2(p, 4);
    const std::size_t count = U1(p, 6);
    if (kHeader + count * kPerSatellite > p.size()) {
        Damage("count beyond the payload");
        return;
    }
    // A week has 7 * 86400 * 1000 = 604800000 ms, so the largest valid time of week is one less.
    // Time and week are signed in this message, hence the tests for negative values.
    if (iTow < 0 || iTow >= 604800000 || week < 0) {
        Damage("field out of range");
        return;
    }
    if (week == 0) {
        // The receiver did not know the week: never an epoch, a reference date cannot date it.
        ++stats.undatedMessages;
        Skip("unknown time");
        return;
    }
    const double time = week * kSecondsPerWeek + iTow * 1e-3;
    if (!HasCivilDate(time)) {
        Damage("field out of range");  // a week beyond the calendar
        return;
    }
    receiverTime = time;
    if (!Advances(lastEpoch, time)) {
        return;
    }
    measurements.clear();
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = kHeader + k * kPerSatellite;
        const int sv = U1(p, at + 20);
        if (sv < 1 || sv > kGpsMaxPrn) {
            ++stats.otherSystemSignals;
            Skip("other system");
            continue;
        }
        // mesQI: 4 and above code and Doppler good, 5 and above the phase too; below 6 a loss
        // of lock is likely.
        const int quality = I1(p, at + 21);
        const int lli = U1(p, at + 23);
        if (quality < 4) {
            Skip("measurement of low quality");
            continue;
        }
        // The phase is tested only from quality 5 on, where it will be used. Below that a
        // meaningless phase must not cost the satellite its good code.
        if (!std::isfinite(R8(p, at + 8)) || !std::isfinite(R4(p, at + 16)) ||
            (quality >= 5 && !std::isfinite(R8(p, at)))) {
            Damage("field out of range");  // a value that is no number
            continue;
        }
        Measurement m;
        m.system = System::kGps;
        m.number = sv;
        m.signal = "1C";
        m.code = R8(p, at + 8);
        m.doppler = R4(p, at + 16);
        m.snr = I1(p, at + 22);
        if (quality >= 5) {
            m.phase = R8(p, at);
        }
        // The receiver's own two flag bits are kept, and a quality below 6 adds the slip bit.
        // Quality 5 with flags 0 gives 1, quality 7 with flags 2 gives 2.
        m.lli = (lli & 0x03) | (quality < 6 ? 1 : 0);
        measurements.push_back(m);
    }
    ++stats.rawEpochs;
    EmitEpoch(week, iTow * 1e-3);
}

// Groups the measurements by satellite, keeps one signal per band, then writes the block. The
// choice must be finished before anything is written, because the block's list of types is drawn
// from the chosen signals and goes in ahead of the values.
void UbxDecoder::Impl::EmitEpoch(int week, double seconds) {
    struct Satellite {
        int id = 0;
        int frequencyId = 0;
        // Each element is an index into `measurements`, with -1 for a band without a signal. The
        // list must hold one -1 per band: an element left out would start at 0, which is the index
        // of a real measurement.
        std::array<int, kBandCount> chosen{-1, -1, -1, -1, -1};  // measurement per band
        BandChoice choice;
    };
    const SignalTable& table = SignalTable::Builtin();
    std::array<Satellite, kMaxSatellites> satellites{};
    int satelliteCount = 0;
    for (std::size_t k = 0; k < measurements.size(); ++k) {
        const Measurement& m = measurements[k];
        const int id = SatelliteId(m.system, m.number);
        if (id == 0) {
            Skip("satellite without an identifier");
            continue;
        }
        const ObsType type = table.TypeOf(m.system, m.signal);
        const FreqType band = RawObsBlock::GetFreqTypeFromObsType(type);
        // Also guards the index into `chosen` below, as a type without a band must not reach it.
        if (type == kObsUnset || band < 0 || band >= kBandCount) {
            Skip("signal without a type");
            continue;
        }
        // Only the entries in use are searched. When the satellite is not found, `entry` points at
        // the first free one, which is filled below once the limit has been checked.
        auto entry = std::find_if(satellites.begin(), satellites.begin() + satelliteCount,
                                  [id](const Satellite& s) { return s.id == id; });
        if (entry == satellites.begin() + satelliteCount) {
            if (satelliteCount == kMaxSatellites) {
                Skip("satellites beyond 24");
                continue;
            }
            entry->id = id;
            // Taken from the first kept measurement of the satellite; its later signals do not
            // change it. Systems without a channel get 0.
            entry->frequencyId = m.channel ? FrequencyIdOfChannel(*m.channel) : 0;
            ++satelliteCount;
        }
        const auto slot = static_cast<std::size_t>(band);
        // Counts the loser of the two, whichever it is. The offer below then decides by rank
        // whether the new signal replaces the one already chosen, so the result does not rest on
        // the order in the message.
        if (entry->chosen[slot] >= 0) {
            Skip("repeated signal");  // the one of the two the table ranks lower
        }
        if (entry->choice.Offer(band, table.Rank(m.system, m.signal))) {
            entry->chosen[slot] = static_cast<int>(k);
        }
    }
    assembler.Clear();
    for (int s = 0; s < satelliteCount; ++s) {
        // Collects the types in use over all satellites, since one list of types serves the whole
        // block.
        for (const int k : satellites[static_cast<std::size_t>(s)].chosen) {
            if (k >= 0) {
                const Measurement& m = measurements[static_cast<std::size_t>(k)];
                assembler.Use(table.TypeOf(m.system, m.signal));
            }
        }
    }
    auto* block = new RawObsBlock();
    block->WeekWrite(week);
    block->SecWrite(seconds);
    assembler.WriteTypes(*block);
    for (int s = 0; s < satelliteCount; ++s) {
        const Satellite& satellite = satellites[static_cast<std::size_t>(s)];
        block->IdWrite(s, satellite.id);
        block->FreqIdWrite(s, satellite.frequencyId);
        for (const int k : satellite.chosen) {
            if (k < 0) {
                continue;
            }
            const Measurement& m = measurements[static_cast<std::size_t>(k)];
            const ObsType type = table.TypeOf(m.system, m.signal);
            // The assembler may not have listed a type although it was offered. Values of such a
            // type are left out, because the block has no place assigned to them.
            if (!assembler.Listed(type)) {
                Skip("signal without a type");
                continue;
            }
            block->LliWrite(s, type, m.lli);
            if (m.code) {
                block->CodeWrite(s, type, *m.code);
            }
            if (m.phase) {
                block->PhaseWrite(s, type, *m.phase);
            }
            if (m.doppler) {
                block->DopplerWrite(s, type, *m.doppler);
            }
            if (m.snr) {
                block->SNRWrite(s, type, static_cast<float>(*m.snr));
            }
        }
    }
    // The number of rows written above, which are filled without gaps from 0.
    block->NumSatWrite(satelliteCount);
    HandOn(block, "RawObsBlock");
}

// --- Navigation messages ------------------------------------------------------------------

std::optional<WeekContext> UbxDecoder::Impl::NavigationContext() {
    // A subframe or string does not carry its full date, so it needs the receiver's time, the
    // caller's reference time or permission to use the host clock. With none of the three it is
    // dropped, so navigation data that comes before the first dated message can be lost.
    if (!receiverTime && !reference && !options.useHostClock) {
        ++stats.undatedMessages;
        Skip("no time reference");
        return std::nullopt;
    }
    return WeekContext{.receiverTime = receiverTime, .referenceTime = reference};
}

void UbxDecoder::Impl::HandleGpsSubframe(int prn, std::span<const std::uint32_t, 10> words,
                                         WordForm form) {
    const std::optional<WeekContext> context = NavigationContext();
    if (!context) {
        return;
    }
    // Counts only what the decoder accepted. Its refusals are kept in its own statistics, which
    // CommonCounts merges in.
    if (lnav.AddSubframe(prn, words, form, *context)) {
        ++stats.gpsSubframes;
    }
}

void UbxDecoder::Impl::HandleSfrb(std::span<const unsigned char> p) {
    // Two leading bytes and ten words of four bytes: 2 + 10 * 4 = 42.
    constexpr std::size_t kLength = 42;
    if (p.size() < kLength) {
        Damage("message too short");
        return;
    }
    const int sv = U1(p, 1);
    if (sv < 1 || sv > kGpsMaxPrn) {
        ++stats.otherSystemSignals;
        Skip("other system");
        return;
    }
    std::array<std::uint32_t, 10> words{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Keeps the low 24 bits, the data bits of a word. The form kDataBits tells the decoder
        // that no parity comes with them, unlike the words of HandleSfrbx.
        words[i] = U4(p, 2 + 4 * i) & 0xFFFFFFU;
    }
    HandleGpsSubframe(sv, words, WordForm::kDataBits);
}

// Repacks the words into bytes, highest first, as the string decoder takes them. The caller must
// have made sure of at least three words after the 8-byte header, for the length is not tested
// here.
void UbxDecoder::Impl::HandleGlonassString(int slot, int channel,
                                           std::span<const unsigned char> p) {
    const std::optional<WeekContext> context = NavigationContext();
    if (!context) {
        return;
    }
    // The string's bits 85..54, 53..22 and 21..1 in the first three words, from the top.
    std::array<std::uint8_t, kGlonassStringBytes> string{};
    for (std::size_t w = 0; w < 3; ++w) {
        const std::uint32_t word = U4(p, 8 + 4 * w);
        for (std::size_t i = 0; i < 4 && 4 * w + i < string.size(); ++i) {
            // The top byte of the word goes first: 0x11223344 is written as 11 22 33 44. The loop
            // also stops at the end of `string`, so surplus low bytes of the last word are left
            // out.
            string[4 * w + i] = static_cast<std::uint8_t>(word >> (24 - 8 * i));
        }
    }
    if (glonass.AddString(slot, channel, string, *context)) {
        ++stats.glonassStrings;
    }
}

void UbxDecoder::Impl::HandleSfrbx(std::span<const unsigned char> p) {
    constexpr std::size_t kHeader = 8;
    if (p.size() < kHeader) {
        Damage("message too short");
        return;
    }
    const System system = SystemOfGnssId(U1(p, 0));
    const int sv = U1(p, 1);
    const int sigId = U1(p, 2);
    const int freqId = U1(p, 3);
    const std::size_t words = U1(p, 4);
    if (kHeader + 4 * words > p.size()) {
        Damage("count beyond the payload");
        return;
    }
    if (system == System::kGps) {
        // LNAV comes on L1 C/A, sigId 0, as ten words to a subframe. Other GPS signals carry
        // differently built messages that the subframe decoder could not read.
        if (sigId != 0 || words != 10) {
            Skip("not an LNAV subframe");
            return;
        }
        if (sv < 1 || sv > kGpsMaxPrn) {
            Skip("satellite without an identifier");
            return;
        }
        std::array<std::uint32_t, 10> data{};
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = U4(p, kHeader + 4 * i);
        }
        HandleGpsSubframe(sv, data, WordForm::kWithParityAndPrevious);
        return;
    }
    if (system == System::kGlonass) {
        // HandleGlonassString reads three words without a check of its own, so this test must stay
        // ahead of the call.
        if (words < 3) {
            Skip("GLONASS string malformed");
            return;
        }
        if (sv < 1 || sv > kGlonassMaxSlot) {
            Skip("satellite without an identifier");
            return;
        }
        if (freqId <= 13) {
            // The channel learned here also serves the observations: HandleRawx finds it in the
            // same table.
            NoteChannel(sv, freqId - 7);
        }
        const std::optional<int> channel = ChannelOf(sv);
        if (!channel) {
            Skip("GLONASS string without a channel");
            return;
        }
        HandleGlonassString(sv, *channel, p);
        return;
    }
    ++stats.otherSystemSignals;
    Skip("other system");
}

// --- Solutions and tracking ---------------------------------------------------------------

PendingSolution& UbxDecoder::Impl::SolutionOf(std::uint32_t iTow) {
    // A new time of week is the sign that the previous solution is complete. With messages at
    // 1000, 1000 and 2000 ms, the first two fill one solution and the third sends it out before
    // starting its own. The last one waits for Finish.
    if (solution && solution->iTow != iTow) {
        EmitSolution();
    }
    if (!solution) {
        solution.emplace();
        solution->iTow = iTow;
    }
    return *solution;
}

std::optional<int> UbxDecoder::Impl::WeekOf(std::uint32_t iTow) const {
    // The week stated for this very time is preferred; the receiver's latest time is the fallback.
    if (solution && solution->iTow == iTow && solution->week) {
        return solution->week;
    }
    if (receiverTime) {
        // Picks the week that brings the time of week closest to the receiver's time, which
        // matters at the turn of a week. With the receiver at week 2000, second 604799.9, an iTOW
        // of 100 ms belongs to week 2001.
        const double time = NearestInstant(iTow * 1e-3, kSecondsPerWeek, *receiverTime);
        return static_cast<int>(std::floor(time / kSecondsPerWeek));
    }
    return std::nullopt;
}

void UbxDecoder::Impl::EmitSolution() {
    if (!solution) {
        return;
    }
    // Copied and cleared first, so each return below leaves no pending solution behind and the
    // same one cannot be sent twice.
    const PendingSolution s = *solution;
    solution.reset();
    // A time of week that brought neither position nor velocity is no solution, and it is dropped
    // without being counted.
    if (!s.position && !s.velocity) {
        return;
    }
    std::optional<int> week = s.week;
    if (!week && receiverTime) {
        const double time = NearestInstant(s.iTow * 1e-3, kSecondsPerWeek, *receiverTime);
        week = static_cast<int>(std::floor(time / kSecondsPerWeek));
    }
    // Without a week the solution cannot be placed in time, so it is counted and dropped rather
    // than sent with an invented date.
    if (!week || *week <= 0) {
        ++stats.undatedMessages;
        Skip("no time reference");
        return;
    }
    const double seconds = s.iTow * 1e-3 + s.fraction;
    if (!Advances(lastSolution, *week * kSecondsPerWeek + seconds)) {
        return;
    }
    auto* block = new PositionVelBlock();
    block->week = *week;
    block->seconds = seconds;
    if (s.position) {
        std::copy(s.position->begin(), s.position->end(), block->position);
        block->positionValid = true;
    }
    if (s.velocity) {
        std::copy(s.velocity->begin(), s.velocity->end(), block->velocity);
        block->velocityValid = true;
    }
    block->processingOk = s.fixOk;
    ++stats.solutions;
    HandOn(block, "PositionVelBlock");
}

// Adds the week, fix state, position and velocity of a NAV-PVT message to the pending solution.
// Its geodetic values are converted to ECEF, and they give way to values from messages that state
// ECEF directly.
void UbxDecoder::Impl::HandlePvt(std::span<const unsigned char> p) {
    constexpr std::size_t kLength = 84;  // the fields read; newer versions carry more
    if (p.size() < kLength) {
        Damage("message too short");
        return;
    }
    const std::uint32_t iTow = U4(p, 0);
    const int valid = U1(p, 11);
    const int fixType = U1(p, 20);
    const bool fixOk = (U1(p, 21) & 0x01) != 0;
    // The UTC date and time of the solution give its week.
    std::optional<double> gps;
    // Both the date and the time must be marked valid. Otherwise the solution has to get its week
    // from another message or from the receiver's time.
    if ((valid & 0x03) == 0x03) {
        if (const auto midnight = GpsSecondsOfDate(U2(p, 4), U1(p, 6), U1(p, 7))) {
            const double utc =
                *midnight + U1(p, 8) * 3600.0 + U1(p, 9) * 60.0 + U1(p, 10) + I4(p, 16) * 1e-9;
            // The UTC time serves only to find the week, and the exact instant comes from iTOW. An
            // error of a second or so in the UTC conversion therefore does not shift the result.
            gps = NearestInstant(iTow * 1e-3, kSecondsPerWeek, GpsOfUtc(utc));
        }
    }
    // Tested before SolutionOf is called, so a message with an impossible time does not push out
    // the pending solution.
    if (iTow >= 604800000U || (gps && !HasCivilDate(*gps))) {
        Damage("field out of range");
        return;
    }
    PendingSolution& s = SolutionOf(iTow);
    if (gps) {
        s.week = static_cast<int>(std::floor(*gps / kSecondsPerWeek));
        receiverTime = *gps;
    }
    s.fixOk = s.fixOk || fixOk;
    s.pdop = U2(p, 76) * 0.01;
    // Without a good fix of type 2 to 4 the coordinates are not used, but the week, receiver time
    // and dilution of precision set above remain.
    if (fixType < 2 || fixType > 4 || !fixOk) {
        return;
    }
    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    // Angles come in units of 1e-7 degree: 475000000 is 47.5 degrees. Longitude precedes latitude
    // in the payload.
    const double longitude = I4(p, 24) * 1e-7 * kDegree;
    const double latitude = I4(p, 28) * 1e-7 * kDegree;
    // An ECEF position keeps its place whichever message comes first: one that is already there is
    // not replaced, and one that comes later overwrites this. The velocity has its own flag, as it
    // may come from a different message.
    if (!s.positionFromEcef) {
        s.position = EcefOfGeodetic(latitude, longitude, I4(p, 32) * 1e-3);
    }
    if (!s.velocityFromEcef) {
        s.velocity =
            EcefOfNed(latitude, longitude, {I4(p, 48) * 1e-3, I4(p, 52) * 1e-3, I4(p, 56) * 1e-3});
    }
}

void UbxDecoder::Impl::HandleSol(std::span<const unsigned char> p) {
    constexpr std::size_t kLength = 52;
    if (p.size() < kLength) {
        Damage("message too short");
        return;
    }
    const std::uint32_t iTow = U4(p, 0);
    const std::int32_t fTow = I4(p, 4);
    const int week = I2(p, 8);
    const int fix = U1(p, 10);
    const int flags = U1(p, 11);
    const bool weekValid = (flags & 0x04) != 0 && week > 0;
    // The fraction corrects a time rounded to the millisecond, so it cannot exceed half a
    // millisecond, 500000 ns, either way.
    if (iTow >= 604800000U || fTow < -500000 || fTow > 500000 ||
        (weekValid && !HasCivilDate(week * kSecondsPerWeek + iTow * 1e-3))) {
        Damage("field out of range");
        return;
    }
    PendingSolution& s = SolutionOf(iTow);
    // Kept apart from iTOW, which must stay a whole number to match the other messages of the
    // epoch. With 345600000 ms and -250000 ns the solution is sent at 345599.99975 s.
    s.fraction = fTow * 1e-9;
    if (weekValid) {
        s.week = week;
        receiverTime = week * kSecondsPerWeek + iTow * 1e-3;
    }
    const bool fixOk = (flags & 0x01) != 0;
    s.fixOk = s.fixOk || fixOk;
    s.pdop = U2(p, 44) * 0.01;
    if (fix < 2 || fix > 4 || !fixOk) {
        return;
    }
    // Centimetres to metres, and below centimetres per second to metres per second. Earlier values
    // are replaced without a test, and the flags then keep a later NAV-PVT from overwriting them.
    s.position = {I4(p, 12) * 0.01, I4(p, 16) * 0.01, I4(p, 20) * 0.01};
    s.positionFromEcef = true;
    s.velocity = {I4(p, 28) * 0.01, I4(p, 32) * 0.01, I4(p, 36) * 0.01};
    s.velocityFromEcef = true;
}

void UbxDecoder::Impl::HandlePosEcef(std::span<const unsigned char> p) {
    constexpr std::size_t kLength = 20;
    if (p.size() < kLength) {
        Damage("message too short");
        return;
    }
    const std::uint32_t iTow = U4(p, 0);
    if (iTow >= 604800000U) {
        Damage("field out of range");
        return;
    }
    const std::array<double, 3> position{I4(p, 4) * 0.01, I4(p, 8) * 0.01, I4(p, 12) * 0.01};
    PendingSolution& s = SolutionOf(iTow);
    // All three coordinates zero, the centre of the Earth, mark a missing fix. As SolutionOf has
    // already run, even such a message ends the solution of the previous time of week.
    if (position == std::array<double, 3>{}) {
        return;  // no solution yet
    }
    s.position = position;
    s.positionFromEcef = true;
}

void UbxDecoder::Impl::HandleVelEcef(std::span<const unsigned char> p) {
    constexpr std::size_t kLength = 20;
    if (p.size() < kLength) {
        Damage("message too short");
        return;
    }
    const std::uint32_t iTow = U4(p, 0);
    if (iTow >= 604800000U) {
        Damage("field out of range");
        return;
    }
    PendingSolution& s = SolutionOf(iTow);
    // The position must have come earlier within the same time of week, from any of the solution
    // messages. A velocity that arrives ahead of it is not kept.
    if (!s.position) {
        return;  // a velocity without a solution says nothing
    }
    s.velocity = {I4(p, 4) * 0.01, I4(p, 8) * 0.01, I4(p, 12) * 0.01};
    s.velocityFromEcef = true;
}

// Dates a filled satellite block and sends it. It takes over the block: on either early return the
// block is deleted here, otherwise it goes to the sink, so the caller must not use it after the
// call.
void UbxDecoder::Impl::EmitTracking(std::uint32_t iTow, SatEpochBlock* block) {
    const std::optional<int> week = WeekOf(iTow);
    if (!week || *week <= 0) {
        block->Delete();
        ++stats.undatedMessages;
        Skip("no time reference");
        return;
    }
    const double time = *week * kSecondsPerWeek + iTow * 1e-3;
    if (!Advances(lastTracking, time)) {
        block->Delete();
        return;
    }
    block->refTime = time;
    // The dilution of precision is used only if the pending solution belongs to the same time of
    // week. Otherwise the block keeps the value it was created with.
    if (solution && solution->iTow == iTow) {
        block->pdop = solution->pdop;
    }
    ++stats.trackingEpochs;
    HandOn(block, "SatEpochBlock");
}

void UbxDecoder::Impl::HandleSat(std::span<const unsigned char> p) {
    constexpr std::size_t kHeader = 8;
    constexpr std::size_t kPerSatellite = 12;
    if (p.size() < kHeader) {
        Damage("message too short");
        return;
    }
    const std::uint32_t iTow = U4(p, 0);
    const std::size_t count = U1(p, 5);
    if (kHeader + count * kPerSatellite > p.size()) {
        Damage("count beyond the payload");
        return;
    }
    if (iTow >= 604800000U) {
        Damage("field out of range");
        return;
    }
    // Created only after all checks of the message have passed, so no early return above has a
    // block to release. From here on the function runs through to EmitTracking, which takes it
    // over.
    auto* block = new SatEpochBlock();
    int slots = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = kHeader + k * kPerSatellite;
        const int id = SatelliteId(SystemOfGnssId(U1(p, at)), U1(p, at + 1));
        if (id == 0) {
            Skip("other system");
            continue;
        }
        if (slots == SatEpochBlock::kSlots) {
            Skip("satellites beyond 24");
            continue;
        }
        // Advances only for satellites that are kept, so skipped ones leave no gaps and `slots`
        // ends as the number of filled entries.
        const auto slot = static_cast<std::size_t>(slots++);
        block->ids[slot] = static_cast<unsigned char>(id);
        block->snrs[0][slot] = U1(p, at + 2);
        // Satellites below the horizon have a negative elevation. It is raised to 0 because the
        // block's field is unsigned, where -5 would turn into 65531.
        block->elevations[slot] = static_cast<unsigned short>(std::max(0, I1(p, at + 3)));
        block->azimuths[slot] = I2(p, at + 4);
    }
    block->SetNumSat(slots);
    EmitTracking(iTow, block);
}

// The older form of the satellite list, which HandleSat reads in its newer form. Here the count is
// at byte 4 instead of 5, and a single number names both system and satellite. Both feed the same
// `lastTracking`, so of two lists for one instant only the first is sent.
void UbxDecoder::Impl::HandleSvInfo(std::span<const unsigned char> p) {
    constexpr std::size_t kHeader = 8;
    constexpr std::size_t kPerSatellite = 12;
    constexpr int kGlonassFirstSvId = 65;  // GLONASS slot n is svid 64 + n
    if (p.size() < kHeader) {
        Damage("message too short");
        return;
    }
    const std::uint32_t iTow = U4(p, 0);
    const std::size_t count = U1(p, 4);
    if (kHeader + count * kPerSatellite > p.size()) {
        Damage("count beyond the payload");
        return;
    }
    if (iTow >= 604800000U) {
        Damage("field out of range");
        return;
    }
    auto* block = new SatEpochBlock();
    int slots = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t at = kHeader + k * kPerSatellite;
        const int sv = U1(p, at + 1);
        int id = SatelliteId(System::kGps, sv);
        // Numbers from 65 on are tried as GLONASS slots: 70 gives slot 70 - 65 + 1 = 6. Lower ones
        // keep the GPS reading above, and a number that fits neither has id 0 and is skipped.
        if (sv >= kGlonassFirstSvId) {
            id = SatelliteId(System::kGlonass, sv - kGlonassFirstSvId + 1);
        }
        if (id == 0) {
            Skip("other system");
            continue;
        }
        if (slots == SatEpochBlock::kSlots) {
            Skip("satellites beyond 24");
            continue;
        }
        const auto slot = static_cast<std::size_t>(slots++);
        block->ids[slot] = static_cast<unsigned char>(id);
        block->snrs[0][slot] = U1(p, at + 4);
        block->elevations[slot] = static_cast<unsigned short>(std::max(0, I1(p, at + 5)));
        block->azimuths[slot] = I2(p, at + 6);
    }
    block->SetNumSat(slots);
    EmitTracking(iTow, block);
}

}  // namespace gn::ubx
