// Column parsing and formatting shared by the RINEX readers and writers.

#ifndef GNDECODER_SRC_RINEX_TEXT_H_
#define GNDECODER_SRC_RINEX_TEXT_H_

#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "GnDecoder/gnss/Calendar.h"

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

// The calendar lives in the core; its names are spelt here as the RINEX code always did.
using gn::CivilDate;
using gn::CivilOf;
using gn::CivilTime;
using gn::DaysSinceGpsStart;
using gn::GpsTimeOf;
using gn::HasCivilDate;
using gn::LastGpsWeek;
using gn::ValidCivil;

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
// Decided by printing: FitsFixed's answer for values near the field's limit.
bool FitsFixedPrinted(double value, int width, int decimals);
inline bool FitsFixed(double value, int width, int decimals) {
    // Most values are far inside the field: sign, integer digits, point and decimals fit
    // whatever the rounding, so only values near the field's limit are printed to decide.
    constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const int integerDigits = width - decimals - 2;
    if (integerDigits >= 1 && integerDigits < static_cast<int>(std::size(kPowersOfTen)) &&
        std::fabs(value) < 0.9 * kPowersOfTen[integerDigits]) {
        return true;
    }
    return FitsFixedPrinted(value, width, decimals);
}
// `value` printed as AppendNavNumber prints it fits its 19 columns (below 1e100 in size).
bool FitsNavNumber(double value);
// Appends `value` as a RINEX navigation number, D19.12 style: " 1.234567890123D+04".
void AppendNavNumber(std::string& out, double value);

}  // namespace gn::rinex::detail

#endif  // GNDECODER_SRC_RINEX_TEXT_H_
