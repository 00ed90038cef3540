// Satellite geometry for the simulated receiver: GPS and GLONASS constellations on circular
// orbits seen from one fixed station, giving each satellite's azimuth, elevation, range, range
// rate and earth-fixed position at any time of the run.
//
// Satellite identifiers follow the library's convention (GnDecoder/rinex/SatelliteId.h): GPS
// satellites by their number (1 to 31), GLONASS satellites by slot plus 37 (38 to 61).
//
// Thread-safety: immutable after construction.

#ifndef GNDECODER_EXAMPLES_DEMO_CONSTELLATION_H_
#define GNDECODER_EXAMPLES_DEMO_CONSTELLATION_H_

#include <array>
#include <cstddef>
#include <vector>

#include "GnDecoder/rinex/SatelliteId.h"

namespace gn::demo {

inline constexpr double kSpeedOfLight = 299792458.0;
inline constexpr int kGlonassIdOffset = rinex::kGlonassIdOffset;

enum class GnssSystem { kGps, kGlonass };

struct Satellite {
    GnssSystem system;
    int id;
    int channel;  // GLONASS frequency channel, -7 to 6; 0 for GPS
    bool l2c;     // broadcasts the civil L2 signal
    double radius;
    double inclination;  // radians
    double node;         // right ascension of the node at the start, radians
    double latitude;     // argument of latitude at the start, radians
};

struct SatelliteView {
    const Satellite* satellite;
    double azimuth;                  // degrees, clockwise from north
    double elevation;                // degrees
    double range;                    // metres
    double rangeRate;                // metres per second
    std::array<double, 3> position;  // earth-fixed, metres
    std::array<double, 3> velocity;  // earth-fixed, metres per second
};

class Constellation {
public:
    Constellation();

    const std::vector<Satellite>& Satellites() const { return satellites_; }
    // The station, earth-fixed, metres.
    const std::array<double, 3>& Station() const { return station_; }

    // `satellite` seen from the station `seconds` after the start of the run.
    SatelliteView View(const Satellite& satellite, double seconds) const;
    // The satellites above `maskDegrees`, GPS first, at most `limit` of them.
    std::vector<SatelliteView> Visible(double seconds, double maskDegrees, std::size_t limit) const;

private:
    std::array<double, 3> Position(const Satellite& satellite, double seconds) const;

    std::vector<Satellite> satellites_;
    std::array<double, 3> station_;
    double latitude_;
    double longitude_;
};

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_CONSTELLATION_H_
