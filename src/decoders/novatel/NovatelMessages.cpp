/*
 * Decodes NovAtel frames and message bodies from little-endian bytes into plain structures. For
 * each candidate the caller uses FindFrame to learn the length, Crc32 to check the bytes,
 * ReadHeader to split off the body, and then the reader for the message id. Readers check the
 * body's length before they touch a field, because the small field helpers do no bounds checks. A
 * reader that returns false may have filled part of its output, which must then be ignored.
 * Nothing is kept between calls but the constant CRC tables.
 */
#include "decoders/novatel/NovatelMessages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "GnDecoder/gnss/Calendar.h"

namespace gn::novatel::detail {

namespace {

// Row lengths are the exact step from one row to the next, while the lengths of whole messages are
// minimums: a longer body is accepted and its extra bytes ignored.
constexpr std::size_t kRangeRowLength = 44;
constexpr std::size_t kRangeCmpRowLength = 24;
constexpr std::size_t kRawEphemLength = 102;
constexpr std::size_t kGloEphemerisLength = 144;
constexpr std::size_t kBestPosLength = 72;
constexpr std::size_t kBestXyzLength = 112;
constexpr std::size_t kSatVisRowLength = 40;
// The largest 21-bit value, 2097151, or about 65536 s in steps of 1/32 s; the counter stays there
// once reached.
constexpr std::uint32_t kLockTimeSaturated = (1U << 21) - 1;
constexpr double kAdrRollover = 8388608.0;  // cycles: the compressed ADR's range
constexpr double kWgs84A = 6378137.0;
constexpr double kWgs84F = 1.0 / 298.257223563;
constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// The CRC tables of slicing by eight: table k gives the CRC of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        // Table 0 is the ordinary byte table of the reflected CRC-32 polynomial, made bit by bit.
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1U) != 0 ? (c >> 1) ^ 0xEDB88320U : c >> 1;
        }
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < tables.size(); ++k) {
        for (std::size_t n = 0; n < 256; ++n) {
            const std::uint32_t previous = tables[k - 1][n];
            // Moves the entry on by one more zero byte, so each table follows from the one before
            // it.
            tables[k][n] = (previous >> 8) ^ tables[0][previous & 0xFFU];
        }
    }
    return tables;
}

