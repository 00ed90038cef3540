#include "formats/rtcm/BitReader.h"

namespace gn::rtcm::detail {

std::uint64_t BitReader::WideOrLast(int bits) {
    if (bits > kWindowField) {
        // Too wide for one window after the offset in its first byte: in two parts.
        const std::uint64_t high = Unsigned(bits - 32);
        return high << 32 | Unsigned(32);
    }
    // Within the body's last eight bytes: the bytes past its end (which the field does not
    // reach) read as zero.
    const std::size_t first = position_ / 8;
    std::uint64_t window = 0;
    for (std::size_t i = first; i < first + 8; ++i) {
        window = window << 8 | (i < bytes_.size() ? bytes_[i] : 0U);
    }
    return Take(window, bits);
}

std::int64_t BitReader::SignMagnitude(int bits) {
    const std::uint64_t raw = Unsigned(bits);
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    const auto magnitude = static_cast<std::int64_t>(raw & (sign - 1));
    return (raw & sign) != 0 ? -magnitude : magnitude;
}

void BitWriter::Put(std::uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        if (bits_ % 8 == 0) {
            bytes_.push_back(0);
        }
        if (((value >> i) & 1U) != 0) {
            bytes_.back() = static_cast<unsigned char>(bytes_.back() | (0x80U >> (bits_ % 8)));
        }
        ++bits_;
    }
}

void BitWriter::PutSignMagnitude(std::int64_t value, int bits) {
    const std::uint64_t magnitude =
        value < 0 ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
    const std::uint64_t sign = value < 0 ? std::uint64_t{1} << (bits - 1) : 0;
    Put(sign | (magnitude & ((std::uint64_t{1} << (bits - 1)) - 1)), bits);
}

}  // namespace gn::rtcm::detail
