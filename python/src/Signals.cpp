#include "Signals.h"

#include "GnDecoder/gnss/SignalTable.h"

namespace gn::python {

int SystemCodeOf(int id) {
    const std::optional<System> system = SystemOfId(id);
    return system ? static_cast<int>(*system) : kUnknownSystemCode;
}

std::string SystemCodeName(int code) {
    if (code >= 0 && code < kCarriedSystemCount) {
        return std::string(SystemName(static_cast<System>(code)));
    }
    return "unknown";
}

std::string SatelliteName(int id) {
    std::string name = gn::SatelliteName(id);
    return name.empty() ? std::to_string(id) : name;
}

std::string SignalName(std::optional<System> system, ObsType type) {
    if (system) {
        const std::string_view signal = SignalTable::Builtin().SignalOf(*system, type);
        if (!signal.empty()) {
            return "C" + std::string(signal);
        }
    }
    const std::string_view name = SignalTable::ObsTypeName(type);
    return name.empty() ? std::to_string(static_cast<int>(type)) : std::string(name);
}

}  // namespace gn::python
