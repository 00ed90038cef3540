#include "GnDecoder/framework/Gps_Time.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// A whole number of weeks reduced modulo 65536, defined for any finite value.
unsigned short WeekModulo(double weeks) {
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    if (weeks >= kMin && weeks <= kMax) {
        return static_cast<unsigned short>(
            static_cast<std::uint32_t>(static_cast<std::int32_t>(weeks)));
    }
    const double reduced = weeks - 65536.0 * std::floor(weeks / 65536.0);
    return static_cast<unsigned short>(reduced >= 0.0 && reduced < 65536.0 ? reduced : 0.0);
}

double Difference(const Gps_Time& a, const Gps_Time& b) {
    const std::int32_t weeks =
        static_cast<std::int32_t>(a.week) - static_cast<std::int32_t>(b.week);
    return (weeks * Gps_Time::kSecondsPerWeek + a.sec) - b.sec;
}

}  // namespace

Gps_Time::Gps_Time(double secondsSinceStart) {
    sec = std::fmod(secondsSinceStart, kSecondsPerWeek);
    if (!std::isfinite(sec)) {
        week = 0;
        return;
    }
    week = WeekModulo(std::floor((secondsSinceStart - sec) * kWeeksPerSecond + 0.5));
}

double Gps_Time::secondsSinceGPS() const {
    return week * kSecondsPerWeek + sec;
}

void Gps_Time::Norm() {
    if (!std::isfinite(sec)) {
        return;
    }
    const double weeks = std::floor(sec * kWeeksPerSecond);
    week = static_cast<unsigned short>((week + WeekModulo(weeks)) & 0xFFFF);
    sec -= weeks * kSecondsPerWeek;
}

Gps_Time& Gps_Time::operator+=(double seconds) {
    sec += seconds;
    Norm();
    return *this;
}

Gps_Time& Gps_Time::operator-=(double seconds) {
    sec -= seconds;
    Norm();
    return *this;
}

Gps_Time Gps_Time::operator+(double seconds) const {
    Gps_Time copy(*this);
    copy += seconds;
    return copy;
}

Gps_Time Gps_Time::operator-(double seconds) const {
    Gps_Time copy(*this);
    copy -= seconds;
    return copy;
}

double Gps_Time::operator-(const Gps_Time& other) const {
    return Difference(*this, other);
}

int Gps_Time::operator<(const Gps_Time& other) const {
    return Difference(*this, other) < 0.0;
}
int Gps_Time::operator<=(const Gps_Time& other) const {
    return Difference(*this, other) <= 0.0;
}
int Gps_Time::operator>(const Gps_Time& other) const {
    return Difference(*this, other) > 0.0;
}
int Gps_Time::operator>=(const Gps_Time& other) const {
    return Difference(*this, other) >= 0.0;
}
int Gps_Time::operator==(const Gps_Time& other) const {
    return Difference(*this, other) == 0.0;
}
int Gps_Time::operator!=(const Gps_Time& other) const {
    return Difference(*this, other) != 0.0;
}
