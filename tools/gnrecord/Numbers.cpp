#include "Numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace gn::record {
namespace {

struct Unit {
    std::string_view suffix;
    double seconds;
};

constexpr Unit kUnits[] = {{"", 1.0}, {"s", 1.0}, {"m", 60.0}, {"h", 3600.0}, {"d", 86400.0}};

// The number at the start of `text` and where it ends; nothing when none starts there.
std::optional<double> LeadingNumber(std::string_view text, std::size_t& used) {
    double value = 0.0;
    const std::from_chars_result result =
        std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    used = static_cast<std::size_t>(result.ptr - text.data());
    return value;
}

}  // namespace

double FloatValue(float value) {
    if (!std::isfinite(value)) {
        return static_cast<double>(value);
    }
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text - 1, value);
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

std::string NumberText(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    return {text, result.ptr};
}

std::string Counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::optional<double> ParseReal(std::string_view text, double min, double max) {
    std::size_t used = 0;
    const std::optional<double> value = LeadingNumber(text, used);
    if (!value || used != text.size() || *value < min || *value > max) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> ParseSeconds(std::string_view text, double min, double max) {
    std::size_t used = 0;
    const std::optional<double> value = LeadingNumber(text, used);
    if (!value) {
        return std::nullopt;
    }
    for (const Unit& unit : kUnits) {
        if (text.substr(used) == unit.suffix) {
            const double seconds = *value * unit.seconds;
            if (seconds < min || seconds > max) {
                return std::nullopt;
            }
            return seconds;
        }
    }
    return std::nullopt;
}

std::string WholeRangeText(long double min, long double max) {
    char text[96];
    std::snprintf(text, sizeof text, "a whole number from %.0Lf to %.0Lf", min, max);
    return text;
}

std::string SecondsRangeText(double min, double max) {
    return "seconds from " + NumberText(min) + " to " + NumberText(max) + ", or with s, m, h or d";
}

CLI::Option* AddSecondsOption(CLI::App& app, const std::string& name, double& value, double min,
                              double max, const std::string& help) {
    const std::string range = SecondsRangeText(min, max);
    return app
        .add_option_function<std::string>(
            name,
            [&value, name, min, max, range](const std::string& text) {
                const std::optional<double> parsed = ParseSeconds(text, min, max);
                if (!parsed) {
                    throw CLI::ValidationError(name, "wants " + range + ", not \"" + text + "\"");
                }
                value = *parsed;
            },
            help + " (" + range + ")")
        ->type_name("SECONDS");
}

}  // namespace gn::record
