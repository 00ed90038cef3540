// Numbers as gnrecord and the demo print and read them: the shortest text that reads back to
// the same value, and every number of a command line read whole and checked against its range.
//
// Thread-safety: pure functions; an option's callback writes only its own variable.

#ifndef GNDECODER_TOOLS_GNRECORD_NUMBERS_H_
#define GNDECODER_TOOLS_GNRECORD_NUMBERS_H_

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include <CLI/CLI.hpp>

namespace gn::record {

// The double whose shortest text is the float's shortest text (40.12237F gives 40.12237, not
// 40.122371673583984), for printing a float through a double.
double FloatValue(float value);

// The shortest text that reads back to `value`; "nan", "inf" and "-inf" as such.
std::string NumberText(double value);

// "1 record", "2 records".
std::string Counted(std::size_t count, const std::string& noun);

// A whole number in decimal digits (a minus sign only for a signed type) from `min` to `max`;
// nothing for anything else: a fraction, an exponent, spaces, a value the type cannot hold.
template <typename Integer>
std::optional<Integer> ParseWhole(std::string_view text, Integer min, Integer max) {
    static_assert(std::is_integral_v<Integer>);
    Integer value{};
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < min ||
        value > max) {
        return std::nullopt;
    }
    return value;
}

// A finite decimal number ("2", "0.5", "1e3") from `min` to `max`; nothing for anything else
// (not a number, infinite, beyond what a double holds, out of the range).
std::optional<double> ParseReal(std::string_view text, double min, double max);

// Seconds as a number with an optional unit: s, m (minutes), h (hours) or d (days); the
// product from `min` to `max`; nothing for anything else.
std::optional<double> ParseSeconds(std::string_view text, double min, double max);

// "a whole number from 1 to 10000" and the like, for messages and help.
std::string WholeRangeText(long double min, long double max);
std::string SecondsRangeText(double min, double max);

// Command-line options whose text is read by the functions above when the command line is
// parsed: a value out of its range is a wrong command line naming the option and the range.
// `value` keeps its default when the option is not given (default_str shows it in the help).
template <typename Integer>
CLI::Option* AddWholeOption(CLI::App& app, const std::string& name, Integer& value, Integer min,
                            Integer max, const std::string& help) {
    const std::string range =
        WholeRangeText(static_cast<long double>(min), static_cast<long double>(max));
    return app
        .add_option_function<std::string>(
            name,
            [&value, name, min, max, range](const std::string& text) {
                const std::optional<Integer> parsed = ParseWhole<Integer>(text, min, max);
                if (!parsed) {
                    throw CLI::ValidationError(name, "wants " + range + ", not \"" + text + "\"");
                }
                value = *parsed;
            },
            help + " (" + range + ")")
        ->type_name("N");
}

// One of a few whole numbers ("4 or 7"): anything else is a wrong command line naming the
// option and its choices.
inline CLI::Option* AddChoiceOption(CLI::App& app, const std::string& name, int& value, int first,
                                    int second, const std::string& help) {
    const std::string choices = std::to_string(first) + " or " + std::to_string(second);
    return app
        .add_option_function<std::string>(
            name,
            [&value, name, first, second, choices](const std::string& text) {
                const std::optional<int> parsed =
                    ParseWhole<int>(text, std::min(first, second), std::max(first, second));
                if (!parsed || (*parsed != first && *parsed != second)) {
                    throw CLI::ValidationError(name, "wants " + choices + ", not \"" + text + "\"");
                }
                value = *parsed;
            },
            help + " (" + choices + ")")
        ->type_name("N");
}

// Seconds from `min` to `max`, with an optional unit (s, m, h or d).
CLI::Option* AddSecondsOption(CLI::App& app, const std::string& name, double& value, double min,
                              double max, const std::string& help);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_NUMBERS_H_
