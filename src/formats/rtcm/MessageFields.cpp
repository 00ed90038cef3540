/*
 * Packs values into message fields, checking each number against its field, and wraps a finished
 * body in a frame. The scaled writers share Units for rounding and range checks, and Angle folds
 * its value into one turn before going through Scaled. A failed check clears fits_ for good, so
 * Body() then gives an empty vector, which callers must test for before calling Frame.
 */
#include "formats/rtcm/MessageFields.h"

#include "GnDecoder/formats/rtcm/RtcmFramer.h"

namespace gn::rtcm::detail {

int MessageNumber(std::span<const unsigned char> body) {
    if (body.size() < 2) {
        return 0;
    }
    return (body[0] << 4) | (body[1] >> 4);
}

void CheckedWriter::Unsigned(std::int64_t value, int bits) {
    Check(value >= 0 && value < (std::int64_t{1} << bits));
    w_.Put(fits_ ? static_cast<std::uint64_t>(value) : 0U, bits);
}

void CheckedWriter::Scaled(double value, double unit, int bits) {
    const std::optional<std::int64_t> units = Units(value, unit, bits, true);
    w_.PutSigned(units.value_or(0), bits);
}

void CheckedWriter::Angle(double value, double unit, int bits) {
    const double limit = std::ldexp(1.0, bits - 1);
    double units = std::round(std::remainder(value, 2.0 * kGpsPi) / unit);
    // Half a turn rounds to exactly +limit when the field spans one turn; that has no code, so it
    // goes out as the equal angle -limit.
    if (units >= limit) {
        units -= 2.0 * limit;
    }
    Scaled(units * unit, unit, bits);
}

void CheckedWriter::ScaledUnsigned(double value, double unit, int bits) {
    // One extra bit raises the bound of Units to 2^bits, the full unsigned range. Negative values
    // pass Units, hence the second check.
    const std::optional<std::int64_t> units = Units(value, unit, bits + 1, false);
    Check(!units || *units >= 0);
    w_.Put(units && *units >= 0 ? static_cast<std::uint64_t>(*units) : 0U, bits);
}

void CheckedWriter::Magnitude(double value, double unit, int bits) {
    const std::optional<std::int64_t> units = Units(value, unit, bits, false);
    w_.PutSignMagnitude(units.value_or(0), bits);
}

std::optional<std::int64_t> CheckedWriter::Units(double value, double unit, int bits,
                                                 bool twosComplement) {
    const double units = std::round(value / unit);
    const double limit = std::ldexp(1.0, bits - 1);
    const bool fits = std::isfinite(units) && units < limit &&
                      (twosComplement ? units >= -limit : units > -limit);
    Check(fits);
    return fits ? std::optional<std::int64_t>(static_cast<std::int64_t>(units)) : std::nullopt;
}

std::vector<unsigned char> Frame(std::span<const unsigned char> body) {
    std::vector<unsigned char> frame;
    frame.reserve(body.size() + 6);
    frame.push_back(0xD3);
    frame.push_back(static_cast<unsigned char>((body.size() >> 8) & 0x03U));
    frame.push_back(static_cast<unsigned char>(body.size() & 0xFFU));
    frame.insert(frame.end(), body.begin(), body.end());
    // The checksum covers the header and the body, so it is taken before its own bytes are
    // appended.
    const std::uint32_t crc = Crc24q(frame);
    frame.push_back(static_cast<unsigned char>(crc >> 16));
    frame.push_back(static_cast<unsigned char>(crc >> 8));
    frame.push_back(static_cast<unsigned char>(crc));
    return frame;
}

}  // namespace gn::rtcm::detail
