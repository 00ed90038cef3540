// Big-endian bit fields of an RTCM 3 message body: the reader and the writer.
//
// Fields are read most significant bit first, as the messages store them. Reading past the
// end of the body gives 0 and marks the reader as overrun, so a message whose header claims
// more content than it has is detected once, after its fields are read, instead of at every
// field.

#ifndef GNDECODER_SRC_RTCM_BITREADER_H_
#define GNDECODER_SRC_RTCM_BITREADER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace gn::rtcm::detail {

class BitReader {
public:
    explicit BitReader(std::span<const unsigned char> bytes) : bytes_(bytes) {}

    // An unsigned field of 0 to 64 bits.
    std::uint64_t Unsigned(int bits) {
        if (position_ + static_cast<std::size_t>(bits) > bytes_.size() * 8) {
            position_ += static_cast<std::size_t>(bits);
            return 0;
        }
        const std::size_t first = position_ / 8;
        if (bits > kWindowField || first + 8 > bytes_.size()) {
            return WideOrLast(bits);
        }
        // The eight bytes from the field's first one, most significant first.
        std::uint64_t window = 0;
        std::memcpy(&window, bytes_.data() + first, sizeof window);
        if constexpr (std::endian::native == std::endian::little) {
            window = __builtin_bswap64(window);
        }
        return Take(window, bits);
    }
    // A two's-complement field of 1 to 64 bits.
    std::int64_t Signed(int bits) {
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
    // A sign-magnitude field (the top bit is the sign) of 2 to 64 bits.
    std::int64_t SignMagnitude(int bits);
    void Skip(int bits) { position_ += static_cast<std::size_t>(bits); }

    // Whether some field reached beyond the body.
    bool Overrun() const { return position_ > bytes_.size() * 8; }
    std::size_t BitsLeft() const { return Overrun() ? 0 : bytes_.size() * 8 - position_; }

private:
    // The widest field one 64-bit window holds after an offset of up to 7 bits.
    static constexpr int kWindowField = 57;

    // The field of `bits` bits at the reader's position out of the 64 bits from the byte it
    // starts in; moves on past it.
    std::uint64_t Take(std::uint64_t window, int bits) {
        const auto offset = static_cast<int>(position_ % 8);
        position_ += static_cast<std::size_t>(bits);
        // Shifted right by 64 - bits in two steps, so that a field of 0 bits is 0.
        return ((window << offset) >> (63 - bits)) >> 1;
    }
    // A field wider than one window, or one within the body's last eight bytes.
    std::uint64_t WideOrLast(int bits);

    std::span<const unsigned char> bytes_;
    std::size_t position_ = 0;
};

class BitWriter {
public:
    // Appends the low `bits` bits of value, most significant first.
    void Put(std::uint64_t value, int bits);
    // Appends a two's-complement field.
    void PutSigned(std::int64_t value, int bits) { Put(static_cast<std::uint64_t>(value), bits); }
    // Appends a sign-magnitude field (sign in the top bit).
    void PutSignMagnitude(std::int64_t value, int bits);
    // The body, its last byte padded with zero bits.
    const std::vector<unsigned char>& Bytes() const { return bytes_; }
    std::size_t Bits() const { return bits_; }

private:
    std::vector<unsigned char> bytes_;
    std::size_t bits_ = 0;
};

}  // namespace gn::rtcm::detail

#endif  // GNDECODER_SRC_RTCM_BITREADER_H_
