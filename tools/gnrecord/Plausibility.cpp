#include "Plausibility.h"

#include <cmath>

#include "Numbers.h"

namespace gn::record {
namespace {

struct Range {
    const char* field;  // the last part of a field's path
    double low;
    double high;
    bool highIncluded;
};

constexpr Range kRanges[] = {
    {"week", 0.0, kMaxPlausibleWeek, true},
    {"seconds", 0.0, 604800.0, false},
    {"elevation", -90.0, 90.0, true},
    {"azimuth", 0.0, 360.0, true},
};

const Range* RangeOf(const std::string& name) {
    for (const Range& range : kRanges) {
        if (name == range.field) {
            return &range;
        }
    }
    return nullptr;
}

bool Inside(const Range& range, double value) {
    return value >= range.low && (range.highIncluded ? value <= range.high : value < range.high);
}

std::string RuleText(const Range& range) {
    return std::string("outside ") + NumberText(range.low) + " to " + NumberText(range.high) +
           (range.highIncluded ? "" : " (excluded)");
}

void Walk(const nlohmann::ordered_json& value, const std::string& path, const std::string& name,
          std::vector<Implausible>& found) {
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            std::string memberPath = path;
            if (!memberPath.empty()) {
                memberPath += '.';
            }
            memberPath += key;
            Walk(member, memberPath, key, found);
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            std::string elementPath = path;
            elementPath += "[" + std::to_string(i) + "]";
            Walk(value[i], elementPath, name, found);
        }
    } else if (value.is_number()) {
        const double number = value.get<double>();
        const Range* range = RangeOf(name);
        if (std::isnan(number)) {
            found.push_back({path, number, "not a number"});
        } else if (std::isinf(number)) {
            found.push_back({path, number, "infinite"});
        } else if (range != nullptr && !Inside(*range, number)) {
            found.push_back({path, number, RuleText(*range)});
        }
    }
}

}  // namespace

std::vector<Implausible> FindImplausible(const nlohmann::ordered_json& fields) {
    std::vector<Implausible> found;
    Walk(fields, "", "", found);
    return found;
}

bool PlausibleTime(int week, double seconds) {
    return Inside(*RangeOf("week"), week) && Inside(*RangeOf("seconds"), seconds);
}

bool PlausibleDirection(double elevation, double azimuth) {
    return Inside(*RangeOf("elevation"), elevation) && Inside(*RangeOf("azimuth"), azimuth);
}

bool PlausibleValue(double value) {
    return std::isfinite(value);
}

}  // namespace gn::record
