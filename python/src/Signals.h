// Names of satellites and signals as RINEX writes them, for the Python tables.
//
// Satellite identifiers follow the library's convention (gnss/Satellites.h); systems are
// gn::System. A table's system column holds a system's value for the systems the blocks carry
// and kUnknownSystemCode for an identifier of no satellite. Signal names come from the
// library's signal table. Everything here is a pure function of its arguments.

#ifndef GNDECODER_PYTHON_SIGNALS_H_
#define GNDECODER_PYTHON_SIGNALS_H_

#include <optional>
#include <string>

#include "GnDecoder/gnss/Satellites.h"
#include "GnDecoder/observations/ObsTypes.h"

namespace gn::python {

// The system codes of the tables: the carried systems' values, then "unknown".
inline constexpr int kUnknownSystemCode = kCarriedSystemCount;
inline constexpr int kSystemCodeCount = kCarriedSystemCount + 1;

// The system code of identifier `id`.
int SystemCodeOf(int id);
// "GPS", "GLONASS", "unknown".
std::string SystemCodeName(int code);
// "G05", "R14"; the plain number for an identifier of no known system.
std::string SatelliteName(int id);
// The RINEX code of the pseudorange that `system`'s values stored under `type` belong to
// ("C1C"; a GLONASS value under Obs14 is "C2C", see SignalTable::SignalOf); the signal type's
// own name ("Obs16") when the table has no signal of its band for `system` or the system is
// unknown (nullopt).
std::string SignalName(std::optional<System> system, ObsType type);

}  // namespace gn::python

#endif  // GNDECODER_PYTHON_SIGNALS_H_
