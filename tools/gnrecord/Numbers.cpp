#include "Numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace gn::record {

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

}  // namespace gn::record
