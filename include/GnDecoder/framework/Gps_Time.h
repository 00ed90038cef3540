// A GPS time as a week number and the seconds within that week.
//
// Week arithmetic wraps modulo 65536. Nothing normalises implicitly except the operators that
// add or subtract seconds: a constructed time keeps the values it was given until Norm, and
// comparisons compare the exact difference, so week 1 at 0 s equals week 0 at 604800 s.
// Non-finite seconds never cause undefined behaviour: Norm leaves such a time as it is, and a
// non-finite count of seconds constructs week 0 with non-finite seconds.
//
// Example:
//   Gps_Time t(2300, 604799.0);
//   t += 2.0;                      // week 2301, 1.0 s
//   double gap = t - Gps_Time(2300, 0.0);  // 604801.0

#ifndef GNDECODER_FRAMEWORK_GPS_TIME_H_
#define GNDECODER_FRAMEWORK_GPS_TIME_H_

#include <cmath>

#include "GnDecoder/Export.h"

class GNDECODER_EXPORT Gps_Time {
public:
    static constexpr double kSecondsPerWeek = 604800.0;
    // The double nearest to 1 / 604800; every division by the week length multiplies by it.
    static constexpr double kWeeksPerSecond = 1.6534391534391535e-06;

    Gps_Time() = default;
    // Stores both values unchanged.
    Gps_Time(unsigned short week, double sec) : sec(sec), week(week) {}
    // From seconds since the start of GPS time, not normalised: the seconds are the remainder
    // with the sign of `secondsSinceStart`.
    explicit Gps_Time(double secondsSinceStart);

    // week * 604800 + sec.
    double secondsSinceGPS() const;
    // Brings the seconds into [0, 604800), borrowing from or carrying into the week.
    void Norm();

    Gps_Time& operator+=(double seconds);
    Gps_Time& operator-=(double seconds);
    // A normalised copy with the seconds added or subtracted.
    Gps_Time operator+(double seconds) const;
    Gps_Time operator-(double seconds) const;
    // The difference in seconds: (signed week difference * 604800 + sec) - other.sec.
    double operator-(const Gps_Time& other) const;

    // 1 when the relation holds, else 0; exact, without tolerance.
    int operator<(const Gps_Time& other) const;
    int operator<=(const Gps_Time& other) const;
    int operator>(const Gps_Time& other) const;
    int operator>=(const Gps_Time& other) const;
    int operator==(const Gps_Time& other) const;
    int operator!=(const Gps_Time& other) const;

    Gps_Time& operator=(const Gps_Time& other) = default;
    Gps_Time(const Gps_Time& other) = default;

    double sec = 0.0;
    unsigned short week = 0;
};

namespace gn {

// Seconds within the GPS week of a time in seconds: the floating-point remainder by 604800,
// with the sign of `seconds`. The blocks' Sec uses it.
inline double SecondsOfWeek(double seconds) {
    return std::fmod(seconds, Gps_Time::kSecondsPerWeek);
}

}  // namespace gn

#endif  // GNDECODER_FRAMEWORK_GPS_TIME_H_
