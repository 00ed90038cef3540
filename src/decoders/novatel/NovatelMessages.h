// The NovAtel binary logs' layouts, read into plain values: the frame header, the CRC-32, the
// channel tracking status and the bodies of the logs the decoder reads. Every reader checks
// the body's length (and the counts a body gives against it) and says false when they do not
// fit. All fields are little-endian.

#ifndef GNDECODER_DECODERS_NOVATEL_NOVATELMESSAGES_H_
#define GNDECODER_DECODERS_NOVATEL_NOVATELMESSAGES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/gnss/Satellites.h"

namespace gn::novatel::detail {

using Bytes = std::span<const unsigned char>;

inline constexpr unsigned char kSync1 = 0xAA;
inline constexpr unsigned char kSync2 = 0x44;
inline constexpr unsigned char kLongSync3 = 0x12;
inline constexpr unsigned char kShortSync3 = 0x13;
inline constexpr std::size_t kLongHeaderLength = 28;
inline constexpr std::size_t kShortHeaderLength = 12;
inline constexpr std::size_t kCrcLength = 4;
inline constexpr int kTimeStatusUnknown = 20;

// Message ids.
inline constexpr int kRawEphem = 41;
inline constexpr int kBestPos = 42;
inline constexpr int kRange = 43;
inline constexpr int kSatVis = 48;
inline constexpr int kRangeCmp = 140;
inline constexpr int kBestXyz = 241;
inline constexpr int kGloEphemeris = 723;

// The CRC-32 of `bytes`: reflected polynomial 0xEDB88320, initial value 0, no final inversion.
std::uint32_t Crc32(Bytes bytes);

// What starts at a byte of the stream.
enum class FrameStart {
    kNone,        // no frame starts here
    kIncomplete,  // a frame may start here: more bytes are needed to know
    kFrame,       // a frame of `length` bytes starts here (its CRC not yet checked)
    kBadHeader,   // a long header's sync whose header length cannot be: a damaged frame
};
// Looks at the bytes from a candidate sync byte on; `length` is the whole frame's (header,
// body and CRC) when a frame starts.
FrameStart FindFrame(Bytes bytes, std::size_t& length);

struct Header {
    int id = 0;
    bool shortHeader = false;
    bool response = false;  // a command response, not a log
    int timeStatus = -1;    // -1 for the short header, which has none
    int week = 0;
    std::uint32_t milliseconds = 0;
    Bytes body;
};
// The header and body of a whole frame (FindFrame said kFrame, the CRC held).
Header ReadHeader(Bytes frame);

// The channel tracking status word.
struct TrackingStatus {
    System system = System::kOther;
    int signalType = 0;
    bool phaseLock = false;
    bool parityKnown = false;
    bool codeLock = false;
    bool halfCycleAdded = false;
};
TrackingStatus ReadTrackingStatus(std::uint32_t word);
// The RINEX signal ("1C") of a system's signal type; nullptr for one without.
const char* RinexSignal(System system, int signalType);

// One row of RANGE or RANGECMP, in the units of RANGE.
struct RangeRow {
    int prn = 0;               // PRN, or GLONASS slot + 37
    int glofreq = 0;           // GLONASS frequency channel + 7
    double pseudorange = 0.0;  // m
    // Accumulated Doppler range in cycles (RINEX phase = -adr); for RANGECMP its 32-bit form,
    // to be rebuilt with AdrOfCompressed.
    double adr = 0.0;
    double doppler = 0.0;   // Hz
    double cno = 0.0;       // dB-Hz
    double lockTime = 0.0;  // s
    bool lockSaturated = false;
    std::uint32_t status = 0;
};
// Fills `rows` from a RANGE (RANGECMP) body; false when the count claims more rows than the
// body holds.
bool ReadRange(Bytes body, std::vector<RangeRow>& rows);
bool ReadRangeCmp(Bytes body, std::vector<RangeRow>& rows);
// The full accumulated Doppler range of a RANGECMP row: its 32-bit form rolls over every
// 8388608 cycles, the pseudorange (m) over the wavelength (m) gives the number of rolls.
double AdrOfCompressed(double adr, double pseudorange, double wavelength);

struct RawEphem {
    int prn = 0;
    int referenceWeek = 0;
    std::uint32_t referenceSeconds = 0;
    std::array<std::array<std::uint32_t, 10>, 3> subframes{};  // 24 data bits per word
};
bool ReadRawEphem(Bytes body, RawEphem& eph);

struct GloEphemeris {
    GlonassEphemerisFields fields;   // everything but the date
    int week = 0;                    // GPS week of the reference time
    std::uint32_t milliseconds = 0;  // GPS time of week of the reference time
    std::uint32_t offset = 0;        // GLONASS minus GPS time, whole seconds
};
bool ReadGloEphemeris(Bytes body, GloEphemeris& eph);

struct Position {
    int solutionStatus = 0;  // 0: solution computed
    int positionType = 0;
    double ecef[3] = {};
    double covariance[6] = {};  // xx xy xz yy yz zz, m^2
};
bool ReadBestPos(Bytes body, Position& position);
bool ReadBestXyz(Bytes body, Position& position);

struct SatelliteView {
    int prn = 0;             // PRN, or GLONASS slot + 37
    double elevation = 0.0;  // degrees
    double azimuth = 0.0;    // degrees
};
bool ReadSatVis(Bytes body, std::vector<SatelliteView>& views);

}  // namespace gn::novatel::detail

#endif  // GNDECODER_DECODERS_NOVATEL_NOVATELMESSAGES_H_
