// The pieces every RTCM 3 message family shares: the units and "not available" values of
// fields, lock-time steps, the epoch check of observation messages, and a writer that
// checks each value against its field.

#ifndef GNDECODER_SRC_RTCM_MESSAGEFIELDS_H_
#define GNDECODER_SRC_RTCM_MESSAGEFIELDS_H_

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/rtcm/BitReader.h"
#include "formats/rtcm/Messages.h"

namespace gn::rtcm::detail {

// The value of pi the GPS interface documents for converting semi-circles.
inline constexpr double kGpsPi = 3.1415926535898;

// 2 to the power of `exponent`: the units of most fields.
constexpr double Pow2(int exponent) {
    return std::ldexp(1.0, exponent);
}

// The value of a two's-complement field of `bits` bits that stands for "not available".
inline std::int64_t Invalid(int bits) {
    return -(std::int64_t{1} << (bits - 1));
}

// One step of a lock-time indicator table.
struct LockStep {
    int upTo;    // indicators below this
    int factor;  // lock time = factor * indicator - offset
    long long offset;
};

// Whether the epoch time lies within its week (GPS) or day (GLONASS).
inline bool EpochInRange(const ObservationMessage& message) {
    constexpr std::uint32_t kMsPerWeek = 604800000;
    constexpr std::uint32_t kMsPerDay = 86400000;
    return message.epochMs < (message.system == System::kGlonass ? kMsPerDay : kMsPerWeek);
}

// A message writer that checks every value against its field: the body is given only when
// every value put fits.
class CheckedWriter {
public:
    void Unsigned(std::int64_t value, int bits);
    void Flag(bool value) { w_.Put(value ? 1U : 0U, 1); }
    // A two's-complement field of `value` in units of `unit`.
    void Scaled(double value, double unit, int bits);
    // An angle in radians, in units of `unit`: any turn fits, sent within -pi to pi (the
    // field's two's complement spans one turn).
    void Angle(double value, double unit, int bits);
    void ScaledUnsigned(double value, double unit, int bits);
    // A sign-magnitude field of `value` in units of `unit`.
    void Magnitude(double value, double unit, int bits);
    void Zeros(int bits) { w_.Put(0, bits); }
    std::vector<unsigned char> Body() const {
        return fits_ ? w_.Bytes() : std::vector<unsigned char>{};
    }

private:
    void Check(bool fits) { fits_ = fits_ && fits; }
    // `value / unit` rounded, when it fits `bits` signed bits (two's complement takes one more
    // negative value).
    std::optional<std::int64_t> Units(double value, double unit, int bits, bool twosComplement);

    BitWriter w_;
    bool fits_ = true;
};

}  // namespace gn::rtcm::detail

#endif  // GNDECODER_SRC_RTCM_MESSAGEFIELDS_H_
