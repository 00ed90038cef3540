#include "Signals.h"

#include "GnDecoder/GnDecoderRinex.h"

namespace gn::python {
namespace {

const gn::SignalTable& Table() {
    static const gn::SignalTable table = gn::SignalTable::Default();
    return table;
}

}  // namespace

SatelliteSystem SystemOf(int id) {
    const std::optional<gn::System> system = gn::SystemOfId(id);
    if (!system) {
        return SatelliteSystem::kUnknown;
    }
    return *system == gn::System::kGps ? SatelliteSystem::kGps : SatelliteSystem::kGlonass;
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
    std::string name = gn::SatelliteName(id);
    return name.empty() ? std::to_string(id) : name;
}

std::string SignalName(SatelliteSystem system, ObsType type) {
    if (system != SatelliteSystem::kUnknown) {
        const gn::System rinexSystem =
            system == SatelliteSystem::kGps ? gn::System::kGps : gn::System::kGlonass;
        const std::string_view signal = Table().SignalOf(rinexSystem, type);
        if (!signal.empty()) {
            return "C" + std::string(signal);
        }
    }
    const std::string_view name = gn::SignalTable::ObsTypeName(type);
    return name.empty() ? std::to_string(static_cast<int>(type)) : std::string(name);
}

}  // namespace gn::python
