// Column parsing and formatting shared by the RINEX readers and writers.

#ifndef GNDECODER_SRC_RINEX_TEXT_H_
#define GNDECODER_SRC_RINEX_TEXT_H_

#include <cstdint>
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
bool FitsFixed(double value, int width, int decimals);
// `value` printed as AppendNavNumber prints it fits its 19 columns (below 1e100 in size).
bool FitsNavNumber(double value);
// Appends `value` as a RINEX navigation number, D19.12 style: " 1.234567890123D+04".
void AppendNavNumber(std::string& out, double value);

}  // namespace gn::rinex::detail

#endif  // GNDECODER_SRC_RINEX_TEXT_H_
