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

// Fields of a GPS ephemeris (KeplerData) named by position whose meaning is a week or a time
// of week: int2 the week of toe, real1 toe (toc and the transmission time may lie in a
// neighbouring week, so they keep no range).
struct Alias {
    const char* field;
    const char* meaning;
};
constexpr Alias kEphemerisAliases[] = {{"int2", "week"}, {"real1", "seconds"}};

// The name whose range applies to the top-level field `name` of a record of class `kind`.
std::string MeaningOf(RecordClass kind, const std::string& name) {
    if (kind == RecordClass::kRawEph) {
        for (const Alias& alias : kEphemerisAliases) {
            if (name == alias.field) {
                return alias.meaning;
            }
        }
    }
    return name;
}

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

std::vector<Implausible> FindImplausible(const nlohmann::ordered_json& fields, RecordClass kind) {
    std::vector<Implausible> found;
    if (!fields.is_object()) {
        Walk(fields, "", "", found);
        return found;
    }
    for (const auto& [key, member] : fields.items()) {
        Walk(member, key, MeaningOf(kind, key), found);
    }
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
