#include "Text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace gn::rinex::detail {

std::string_view Columns(std::string_view line, std::size_t first, std::size_t width) {
    if (first >= line.size()) {
        return {};
    }
    return line.substr(first, width);
}

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) {
        ++begin;
    }
    while (end > begin &&
           (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool IsBlank(std::string_view text) {
    return Trim(text).empty();
}

std::optional<double> ParseReal(std::string_view field) {
    std::string_view text = Trim(field);
    if (text.empty() || text.size() > 40) {
        return std::nullopt;
    }
    char buffer[48];
    std::size_t n = 0;
    std::size_t at = 0;
    if (text[0] == '+') {
        at = 1;
    }
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c == 'D' || c == 'd') {
            c = 'E';
        }
        buffer[n++] = c;
    }
    // from_chars refuses a fraction without leading digit after a sign ("-.5") only in
    // some versions; it accepts ".5" and "-.5" in libstdc++, so no rewriting is needed.
    double value = 0.0;
    const auto [end, error] = std::from_chars(buffer, buffer + n, value);
    if (error != std::errc() || end != buffer + n || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<long> ParseInteger(std::string_view field) {
    std::string_view text = Trim(field);
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

long DaysSinceGpsStart(int year, int month, int day) {
    // Days from 1970-01-01 of a proleptic Gregorian date.
    const long y = month <= 2 ? year - 1 : year;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yearOfEra = y - era * 400;
    const long dayOfYear = (153L * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long unixDays = era * 146097 + dayOfEra - 719468;
    return unixDays - 3657;  // 1980-01-06 is day 3657 after 1970-01-01
}

void CivilDate(long days, int& year, int& month, int& day) {
    const long z = days + 3657 + 719468;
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
    const double seconds = static_cast<double>(days - week * 7) * 86400.0 + t.hour * 3600.0 +
                           t.minute * 60.0 + t.second;
    Gps_Time time(static_cast<unsigned short>(week), seconds);
    return time;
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

std::string HeaderLine(std::string_view contents, std::string_view label) {
    std::string line(contents.substr(0, 60));
    line.resize(60, ' ');
    line += label.substr(0, 20);
    line.resize(80, ' ');
    line += '\n';
    return line;
}

std::string Padded(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

namespace {

std::string RunDate() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d %H%M%S UTC", &utc);
    return text;
}

}  // namespace

std::string FirstHeaderLines(std::string_view type, std::string_view program,
                             std::string_view runBy) {
    char line[96];
    std::snprintf(line, sizeof line, "%9.2f           %-20s%-20s", 3.04, std::string(type).c_str(),
                  "M: Mixed");
    return HeaderLine(line, "RINEX VERSION / TYPE") +
           HeaderLine(Padded(program, 20) + Padded(runBy, 20) + Padded(RunDate(), 20),
                      "PGM / RUN BY / DATE");
}

void AppendFixed(std::string& out, double value, int width, int decimals) {
    // to_chars rounds exactly as printf does, without its cost.
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    const auto length = static_cast<int>(end - buffer);
    if (error != std::errc() || length > width) {
        // Too wide for its columns: asterisks, as Fortran prints them. Writers check the
        // range first and count such values instead.
        out.append(static_cast<std::size_t>(width), '*');
        return;
    }
    out.append(static_cast<std::size_t>(width - length), ' ');
    out.append(buffer, static_cast<std::size_t>(length));
}

bool FitsFixed(double value, int width, int decimals) {
    if (!std::isfinite(value)) {
        return false;
    }
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return error == std::errc() && end - buffer <= width;
}

int LastGpsWeek() {
    return static_cast<int>((DaysSinceGpsStart(2200, 1, 1) - 1) / 7);
}

bool FitsNavNumber(double value) {
    // " d.ddddddddddddE+XX": a third exponent digit takes the leading blank (or a 20th column).
    char buffer[40];
    return std::isfinite(value) && std::snprintf(buffer, sizeof buffer, "%19.12E", value) == 19 &&
           buffer[15] == 'E';
}

void AppendNavNumber(std::string& out, double value) {
    char buffer[40];
    // Exponents of three digits (beyond 1e+99) are no broadcast value: written as zero, and
    // writers check with FitsNavNumber first.
    const int n =
        std::snprintf(buffer, sizeof buffer, "%19.12E", FitsNavNumber(value) ? value : 0.0);
    for (int i = 0; i < n; ++i) {
        if (buffer[i] == 'E') {
            buffer[i] = 'D';
        }
    }
    out.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace gn::rinex::detail