std::uint32_t U1(Bytes b, std::size_t at) {
    return b[at];
}
// The caller must make sure that `at` and the byte after it lie within the data; the wider helpers
// need 4 or 8 bytes in the same way.
std::uint32_t U2(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}
std::uint32_t U4(Bytes b, std::size_t at) {
    return U2(b, at) | U2(b, at + 2) << 16;
}
std::uint64_t U8(Bytes b, std::size_t at) {
    return static_cast<std::uint64_t>(U4(b, at)) | static_cast<std::uint64_t>(U4(b, at + 4)) << 32;
}
// Passing through 16 bits brings the sign out: 0xFFFF becomes -1, not 65535.
int I2(Bytes b, std::size_t at) {
    return static_cast<std::int16_t>(U2(b, at));
}
float F4(Bytes b, std::size_t at) {
    const std::uint32_t bits = U4(b, at);
    float value = 0.0F;
    // Copies the bit pattern, which avoids the aliasing and alignment trouble of reading a float
    // through a cast pointer.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
double F8(Bytes b, std::size_t at) {
    const std::uint64_t bits = U8(b, at);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Bits [first, first + count) of a little-endian row (count up to 36).
std::uint64_t RowBits(Bytes row, unsigned first, unsigned count) {
    const std::size_t from = first / 8;
    // Near the end of the row fewer than 8 bytes are left: for bit 165 of a 24-byte row, reading
    // starts at byte 20 and takes 4.
    const std::size_t bytes = std::min<std::size_t>(8, row.size() - from);
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < bytes; ++k) {
        word |= static_cast<std::uint64_t>(row[from + k]) << (8 * k);
    }
    // The shift drops the bits before the field within its first byte. Bit 60 starts at byte 7
    // with a shift of 4, so 36 bits need 40 of the 64 loaded.
    return word >> (first % 8) & ((std::uint64_t{1} << count) - 1);
}
// Extends the sign by flipping the top bit and subtracting its weight: 28 bits all set become
// 0x7FFFFFF - 0x8000000 = -1.
std::int64_t SignedRowBits(Bytes row, unsigned first, unsigned count) {
    const std::uint64_t value = RowBits(row, first, count);
    const std::uint64_t sign = std::uint64_t{1} << (count - 1);
    return static_cast<std::int64_t>(value ^ sign) - static_cast<std::int64_t>(sign);
}

// The count a body starts with, checked against the rows it can hold.
std::optional<std::size_t> RowCount(Bytes body, std::size_t prefix, std::size_t rowLength) {
    if (body.size() < prefix) {
        return std::nullopt;
    }
    // The count is the last four bytes of the prefix, at offset 0 for a prefix of 4 and at offset
    // 8 for one of 12.
    const std::uint32_t count = U4(body, prefix - 4);
    // Divides the space instead of multiplying the count, so a huge count cannot overflow. A body
    // of 92 bytes with rows of 44 holds (92 - 4) / 44 = 2, and a count of 3 is refused.
    if (count > (body.size() - prefix) / rowLength) {
        return std::nullopt;
    }
    return count;
}

// Takes radians and a height above the ellipsoid. Here `n` is the radius of curvature in the prime
// vertical; at latitude, longitude and height 0 the result is (6378137, 0, 0).
void EcefOfGeodetic(double latitude, double longitude, double height, double* ecef) {
    const double e2 = kWgs84F * (2.0 - kWgs84F);
    const double sinLat = std::sin(latitude);
    const double n = kWgs84A / std::sqrt(1.0 - e2 * sinLat * sinLat);
    ecef[0] = (n + height) * std::cos(latitude) * std::cos(longitude);
    ecef[1] = (n + height) * std::cos(latitude) * std::sin(longitude);
    ecef[2] = (n * (1.0 - e2) + height) * sinLat;
}

// The ECEF covariance of standard deviations north, east and up at a latitude and longitude.
void CovarianceOfLocal(double latitude, double longitude, const double (&sigma)[3],
                       double* covariance) {
    const double sinLat = std::sin(latitude);
    const double cosLat = std::cos(latitude);
    const double sinLon = std::sin(longitude);
    const double cosLon = std::cos(longitude);
    // The rows are the unit vectors north, east and up expressed in ECEF, in the same order as
    // `sigma`.
    const double axes[3][3] = {{-sinLat * cosLon, -sinLat * sinLon, cosLat},
                               {-sinLon, cosLon, 0.0},
                               {cosLat * cosLon, cosLat * sinLon, sinLat}};
    // The upper triangle of the symmetric matrix by rows: xx, xy, xz, yy, yz, zz. ReadBestXyz
    // fills the same order.
    const int pairs[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
    for (int k = 0; k < 6; ++k) {
        double sum = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            // Adds the variance of each local axis projected on the pair, taking the three errors
            // as independent. At latitude and longitude 0, up is the x axis, so xx is the variance
            // of up.
            sum += sigma[axis] * sigma[axis] * axes[axis][pairs[k][0]] * axes[axis][pairs[k][1]];
        }
        covariance[k] = sum;
    }
}

}  // namespace

// Starts from 0 and does not invert the result, unlike the CRC-32 of zip files, so a common
// library routine would not give the same value.
std::uint32_t Crc32(Bytes bytes) {
    // Built once, on the first call.
    static const CrcTables t = MakeCrcTables();
    std::uint32_t crc = 0;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        crc ^= U4(bytes, at);
        // Each byte uses the table for the number of bytes after it in the group of eight: the
        // first has seven behind it and uses t[7], the last uses t[0]. The running CRC affects
        // only the first four.
        crc = t[7][crc & 0xFFU] ^ t[6][crc >> 8 & 0xFFU] ^ t[5][crc >> 16 & 0xFFU] ^
              t[4][crc >> 24] ^ t[3][bytes[at + 4]] ^ t[2][bytes[at + 5]] ^ t[1][bytes[at + 6]] ^
              t[0][bytes[at + 7]];
    }
    // The 0 to 7 bytes left over go one at a time, with the same result as if the whole input had.
    for (; at < bytes.size(); ++at) {
        crc = t[0][(crc ^ bytes[at]) & 0xFFU] ^ (crc >> 8);
    }
    return crc;
}

