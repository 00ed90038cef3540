#include "Signals.h"

#include "GnDecoder/GnDecoderRinex.h"

namespace gn::python {
namespace {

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
        const std::string_view signal = Table().SignalOf(rinexSystem, type);
        if (!signal.empty()) {
            return "C" + std::string(signal);
        }
    }
    const std::string_view name = rinex::SignalTable::ObsTypeName(type);
    return name.empty() ? std::to_string(static_cast<int>(type)) : std::string(name);
}

}  // namespace gn::python
