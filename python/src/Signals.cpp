#include "Signals.h"

#include <cstdio>

namespace gn::python {
namespace {

constexpr const char* kObsTypeNames[kObsTypeCount] = {
    "ObsC1", "ObsP1", "ObsP2", "Obs3",  "Obs4",  "Obs5",  "Obs6",  "Obs7",  "Obs8",  "Obs9",
    "Obs10", "Obs11", "Obs12", "Obs13", "Obs14", "Obs15", "Obs16", "Obs17", "Obs18", "Obs19"};

// Interim signal table until the RINEX component's table is linked.
const char* InterimCode(SatelliteSystem system, ObsType type) {
    switch (type) {
        case ObsC1:
            return "C1C";
        case ObsP1:
            return system == SatelliteSystem::kGlonass ? "C1P" : "C1W";
        case ObsP2:
            return system == SatelliteSystem::kGlonass ? "C2P" : "C2W";
        case Obs12:
            return system == SatelliteSystem::kGps ? "C2L" : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

SatelliteSystem SystemOf(int id) {
    if (id >= 1 && id <= 37) {
        return SatelliteSystem::kGps;
    }
    if (id >= 38 && id <= 61) {
        return SatelliteSystem::kGlonass;
    }
    return SatelliteSystem::kUnknown;
}

const char* SystemName(SatelliteSystem system) {
    switch (system) {
        case SatelliteSystem::kGps:
            return "GPS";
        case SatelliteSystem::kGlonass:
            return "GLONASS";
        case SatelliteSystem::kUnknown:
            break;
    }
    return "unknown";
}

std::string SatelliteName(int id) {
    char text[16];
    switch (SystemOf(id)) {
        case SatelliteSystem::kGps:
            std::snprintf(text, sizeof text, "G%02d", id);
            break;
        case SatelliteSystem::kGlonass:
            std::snprintf(text, sizeof text, "R%02d", id - 37);
            break;
        case SatelliteSystem::kUnknown:
            std::snprintf(text, sizeof text, "%d", id);
            break;
    }
    return text;
}

std::string SignalName(SatelliteSystem system, ObsType type) {
    if (const char* code = InterimCode(system, type)) {
        return code;
    }
    if (type >= 0 && type < kObsTypeCount) {
        return kObsTypeNames[type];
    }
    return std::to_string(static_cast<int>(type));
}

}  // namespace gn::python
