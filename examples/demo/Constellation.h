// Satellite geometry for the simulated receiver: GPS and GLONASS constellations seen from one
// fixed station, each satellite moving exactly as the ephemerides the receiver broadcasts
// describe it, so that a receiver positioning from those ephemerides finds the station.
//
// A GPS satellite follows the published GPS broadcast orbit model, IS-GPS-200's user algorithm (a
// Kepler orbit with secular rates and harmonic corrections, and the user's earth rotation and
// gravity constants) with one fixed set of elements; the elements of any other reference time
// describe the same orbit. Its clock follows af0 + af1 t plus the relativistic term of the
// same model. A GLONASS satellite moves as the GLONASS interface document's equations of motion
// give it (central field with J2, in the rotating PZ-90 frame, no lunisolar terms), integrated
// from its state at the start of the run; its clock is -tau_n + gamma_n t.
//
// Satellite identifiers follow the library's convention (GnDecoder/gnss/Satellites.h): GPS
// satellites by their number (1 to 31), GLONASS satellites by slot plus 37 (38 to 61).
//
// Thread-safety: one constellation per thread (GLONASS orbits are integrated, and kept, as the
// run asks for them).

#ifndef GNDECODER_EXAMPLES_DEMO_CONSTELLATION_H_
#define GNDECODER_EXAMPLES_DEMO_CONSTELLATION_H_

#include <array>
#include <cstddef>
#include <map>
#include <vector>

#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/gnss/Satellites.h"

namespace gn::demo {

inline constexpr double kSpeedOfLight = 299792458.0;
inline constexpr int kGlonassIdOffset = gn::kGlonassIdOffset;

// A GPS satellite's broadcast elements at the start of the run (seconds 0). `node` is the
// earth-fixed longitude of the ascending node then; the clock terms are at the start too.
struct GpsOrbit {
    double sqrtA = 0.0;
    double e = 0.0;
    double i0 = 0.0;
    double node = 0.0;
    double omega = 0.0;
    double m0 = 0.0;
    double deltaN = 0.0;
    double idot = 0.0;
    double omegaDot = 0.0;
    double cuc = 0.0;
    double cus = 0.0;
    double crc = 0.0;
    double crs = 0.0;
    double cic = 0.0;
    double cis = 0.0;
    double af0 = 0.0;  // s
    double af1 = 0.0;  // s/s
    double tgd = 0.0;  // s
};

// A GLONASS satellite's earth-fixed (PZ-90) state, metres and metres per second.
struct GlonassState {
    std::array<double, 3> position{};
    std::array<double, 3> velocity{};
};

struct GlonassOrbit {
    GlonassState start;       // at the start of the run
    double clockBias = 0.0;   // s, at the start of the run
    double clockDrift = 0.0;  // s/s
};

struct Satellite {
    System system;
    int id;
    int channel;  // GLONASS frequency channel, -7 to 6; 0 for GPS
    bool l2c;     // broadcasts the civil L2 signal
    GpsOrbit gps;
    GlonassOrbit glonass;
};

// Where a satellite is and what its clock reads, at one instant.
struct SatelliteState {
    std::array<double, 3> position{};  // earth-fixed, metres
    std::array<double, 3> velocity{};  // earth-fixed, metres per second
    double clockOffset = 0.0;          // satellite clock minus system time, s
    double clockDrift = 0.0;           // s/s
};

// A satellite's signal as the station receives it.
struct SatelliteView {
    const Satellite* satellite;
    double azimuth;    // degrees, clockwise from north
    double elevation;  // degrees
    // From the satellite at transmission to the station at reception, metres: the earth's
    // rotation during the signal's travel included (the satellite's position turned into the
    // earth-fixed frame of the reception).
    double range;
    double rangeRate;    // metres per second
    double clockOffset;  // the satellite's clock at transmission, s
    double clockDrift;   // s/s
    // At transmission, in the earth-fixed frame of the reception: metres, metres per second.
    std::array<double, 3> position;
    std::array<double, 3> velocity;
};

class Constellation {
public:
    Constellation();

    const std::vector<Satellite>& Satellites() const { return satellites_; }
    // The station, earth-fixed, metres; and its geodetic latitude, longitude (radians) and
    // height (metres).
    const std::array<double, 3>& Station() const { return station_; }
    double Latitude() const { return latitude_; }
    double Longitude() const { return longitude_; }
    double Height() const { return height_; }

    // The GPS satellite's broadcast elements for the reference time `seconds` after the start
    // of the run, which is `toe` seconds into its GPS week: orbit (toe, sqrt(A), e, i0,
    // Omega0, omega, M0, delta n, IDOT, Omega dot, the harmonic terms) and clock (toc = toe,
    // af0, af1, af2, TGD). The other fields are left to the caller.
    gn::GpsEphemerisFields GpsElements(const Satellite& satellite, double seconds,
                                       double toe) const;
    // The GLONASS satellite's state `seconds` after the start of the run.
    GlonassState GlonassStateAt(const Satellite& satellite, double seconds) const;

    // Where `satellite` is `seconds` after the start of the run.
    SatelliteState State(const Satellite& satellite, double seconds) const;
    // `satellite` as the station receives it `seconds` after the start of the run.
    SatelliteView View(const Satellite& satellite, double seconds) const;
    // The satellites above `maskDegrees`, GPS first, at most `limit` of them.
    std::vector<SatelliteView> Visible(double seconds, double maskDegrees, std::size_t limit) const;

private:
    std::array<double, 3> Position(const Satellite& satellite, double seconds) const;
    SatelliteState GpsState(const Satellite& satellite, double seconds) const;
    SatelliteState GlonassSatelliteState(const Satellite& satellite, double seconds) const;

    std::vector<Satellite> satellites_;
    std::array<double, 3> station_;
    double latitude_;
    double longitude_;
    double height_;
    // Per GLONASS satellite, its states every kGlonassNodeSpacing seconds from the start.
    mutable std::map<int, std::vector<GlonassState>> glonassNodes_;
};

// The GPS broadcast orbit model (IS-GPS-200's user algorithm): the earth-fixed position `tk`
// seconds after the elements' toe, and the satellite clock offset (af0, af1, af2 from toc, the
// relativistic term; TGD not applied) at the same instant.
struct GpsModelResult {
    std::array<double, 3> position{};
    double clockOffset = 0.0;
};
GpsModelResult GpsBroadcastModel(const gn::GpsEphemerisFields& elements, double tk);

// A GLONASS state moved by `seconds` (either way) under the GLONASS equations of motion,
// Runge-Kutta of fourth order in steps of at most `maxStep` seconds.
GlonassState MoveGlonass(const GlonassState& state, double seconds, double maxStep);

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_CONSTELLATION_H_
