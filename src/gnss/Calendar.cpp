#include "GnDecoder/gnss/Calendar.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace gn {
namespace {

constexpr long kGpsStartUnixDays = 3657;  // 1980-01-06 from 1970-01-01

// From the published list of leap seconds since 1980; each takes effect at 0 h UTC.
constexpr std::array<LeapSecond, 18> kLeapSeconds{{
    {1981, 7, 1, 1},
    {1982, 7, 1, 2},
    {1983, 7, 1, 3},
    {1985, 7, 1, 4},
    {1988, 1, 1, 5},
    {1990, 1, 1, 6},
    {1991, 1, 1, 7},
    {1992, 7, 1, 8},
    {1993, 7, 1, 9},
    {1994, 7, 1, 10},
    {1996, 1, 1, 11},
    {1997, 7, 1, 12},
    {1999, 1, 1, 13},
    {2006, 1, 1, 14},
    {2009, 1, 1, 15},
    {2012, 7, 1, 16},
    {2015, 7, 1, 17},
    {2017, 1, 1, 18},
}};

// UTC seconds since 1980-01-06 at which each leap second takes effect.
const std::array<double, kLeapSeconds.size()>& LeapStartsUtc() {
    static const std::array<double, kLeapSeconds.size()> starts = [] {
        std::array<double, kLeapSeconds.size()> utc{};
        for (std::size_t i = 0; i < kLeapSeconds.size(); ++i) {
            const LeapSecond& leap = kLeapSeconds[i];
            utc[i] = static_cast<double>(DaysSinceGpsStart(leap.year, leap.month, leap.day)) *
                     kSecondsPerDay;
        }
        return utc;
    }();
    return starts;
}

// A whole number of one to `most` digits at `at` of `text`, moving `at` past it.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t most) {
    std::size_t end = at;
    while (end < text.size() && end - at < most && text[end] >= '0' && text[end] <= '9') {
        ++end;
    }
    if (end == at) {
        return std::nullopt;
    }
    int value = 0;
    std::from_chars(text.data() + at, text.data() + end, value);
    at = end;
    return value;
}

}  // namespace

long DaysSinceGpsStart(int year, int month, int day) {
    // Days from 1970-01-01 of a proleptic Gregorian date.
    const long y = month <= 2 ? year - 1 : year;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yearOfEra = y - era * 400;
    const long dayOfYear = (153L * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long unixDays = era * 146097 + dayOfEra - 719468;
    return unixDays - kGpsStartUnixDays;
}

void CivilDate(long days, int& year, int& month, int& day) {
    const long z = days + kGpsStartUnixDays + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long dayOfEra = z - era * 146097;
    const long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && IsLeapYear(year)) {
        return 29;
    }
    return kDaysInMonth[month - 1];
}

bool ValidCivil(const CivilTime& t) {
    // GPS time has no leap seconds: a minute of it holds seconds 0 to below 60.
    if (t.year < 1980 || t.year > 2199 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DaysInMonth(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || !(t.second >= 0.0 && t.second < 60.0)) {
        return false;
    }
    return DaysSinceGpsStart(t.year, t.month, t.day) >= 0;
}

Gps_Time GpsTimeOf(const CivilTime& t) {
    const long days = DaysSinceGpsStart(t.year, t.month, t.day);
    const long week = days / 7;
    const double seconds = static_cast<double>(days - week * 7) * kSecondsPerDay + t.hour * 3600.0 +
                           t.minute * 60.0 + t.second;
    return Gps_Time(static_cast<unsigned short>(week), seconds);
}

CivilTime CivilOf(const Gps_Time& time) {
    // Whole tenths of a microsecond since the start of the week.
    const auto ticks = static_cast<std::int64_t>(std::llround(time.sec * 1.0e7));
    const std::int64_t ticksPerDay = 864000000000LL;
    std::int64_t dayOfWeek = ticks / ticksPerDay;
    std::int64_t rest = ticks - dayOfWeek * ticksPerDay;
    if (rest < 0) {
        rest += ticksPerDay;
        --dayOfWeek;
    }
    CivilTime civil;
    CivilDate(static_cast<long>(time.week) * 7 + static_cast<long>(dayOfWeek), civil.year,
              civil.month, civil.day);
    const std::int64_t ticksPerMinute = 600000000LL;
    civil.hour = static_cast<int>(rest / (60 * ticksPerMinute));
    rest -= static_cast<std::int64_t>(civil.hour) * 60 * ticksPerMinute;
    civil.minute = static_cast<int>(rest / ticksPerMinute);
    rest -= static_cast<std::int64_t>(civil.minute) * ticksPerMinute;
    civil.second = static_cast<double>(rest) / 1.0e7;
    return civil;
}

int LastGpsWeek() {
    return static_cast<int>((DaysSinceGpsStart(2200, 1, 1) - 1) / 7);
}

bool HasCivilDate(double gpsSeconds) {
    static const double end = static_cast<double>(DaysSinceGpsStart(2200, 1, 1)) * kSecondsPerDay;
    // CivilOf rounds to a tenth of a microsecond: a time that rounds to 2200 has no date.
    return gpsSeconds >= 0.0 && gpsSeconds < end - 0.5e-7;
}

std::optional<double> GpsSecondsOfDate(int year, int month, int day) {
    if (year < 1980 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month)) {
        return std::nullopt;
    }
    const long days = DaysSinceGpsStart(year, month, day);
    if (days < 0) {
        return std::nullopt;
    }
    return static_cast<double>(days) * kSecondsPerDay;
}

