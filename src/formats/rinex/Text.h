// Column parsing and formatting shared by the RINEX readers and writers, and the civil
// calendar of GPS time.

#ifndef GNDECODER_SRC_RINEX_TEXT_H_
#define GNDECODER_SRC_RINEX_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "GnDecoder/GnDecoder.h"

namespace gn::rinex::detail {

// Columns [first, first + width) of `line`, shorter or empty where the line ends first.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t width);
std::string_view Trim(std::string_view text);
bool IsBlank(std::string_view text);

// A decimal number with optional sign, fraction and exponent (E, e, D or d); surrounding
// blanks are allowed. nullopt for an empty or malformed field.
std::optional<double> ParseReal(std::string_view field);
// A decimal integer with optional sign and surrounding blanks.
std::optional<long> ParseInteger(std::string_view field);

struct CivilTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    double second = 0.0;
};

// Days since 1980-01-06 of a civil date (proleptic Gregorian).
long DaysSinceGpsStart(int year, int month, int day);
// A civil date from days since 1980-01-06.
void CivilDate(long days, int& year, int& month, int& day);
bool IsLeapYear(int year);
// Days of `month` (1 to 12) of `year`.
int DaysInMonth(int year, int month);
// A date from 1980-01-06 to 2199 and a time of day in GPS time (seconds below 60).
bool ValidCivil(const CivilTime& time);
// The GPS time of a civil time read in the GPS time scale.
Gps_Time GpsTimeOf(const CivilTime& time);
// The civil time of a GPS time, the seconds rounded to 0.1 microsecond.
CivilTime CivilOf(const Gps_Time& time);

// `text` cut or filled with blanks to `width` columns.
std::string Padded(std::string_view text, std::size_t width);
// A header line: 60 columns of contents, then the label.
std::string HeaderLine(std::string_view contents, std::string_view label);
// The first header lines of a mixed RINEX 3.04 file of `type` ("N: GNSS NAV DATA", ...):
// RINEX VERSION / TYPE, then PGM / RUN BY / DATE with the time of this run in UTC.
std::string FirstHeaderLines(std::string_view type, std::string_view program,
                             std::string_view runBy);
// Appends `value` printed like printf's "%*.*f"; `width` columns.
void AppendFixed(std::string& out, double value, int width, int decimals);
// `value` printed like printf's "%.*f" fits `width` columns (finite, sign included).
bool FitsFixed(double value, int width, int decimals);
// The last GPS week with a date ValidCivil takes (the week of 2199-12-29).
int LastGpsWeek();
// `value` printed as AppendNavNumber prints it fits its 19 columns (below 1e100 in size).
bool FitsNavNumber(double value);
// Appends `value` as a RINEX navigation number, D19.12 style: " 1.234567890123D+04".
void AppendNavNumber(std::string& out, double value);

}  // namespace gn::rinex::detail

#endif  // GNDECODER_SRC_RINEX_TEXT_H_
