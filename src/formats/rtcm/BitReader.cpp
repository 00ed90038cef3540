#include "formats/rtcm/BitReader.h"

#include <algorithm>

namespace gn::rtcm::detail {

std::uint64_t BitReader::Unsigned(int bits) {
    std::uint64_t value = 0;
    const std::size_t total = bytes_.size() * 8;
    if (position_ + static_cast<std::size_t>(bits) > total) {
        position_ += static_cast<std::size_t>(bits);
        return 0;
    }
    // Whole runs of bits within one byte at a time.
    int left = bits;
    while (left > 0) {
        const int offset = static_cast<int>(position_ % 8);
        const int take = std::min(8 - offset, left);
        const unsigned byte = bytes_[position_ / 8];
        const unsigned run = (byte >> (8 - offset - take)) & ((1U << take) - 1U);
        value = (value << take) | run;
        left -= take;
        position_ += static_cast<std::size_t>(take);
    }
    return value;
}

std::int64_t BitReader::Signed(int bits) {
    const std::uint64_t raw = Unsigned(bits);
    if (bits >= 64) {
        return static_cast<std::int64_t>(raw);
    }
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    if ((raw & sign) != 0) {
        return static_cast<std::int64_t>(raw) - static_cast<std::int64_t>(sign << 1);
    }
    return static_cast<std::int64_t>(raw);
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