// Judges whether a frame starts at the first byte. `length` is set only together with kFrame, and
// the frame itself may still reach beyond the bytes given, which the caller has to check.
FrameStart FindFrame(Bytes bytes, std::size_t& length) {
    const unsigned char sync[3] = {kSync1, kSync2, 0};
    // Tests byte by byte so that a lone first sync byte at the end of a chunk is incomplete, while
    // a wrong second byte is rejected at once.
    for (std::size_t k = 0; k < 2; ++k) {
        if (k >= bytes.size()) {
            return FrameStart::kIncomplete;
        }
        if (bytes[k] != sync[k]) {
            return FrameStart::kNone;
        }
    }
    if (bytes.size() < 3) {
        return FrameStart::kIncomplete;
    }
    if (bytes[2] == kLongSync3) {
        // The body length occupies bytes 8 and 9, so ten bytes are needed.
        if (bytes.size() < 10) {
            return FrameStart::kIncomplete;
        }
        const std::size_t headerLength = bytes[3];
        // ReadHeader reads fixed offsets up to byte 19 and relies on this minimum. A longer header
        // is accepted.
        if (headerLength < kLongHeaderLength) {
            return FrameStart::kBadHeader;
        }
        // A header of 28 bytes, a body of 48 and a CRC of 4 make 80. The fields allow at most 255
        // + 65535 + 4 = 65794, which bounds how long a false start can hold up framing.
        length = headerLength + U2(bytes, 8) + kCrcLength;
        return FrameStart::kFrame;
    }
    if (bytes[2] == kShortSync3) {
        if (bytes.size() < 4) {
            return FrameStart::kIncomplete;
        }
        length = kShortHeaderLength + bytes[3] + kCrcLength;
        return FrameStart::kFrame;
    }
    return FrameStart::kNone;
}

// Needs a whole frame as measured by FindFrame. The body is a view into it without the CRC, so the
// header must not outlive the frame's bytes.
Header ReadHeader(Bytes frame) {
    Header header;
    const std::size_t end = frame.size() - kCrcLength;
    if (frame[2] == kShortSync3) {
        // The short form has neither a response bit nor a time status; those fields keep the
        // defaults of Header.
        header.shortHeader = true;
        header.id = static_cast<int>(U2(frame, 4));
        header.week = static_cast<int>(U2(frame, 6));
        header.milliseconds = U4(frame, 8);
        header.body = frame.subspan(kShortHeaderLength, end - kShortHeaderLength);
        return header;
    }
    const std::size_t headerLength = frame[3];
    header.id = static_cast<int>(U2(frame, 4));
    header.response = (frame[6] & 0x80U) != 0;
    header.timeStatus = static_cast<int>(U1(frame, 13));
    header.week = static_cast<int>(U2(frame, 14));
    header.milliseconds = U4(frame, 16);
    // The body begins where the frame's own header length says, so extra header bytes are skipped.
    header.body = frame.subspan(headerLength, end - headerLength);
    return header;
}

TrackingStatus ReadTrackingStatus(std::uint32_t word) {
    // The index is three bits wide, so the eight entries cover each value it can take.
    constexpr System kSystems[8] = {System::kGps,     System::kGlonass, System::kSbas,
                                    System::kGalileo, System::kBeidou,  System::kQzss,
                                    System::kIrnss,   System::kOther};
    TrackingStatus status;
    status.phaseLock = (word >> 10 & 1U) != 0;
    status.parityKnown = (word >> 11 & 1U) != 0;
    status.codeLock = (word >> 12 & 1U) != 0;
    status.system = kSystems[word >> 16 & 7U];
    // Five bits, 0 to 31, which SignalKey depends on for its packing.
    status.signalType = static_cast<int>(word >> 21 & 31U);
    status.halfCycleAdded = (word >> 28 & 1U) != 0;
    return status;
}

// Gives the band and code for a system and type together, since a type number alone is ambiguous:
// 1 is listed for GLONASS but not for GPS. Null means the signal is not carried.
const char* RinexSignal(System system, int signalType) {
    struct Signal {
        System system;
        int type;
        const char* rinex;
    };
    static constexpr Signal kSignals[] = {
        {System::kGps, 0, "1C"},     {System::kGps, 5, "2P"},     {System::kGps, 9, "2W"},
        {System::kGps, 14, "5Q"},    {System::kGps, 16, "1L"},    {System::kGps, 17, "2S"},
        {System::kGlonass, 0, "1C"}, {System::kGlonass, 1, "2C"}, {System::kGlonass, 5, "2P"},
        {System::kGlonass, 6, "3Q"},
    };
    for (const Signal& signal : kSignals) {
        if (signal.system == system && signal.type == signalType) {
            return signal.rinex;
        }
    }
    return nullptr;
}