std::optional<double> ParseDate(std::string_view text) {
    // Up to four digits of year, up to two of month and of day, one separator ('/' or '-')
    // twice between.
    std::size_t at = 0;
    const std::optional<int> year = Digits(text, at, 4);
    const char separator = at < text.size() ? text[at] : '\0';
    if (!year || (separator != '/' && separator != '-')) {
        return std::nullopt;
    }
    ++at;
    const std::optional<int> month = Digits(text, at, 2);
    if (!month || at >= text.size() || text[at] != separator) {
        return std::nullopt;
    }
    ++at;
    const std::optional<int> day = Digits(text, at, 2);
    if (!day || at != text.size()) {
        return std::nullopt;
    }
    // A date the calendar cannot name again (from 2200) would date every epoch beyond it.
    const std::optional<double> seconds = GpsSecondsOfDate(*year, *month, *day);
    if (!seconds || !HasCivilDate(*seconds)) {
        return std::nullopt;
    }
    return seconds;
}

std::span<const LeapSecond> LeapSeconds() {
    return kLeapSeconds;
}

int GpsMinusUtc(double gpsSeconds) {
    const auto& starts = LeapStartsUtc();
    int value = 0;
    // A leap second takes effect at its UTC start, which is GPS time start + new value.
    for (std::size_t i = 0;
         i < kLeapSeconds.size() && gpsSeconds >= starts[i] + kLeapSeconds[i].gpsMinusUtc; ++i) {
        value = kLeapSeconds[i].gpsMinusUtc;
    }
    return value;
}

double GpsMinusGlonass(double gpsSeconds) {
    return GpsMinusUtc(gpsSeconds) - kGlonassMinusUtc;
}

double UtcOfGps(double gpsSeconds) {
    return gpsSeconds - GpsMinusUtc(gpsSeconds);
}

double GlonassOfGps(double gpsSeconds) {
    return gpsSeconds - GpsMinusGlonass(gpsSeconds);
}

double GpsOfUtc(double utcSeconds) {
    const auto& starts = LeapStartsUtc();
    int value = 0;
    for (std::size_t i = 0; i < kLeapSeconds.size() && utcSeconds >= starts[i]; ++i) {
        value = kLeapSeconds[i].gpsMinusUtc;
    }
    return utcSeconds + value;
}

double GpsOfGlonass(double glonassSeconds) {
    return GpsOfUtc(glonassSeconds - kGlonassMinusUtc);
}

double NearestInstant(double withinPeriod, double period, double reference) {
    return withinPeriod + std::round((reference - withinPeriod) / period) * period;
}

double LatestInstantNotAfter(double withinPeriod, double period, double reference) {
    return withinPeriod + std::floor((reference - withinPeriod) / period) * period;
}

int NearestWeek(int week10, int referenceWeek) {
    return static_cast<int>(NearestInstant(week10, kWeekRollover, referenceWeek));
}

int LatestWeekNotAfter(int week10, int referenceWeek) {
    return static_cast<int>(LatestInstantNotAfter(week10, kWeekRollover, referenceWeek));
}

double HostGpsSeconds() {
    const auto unixSeconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const double utc = static_cast<double>(unixSeconds) +
                       static_cast<double>(DaysSinceGpsStart(1970, 1, 1)) * kSecondsPerDay;
    return GpsOfUtc(utc);
}

int FullWeek(int week10, const WeekContext& context) {
    const auto weekOf = [](double gpsSeconds) {
        return static_cast<int>(std::floor(gpsSeconds / kSecondsPerWeek));
    };
    if (context.receiverTime) {
        return NearestWeek(week10, weekOf(*context.receiverTime));
    }
    if (context.referenceTime) {
        return NearestWeek(week10, weekOf(*context.referenceTime));
    }
    return LatestWeekNotAfter(week10, weekOf(HostGpsSeconds()));
}

double PlaceInstant(double withinPeriod, double period, const WeekContext& context) {
    if (context.receiverTime) {
        return NearestInstant(withinPeriod, period, *context.receiverTime);
    }
    if (context.referenceTime) {
        return NearestInstant(withinPeriod, period, *context.referenceTime);
    }
    return LatestInstantNotAfter(withinPeriod, period, HostGpsSeconds());
}

}  // namespace gn
