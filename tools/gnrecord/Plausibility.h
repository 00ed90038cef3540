// Values that no receiver can produce: not-a-number or infinite values anywhere, and the
// ranges below. A record can be valid (the library loads it) and still hold such values; check
// warns of them (or refuses them with --strict), plot and stats leave them out.
//
// The ranges: week 0 to kMaxPlausibleWeek (the year 2075), seconds of week 0 to below 604800,
// elevation -90 to 90 degrees, azimuth 0 to 360 degrees. A GPS ephemeris names its fields by
// position (int2, real1, ...); its week and times of week (the ephemeris field convention)
// take the week's and the seconds' ranges.
//
// Thread-safety: pure functions.

#ifndef GNDECODER_TOOLS_GNRECORD_PLAUSIBILITY_H_
#define GNDECODER_TOOLS_GNRECORD_PLAUSIBILITY_H_

#include <string>
#include <vector>

#include <GnDecoder/GnDecoder.h>
#include <nlohmann/json.hpp>

namespace gn::record {

inline constexpr int kMaxPlausibleWeek = 5000;

struct Implausible {
    std::string field;  // its path in the record's fields: "satellites[3].elevation"
    double value;
    std::string rule;  // "not a number", "outside -90 to 90"
};

// Every implausible value of the fields (as Fields gives them) of a record of class `kind`, in
// field order.
std::vector<Implausible> FindImplausible(const nlohmann::ordered_json& fields, RecordClass kind);

bool PlausibleTime(int week, double seconds);
bool PlausibleDirection(double elevation, double azimuth);
bool PlausibleValue(double value);  // finite

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_PLAUSIBILITY_H_
