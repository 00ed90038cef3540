// Names of satellites and signals as RINEX writes them, for the Python tables.
//
// Satellite identifiers follow the library's convention: a GPS satellite by its number, a
// GLONASS satellite by its slot plus 37. Signal names come from the signal table of the RINEX
// component. Everything here is a pure function of its arguments.

#ifndef GNDECODER_PYTHON_SIGNALS_H_
#define GNDECODER_PYTHON_SIGNALS_H_

#include <string>

#include "GnDecoder/observations/ObsTypes.h"

namespace gn::python {

enum class SatelliteSystem { kGps, kGlonass, kUnknown };
inline constexpr int kSystemCount = 3;

SatelliteSystem SystemOf(int id);
// "GPS", "GLONASS", "unknown".
const char* SystemName(SatelliteSystem system);
// "G05", "R14"; the plain number for an identifier of no known system.
std::string SatelliteName(int id);
// The RINEX code of the pseudorange that `system`'s values stored under `type` belong to
// ("C1C"; a GLONASS value under Obs14 is "C2C", see SignalTable::SignalOf); the signal type's
// own name ("Obs16") when the table has no signal of its band for `system`.
std::string SignalName(SatelliteSystem system, ObsType type);

}  // namespace gn::python

#endif  // GNDECODER_PYTHON_SIGNALS_H_