bool ReadRange(Bytes body, std::vector<RangeRow>& rows) {
    // Cleared before the check, so a refused body does not leave the rows of the previous message
    // behind.
    rows.clear();
    const std::optional<std::size_t> count = RowCount(body, 4, kRangeRowLength);
    if (!count) {
        return false;
    }
    for (std::size_t k = 0; k < *count; ++k) {
        const std::size_t at = 4 + k * kRangeRowLength;
        RangeRow row;
        row.prn = static_cast<int>(U2(body, at));
        // Left as sent, with its offset of 7, in both forms; AddRow takes the offset off.
        row.glofreq = static_cast<int>(U2(body, at + 2));
        row.pseudorange = F8(body, at + 4);
        // The four bytes between the pseudorange and this field are not used, nor are the four
        // after it.
        row.adr = F8(body, at + 16);
        row.doppler = F4(body, at + 28);
        row.cno = F4(body, at + 32);
        row.lockTime = F4(body, at + 36);
        row.status = U4(body, at + 40);
        rows.push_back(row);
    }
    return true;
}

bool ReadRangeCmp(Bytes body, std::vector<RangeRow>& rows) {
    rows.clear();
    const std::optional<std::size_t> count = RowCount(body, 4, kRangeCmpRowLength);
    if (!count) {
        return false;
    }
    for (std::size_t k = 0; k < *count; ++k) {
        // A view of exactly one row, so RowBits stops at the row's end rather than running into
        // the next one.
        const Bytes row = body.subspan(4 + k * kRangeCmpRowLength, kRangeCmpRowLength);
        RangeRow out;
        out.status = U4(row, 0);
        // 28 signed bits in steps of 1/256, which reach from -524288 to just under 524288.
        out.doppler = static_cast<double>(SignedRowBits(row, 32, 28)) / 256.0;
        // 36 unsigned bits in steps of 1/128 m, up to about 536870912 m; the field starts in the
        // middle of byte 7.
        out.pseudorange = static_cast<double>(RowBits(row, 60, 36)) / 128.0;
        out.adr = static_cast<double>(static_cast<std::int32_t>(U4(row, 12))) / 256.0;
        out.prn = static_cast<int>(RowBits(row, 136, 8));
        const auto lock = static_cast<std::uint32_t>(RowBits(row, 144, 21));
        out.lockTime = lock / 32.0;
        // Tells AddRow that the lock time has stopped growing, so that a standstill is not taken
        // for a loss of lock.
        out.lockSaturated = lock == kLockTimeSaturated;
        // Five bits cover 20 to 51; a strength outside that range cannot be told from the nearest
        // limit.
        out.cno = static_cast<double>(RowBits(row, 165, 5)) + 20.0;
        out.glofreq = static_cast<int>(RowBits(row, 170, 6));
        rows.push_back(out);
    }
    return true;
}

// Restores the whole rollovers that the compressed field cannot hold, using the pseudorange as an
// estimate that need only be right to half a rollover. At 22000000 m and a wavelength of 0.19 m
// the range is 115789473.7 cycles; with an ADR of 1651038.3 the sum is 14 rollovers, and the
// result is -115789473.7.
double AdrOfCompressed(double adr, double pseudorange, double wavelength) {
    const double rolls = std::round((pseudorange / wavelength + adr) / kAdrRollover);
    return adr - rolls * kAdrRollover;
}

bool ReadRawEphem(Bytes body, RawEphem& eph) {
    if (body.size() < kRawEphemLength) {
        return false;
    }
    eph.prn = static_cast<int>(U4(body, 0));
    eph.referenceWeek = static_cast<int>(U4(body, 4));
    eph.referenceSeconds = U4(body, 8);
    for (std::size_t s = 0; s < 3; ++s) {
        for (std::size_t w = 0; w < 10; ++w) {
            // Ten words of three bytes make a subframe of 30, and three of them after the 12
            // leading bytes end at 102, the minimum length.
            const std::size_t at = 12 + s * 30 + w * 3;
            // The words are stored highest byte first, unlike the other numbers here: 0x8B, 0x01,
            // 0x02 gives 0x8B0102.
            eph.subframes[s][w] = static_cast<std::uint32_t>(body[at]) << 16 |
                                  static_cast<std::uint32_t>(body[at + 1]) << 8 | body[at + 2];
        }
    }
    return true;
}

