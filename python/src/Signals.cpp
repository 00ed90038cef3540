#include "Signals.h"

#include "GnDecoder/GnDecoderRinex.h"

namespace gn::python {
namespace {

constexpr const char* kObsTypeNames[kObsTypeCount] = {
    "ObsC1", "ObsP1", "ObsP2", "Obs3",  "Obs4",  "Obs5",  "Obs6",  "Obs7",  "Obs8",  "Obs9",
    "Obs10", "Obs11", "Obs12", "Obs13", "Obs14", "Obs15", "Obs16", "Obs17", "Obs18", "Obs19"};

const rinex::SignalTable& Table() {
    static const rinex::SignalTable table = rinex::SignalTable::Default();
    return table;
}

}  // namespace

SatelliteSystem SystemOf(int id) {
    const std::optional<rinex::System> system = rinex::SystemOfId(id);
    if (!system) {
        return SatelliteSystem::kUnknown;
    }
    return *system == rinex::System::kGps ? SatelliteSystem::kGps : SatelliteSystem::kGlonass;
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
    std::string name = rinex::SatelliteName(id);
    return name.empty() ? std::to_string(id) : name;
}

std::string SignalName(SatelliteSystem system, ObsType type) {
    if (system != SatelliteSystem::kUnknown) {
        const rinex::System rinexSystem =
            system == SatelliteSystem::kGps ? rinex::System::kGps : rinex::System::kGlonass;
        const std::string_view signal = Table().CodeOf(rinexSystem, type);
        if (!signal.empty()) {
            return "C" + std::string(signal);
        }
    }
    if (type >= 0 && type < kObsTypeCount) {
        return kObsTypeNames[type];
    }
    return std::to_string(static_cast<int>(type));
}

}  // namespace gn::python