// Fills what the message states directly. The day, the four-year cycle and the time of day are
// left to HandleGloEphemeris, which needs the leap seconds for them.
bool ReadGloEphemeris(Bytes body, GloEphemeris& eph) {
    if (body.size() < kGloEphemerisLength) {
        return false;
    }
    GlonassEphemerisFields& f = eph.fields;
    // Both fields are sent with an offset: 38 is slot 1, and a frequency field of 8 is channel 1.
    // Values out of range are passed on for the caller to refuse.
    f.slot = static_cast<int>(U2(body, 0)) - kGlonassIdOffset;
    f.channel = static_cast<int>(U2(body, 2)) - 7;
    f.modification = U1(body, 4) >= 1 ? 1 : 0;
    eph.week = static_cast<int>(U2(body, 6));
    eph.milliseconds = U4(body, 8);
    eph.offset = U4(body, 12);
    f.ntBroadcast = static_cast<unsigned short>(U2(body, 16));
    f.health = static_cast<int>(U4(body, 24));
    f.bn = f.health;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // Metres become kilometres, for the velocity and acceleration as well.
        f.position[axis] = F8(body, 28 + 8 * axis) / 1000.0;
        f.velocity[axis] = F8(body, 52 + 8 * axis) / 1000.0;
        f.acceleration[axis] = F8(body, 76 + 8 * axis) / 1000.0;
    }
    f.tauN = F8(body, 100);
    f.gammaN = F8(body, 116);
    f.tk = U4(body, 124);
    f.p = static_cast<int>(U4(body, 128));
    f.ft = static_cast<int>(U4(body, 132));
    f.age = static_cast<int>(U4(body, 136));
    const std::uint32_t flags = U4(body, 140);
    f.p1 = static_cast<int>(flags & 3U);
    f.p2 = (flags >> 2 & 1U) != 0;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        // A value that is no number is refused here, so the caller need not test the orbit again.
        if (!std::isfinite(f.position[axis]) || !std::isfinite(f.velocity[axis]) ||
            !std::isfinite(f.acceleration[axis])) {
            return false;
        }
    }
    return std::isfinite(f.tauN) && std::isfinite(f.gammaN);
}

// Turns a geodetic solution into ECEF coordinates and covariance, so both position messages give
// the same kind of result.
bool ReadBestPos(Bytes body, Position& position) {
    if (body.size() < kBestPosLength) {
        return false;
    }
    position.solutionStatus = static_cast<int>(U4(body, 0));
    position.positionType = static_cast<int>(U4(body, 4));
    const double latitude = F8(body, 8) * kDegrees;
    const double longitude = F8(body, 16) * kDegrees;
    // The height is above mean sea level; the undulation is the geoid's above the ellipsoid.
    const double height = F8(body, 24) + F4(body, 32);
    EcefOfGeodetic(latitude, longitude, height, position.ecef);
    // Latitude, longitude and height deviations in metres, which is the north, east, up order
    // CovarianceOfLocal expects.
    const double sigma[3] = {F4(body, 40), F4(body, 44), F4(body, 48)};
    CovarianceOfLocal(latitude, longitude, sigma, position.covariance);
    return std::isfinite(position.ecef[0]) && std::isfinite(position.ecef[1]) &&
           std::isfinite(position.ecef[2]);
}

bool ReadBestXyz(Bytes body, Position& position) {
    if (body.size() < kBestXyzLength) {
        return false;
    }
    position.solutionStatus = static_cast<int>(U4(body, 0));
    position.positionType = static_cast<int>(U4(body, 4));
    for (std::size_t axis = 0; axis < 3; ++axis) {
        position.ecef[axis] = F8(body, 8 + 8 * axis);
    }
    const double sigma[3] = {F4(body, 32), F4(body, 36), F4(body, 40)};
    // The deviations already belong to the ECEF axes, so their squares go on the diagonal, at 0, 3
    // and 5, and the mixed terms are zero.
    const double diagonal[6] = {sigma[0] * sigma[0], 0.0, 0.0,
                                sigma[1] * sigma[1], 0.0, sigma[2] * sigma[2]};
    std::memcpy(position.covariance, diagonal, sizeof diagonal);
    return std::isfinite(position.ecef[0]) && std::isfinite(position.ecef[1]) &&
           std::isfinite(position.ecef[2]);
}

bool ReadSatVis(Bytes body, std::vector<SatelliteView>& views) {
    views.clear();
    // The count is the third word of the body, hence a prefix of 12.
    const std::optional<std::size_t> count = RowCount(body, 12, kSatVisRowLength);
    if (!count) {
        return false;
    }
    for (std::size_t k = 0; k < *count; ++k) {
        const std::size_t at = 12 + k * kSatVisRowLength;
        SatelliteView view;
        // Read as signed. Neither the PRN nor the angles are checked here; HandleSatVis drops the
        // rows it cannot use.
        view.prn = I2(body, at);
        view.elevation = F8(body, at + 8);
        view.azimuth = F8(body, at + 16);
        views.push_back(view);
    }
    return true;
}

}  // namespace gn::novatel::detail
