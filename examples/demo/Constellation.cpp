/*
 * Builds 31 GPS and 24 GLONASS satellites from fixed tables and formulas, then works out what the
 * station receives from them. The constructor fills satellites_ once; View then finds the signal's
 * travel time through Position, takes the full state from State, and turns it into angles, range
 * and range rate, and Visible runs View over the list. GPS states are closed formulas in time,
 * evaluated by GpsBroadcastModel on the elements from GpsElements. GLONASS states are integrated
 * numerically, and the const GlonassStateAt extends the shared cache glonassNodes_ as later times
 * are asked for. Times count in seconds from the start of the run, and angles are radians except
 * in views and the mask.
 */
#include "Constellation.h"

#include <algorithm>
#include <cmath>

namespace gn::demo {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr double kEarthRadius = 6378137.0;
constexpr double kFlattening = 1.0 / 298.257223563;

// The constants of the GPS user algorithm, which the broadcast elements imply.
constexpr double kGpsGravity = 3.986005e14;            // m^3 / s^2
// Differs from kGlonassEarthRotation in the last digits. Each orbit model needs its own value,
// while Turned uses this one for both systems.
constexpr double kGpsEarthRotation = 7.2921151467e-5;  // rad / s
constexpr double kRelativityF = -4.442807633e-10;      // s / m^1/2

// The PZ-90 constants of the GLONASS equations of motion.
constexpr double kGlonassGravity = 398600.4418e9;  // m^3 / s^2
constexpr double kGlonassEarthRadius = 6378136.0;
constexpr double kGlonassJ2 = 1082625.75e-9;
constexpr double kGlonassEarthRotation = 7.292115e-5;  // rad / s

// GLONASS orbits are kept every so many seconds; a state in between is integrated from the
// nearest of them in steps of at most kGlonassStep.
constexpr double kGlonassNodeSpacing = 300.0;
// A full node spacing takes 300 / 30 = 10 steps.
constexpr double kGlonassStep = 30.0;

constexpr double kGpsRadius = 26559700.0;
constexpr double kGlonassRadius = 25508200.0;

// GPS satellites per orbital plane A to F, and which of them broadcast L2C.
struct GpsSlot {
    // Plane 0 to 5 stands for A to F. The position counts within the plane, in steps of 360 / 5.2
    // = 69.2 degrees, so even position 5 lands at 346.2 degrees, short of position 0.
    int plane;
    int position;
    bool l2c;
};
// The order carries meaning: entry i is GPS satellite i + 1. Five planes hold five satellites and
// the last holds six, 31 in all.
constexpr GpsSlot kGpsSlots[31] = {
    {0, 0, true}, {0, 1, false}, {0, 2, true},  {0, 3, true},  {0, 4, false}, {1, 0, true},
    {1, 1, true}, {1, 2, false}, {1, 3, true},  {1, 4, false}, {2, 0, false}, {2, 1, true},
    {2, 2, true}, {2, 3, false}, {2, 4, true},  {3, 0, true},  {3, 1, false}, {3, 2, false},
    {3, 3, true}, {3, 4, true},  {4, 0, false}, {4, 1, true},  {4, 2, true},  {4, 3, false},
    {4, 4, true}, {5, 0, true},  {5, 1, false}, {5, 2, true},  {5, 3, false}, {5, 4, true},
    {5, 5, true},
};

// GLONASS frequency channels by slot 1 to 24: antipodal satellites of a plane share one.
constexpr int kGlonassChannels[24] = {1,  -4, 5, 6,  1, -4, 5, 6, -2, -7, 0, -1,
                                      -2, -7, 0, -1, 4, -3, 3, 2, 4,  -3, 3, 2};

using Vector = std::array<double, 3>;

double Norm(const Vector& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Vector is only an alias of std::array, so argument-dependent lookup searches std and not this
// namespace. Callers outside gn::demo would not find this operator.
Vector operator-(const Vector& a, const Vector& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// An earth-fixed vector of `travel` seconds ago in the earth-fixed frame of now.
Vector Turned(const Vector& v, double travel) {
    // For a travel of 0.075 s the angle is about 5.5e-6 rad, which moves a GPS satellite by up to
    // some 145 m; leaving the turn out would put that error into the ranges. The z axis is the
    // rotation axis, so z stays.
    const double c = std::cos(kGpsEarthRotation * travel);
    const double s = std::sin(kGpsEarthRotation * travel);
    return {c * v[0] + s * v[1], -s * v[0] + c * v[1], v[2]};
}

// An angle brought to -pi to pi, as broadcast.
double Wrapped(double angle) {
    // std::remainder takes off the nearest multiple of the full turn, so 3.5 becomes 3.5 - 6.283 =
    // -2.783. std::fmod would leave 3.5 as it is.
    return std::remainder(angle, 2.0 * kPi);
}

// A small spread of -2 to 2 steps, fixed per satellite.
double Spread(int id, int factor) {
    // Only the factor's remainder by 5 matters, and a multiple of 5 would give every satellite -2.
    // With id 7 and factor 3, 21 % 5 - 2 = -1.
    return static_cast<double>((id * factor) % 5 - 2);
}

// Geodetic latitude and longitude in radians and height in metres to earth-fixed metres. n is the
// ellipsoid's radius of curvature in the prime vertical; the factor 1 - e2 on z accounts for the
// flattening.
Vector StationPosition(double latitude, double longitude, double height) {
    const double e2 = kFlattening * (2.0 - kFlattening);
    const double n = kEarthRadius / std::sqrt(1.0 - e2 * std::sin(latitude) * std::sin(latitude));
    return {(n + height) * std::cos(latitude) * std::cos(longitude),
            (n + height) * std::cos(latitude) * std::sin(longitude),
            (n * (1.0 - e2) + height) * std::sin(latitude)};
}

// The small terms vary with remainders of the id, so satellites differ from each other while each
// run gets the same orbits. The eccentricity, for example, runs from 0.002 to 0.005.
GpsOrbit GpsOrbitOf(int id, const GpsSlot& slot) {
    GpsOrbit orbit;
    orbit.sqrtA = std::sqrt(kGpsRadius);
    orbit.e = 0.002 + 0.0005 * (id % 7);
    orbit.i0 = 55.0 * kDegree;
    orbit.node = (60.0 * slot.plane + 17.0) * kDegree;
    orbit.omega = 0.3 * (id % 5);
    // The argument of latitude starts where the plane's slot puts it.
    const double latitude = (360.0 / 5.2 * slot.position + 23.0 * slot.plane) * kDegree;
    // The argument of latitude is omega plus the anomaly, so omega comes off again here. Satellite
    // 8 (plane 1, position 2) starts at 138.46 + 23 = 161.46 degrees or 2.818 rad; less its omega
    // of 0.9, m0 is 1.918. The eccentricity is small enough for the mean anomaly to stand in for
    // the true one.
    orbit.m0 = Wrapped(latitude - orbit.omega);
    orbit.deltaN = 4.5e-9;
    orbit.idot = 1.0e-10;
    orbit.omegaDot = -8.0e-9;
    orbit.cuc = 1.0e-6 + 1.0e-7 * Spread(id, 3);
    orbit.cus = 8.0e-6 + 1.0e-7 * Spread(id, 7);
    orbit.crc = 200.0 + 5.0 * Spread(id, 11);
    orbit.crs = 20.0 + Spread(id, 13);
    orbit.cic = 5.0e-8 + 1.0e-9 * Spread(id, 1);
    orbit.cis = -3.0e-8 + 1.0e-9 * Spread(id, 2);
    orbit.af0 = 1.0e-4 * (id % 9 - 4);
    orbit.af1 = 1.0e-12 * (id % 3);
    orbit.tgd = -1.0e-8 + 1.0e-9 * (id % 4);
    return orbit;
}

// A circular orbit's state at the start, the inertial frame then aligned with the earth's.
GlonassOrbit GlonassOrbitOf(int slot) {
    // Slots 1 to 24 fall into planes 0 to 2, eight to a plane and 45 degrees apart. Slot 10 is in
    // plane 1 at 45 + 15 = 60 degrees. Slots four apart are thus opposite each other, which is
    // what lets them share a channel in kGlonassChannels.
    const int plane = (slot - 1) / 8;
    const double inclination = 64.8 * kDegree;
    const double node = (120.0 * plane + 75.0) * kDegree;
    const double u = (45.0 * ((slot - 1) % 8) + 15.0 * plane) * kDegree;
    // The speed of a circular orbit, about 3953 m/s at this radius. The inertial velocity below is
    // the derivative of the position by u, scaled to this speed.
    const double speed = std::sqrt(kGlonassGravity / kGlonassRadius);
    const double ci = std::cos(inclination);
    const double si = std::sin(inclination);
    const double cn = std::cos(node);
    const double sn = std::sin(node);
    const double cu = std::cos(u);
    const double su = std::sin(u);
    GlonassOrbit orbit;
    const Vector position = {kGlonassRadius * (cu * cn - su * ci * sn),
                             kGlonassRadius * (cu * sn + su * ci * cn), kGlonassRadius * su * si};
    const Vector inertial = {speed * (-su * cn - cu * ci * sn), speed * (-su * sn + cu * ci * cn),
                             speed * cu * si};
    orbit.start.position = position;
    // Earth-fixed: less the frame's rotation.
    orbit.start.velocity = {inertial[0] + kGlonassEarthRotation * position[1],
                            inertial[1] - kGlonassEarthRotation * position[0], inertial[2]};
    orbit.clockBias = -1.0e-5 * (slot % 11 - 5);
    orbit.clockDrift = 1.0e-12 * (slot % 3 - 1);
    return orbit;
}

// The accelerations of the GLONASS equations of motion in the rotating frame.
Vector GlonassAcceleration(const Vector& p, const Vector& v) {
    // The position must not be the earth's centre, since r is a divisor. The frame turns about z,
    // so the centrifugal and Coriolis terms appear in x and y only, and the J2 term has 3 instead
    // of 1 along z.
    const double r = Norm(p);
    const double central = kGlonassGravity / (r * r * r);
    const double j2 = 1.5 * kGlonassJ2 * kGlonassGravity * kGlonassEarthRadius *
                      kGlonassEarthRadius / (r * r * r * r * r);
    const double z2 = 5.0 * p[2] * p[2] / (r * r);
    const double w2 = kGlonassEarthRotation * kGlonassEarthRotation;
    return {
        -central * p[0] - j2 * p[0] * (1.0 - z2) + w2 * p[0] + 2.0 * kGlonassEarthRotation * v[1],
        -central * p[1] - j2 * p[1] * (1.0 - z2) + w2 * p[1] - 2.0 * kGlonassEarthRotation * v[0],
        -central * p[2] - j2 * p[2] * (3.0 - z2)};
}

// The time derivative of a GlonassState: dp is the velocity, dv the acceleration.
struct Derivative {
    Vector dp;
    Vector dv;
};

Derivative Rate(const GlonassState& state) {
    return {state.velocity, GlonassAcceleration(state.position, state.velocity)};
}

// A plain straight-line step. RungeKuttaStep uses it only to reach the points where it samples the
// next rate, not for its result.
GlonassState Advanced(const GlonassState& state, const Derivative& rate, double h) {
    GlonassState next;
    for (std::size_t k = 0; k < 3; ++k) {
        next.position[k] = state.position[k] + h * rate.dp[k];
        next.velocity[k] = state.velocity[k] + h * rate.dv[k];
    }
    return next;
}

// The rate is sampled at the start, twice at the middle and at the end, and averaged with weights
// 1, 2, 2, 1 over 6. The equations do not depend on time, so no time is passed along, and a
// negative h integrates backwards.
GlonassState RungeKuttaStep(const GlonassState& state, double h) {
    const Derivative k1 = Rate(state);
    const Derivative k2 = Rate(Advanced(state, k1, h / 2.0));
    const Derivative k3 = Rate(Advanced(state, k2, h / 2.0));
    const Derivative k4 = Rate(Advanced(state, k3, h));
    GlonassState next;
    for (std::size_t k = 0; k < 3; ++k) {
        next.position[k] =
            state.position[k] + h / 6.0 * (k1.dp[k] + 2.0 * k2.dp[k] + 2.0 * k3.dp[k] + k4.dp[k]);
        next.velocity[k] =
            state.velocity[k] + h / 6.0 * (k1.dv[k] + 2.0 * k2.dv[k] + 2.0 * k3.dv[k] + k4.dv[k]);
    }
    return next;
}

}  // namespace

GpsModelResult GpsBroadcastModel(const gn::GpsEphemerisFields& elements, double tk) {
    const gn::GpsEphemerisFields& k = elements;
    const double a = k.sqrtA * k.sqrtA;
    const double motion = std::sqrt(kGpsGravity / (a * a * a)) + k.deltaN;
    const double meanAnomaly = k.m0 + motion * tk;
    double eccentric = meanAnomaly;
    // Solves Kepler's equation E = M + e sin E by repeated substitution. Each pass shrinks the
    // error by about the factor e, so the small eccentricities used here settle in a few passes;
    // the limit ends the loop even if the last bits keep changing.
    for (int iteration = 0; iteration < 30; ++iteration) {
        const double next = meanAnomaly + k.e * std::sin(eccentric);
        const bool settled = std::fabs(next - eccentric) < 1e-15;
        eccentric = next;
        if (settled) {
            break;
        }
    }
    const double trueAnomaly =
        std::atan2(std::sqrt(1.0 - k.e * k.e) * std::sin(eccentric), std::cos(eccentric) - k.e);
    const double phi = trueAnomaly + k.omega;
    // The harmonic corrections depend on twice the uncorrected argument of latitude. All three, to
    // u, r and i, must use phi and not the corrected u.
    const double s2 = std::sin(2.0 * phi);
    const double c2 = std::cos(2.0 * phi);
    const double u = phi + k.cus * s2 + k.cuc * c2;
    const double r = a * (1.0 - k.e * std::cos(eccentric)) + k.crs * s2 + k.crc * c2;
    const double i = k.i0 + k.idot * tk + k.cis * s2 + k.cic * c2;
    const double node =
        k.omega0 + (k.omegaDot - kGpsEarthRotation) * tk - kGpsEarthRotation * k.toe;
    const double x = r * std::cos(u);
    const double y = r * std::sin(u);
    GpsModelResult result;
    result.position = {x * std::cos(node) - y * std::cos(i) * std::sin(node),
                       x * std::sin(node) + y * std::cos(i) * std::cos(node), y * std::sin(i)};
    // Seconds since toc; this is just tk for elements from GpsElements, which sets toc equal to
    // toe.
    const double tc = tk + k.toe - k.toc;
    result.clockOffset =
        k.af0 + k.af1 * tc + k.af2 * tc * tc + kRelativityF * k.e * k.sqrtA * std::sin(eccentric);
    return result;
}

GlonassState MoveGlonass(const GlonassState& state, double seconds, double maxStep) {
    // At least one step, so that h never divides by zero. Moving by -100 s with maxStep 30 gives
    // ceil(3.33) = 4 steps of -25 s. maxStep must be positive.
    const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(seconds) / maxStep)));
    const double h = seconds / steps;
    GlonassState moved = state;
    // A move of zero seconds returns the state bit for bit, without a step.
    for (int step = 0; step < steps && seconds != 0.0; ++step) {
        moved = RungeKuttaStep(moved, h);
    }
    return moved;
}

// station_ is computed in the body because it is declared before latitude_, longitude_ and
// height_. In the initializer list it would be initialized first and read them unset.
Constellation::Constellation()
    : latitude_(46.95 * kDegree), longitude_(7.45 * kDegree), height_(560.0) {
    station_ = StationPosition(latitude_, longitude_, height_);
    // GPS goes in first, and Visible's order rests on that. The list does not change after
    // construction, so the pointers that views hold into it stay valid.
    for (int i = 0; i < 31; ++i) {
        const int id = gn::SatelliteId(gn::System::kGps, i + 1);
        satellites_.push_back(
            {System::kGps, id, 0, kGpsSlots[i].l2c, GpsOrbitOf(id, kGpsSlots[i]), {}});
    }
    for (int slot = 1; slot <= 24; ++slot) {
        satellites_.push_back({System::kGlonass,
                               gn::SatelliteId(gn::System::kGlonass, slot),
                               kGlonassChannels[slot - 1],
                               false,
                               {},
                               GlonassOrbitOf(slot)});
    }
}

// Moves the start's elements to a new reference time instead of making new ones. Evaluated tk
// seconds later, they give the position the start's elements give at seconds + tk, because each
// term with a rate (inclination, node, anomaly, clock) is advanced by that rate. The mean motion
// must match the one in GpsBroadcastModel, deltaN included, or the orbit would jump between
// reference times.
gn::GpsEphemerisFields Constellation::GpsElements(const Satellite& satellite, double seconds,
                                                  double toe) const {
    const GpsOrbit& orbit = satellite.gps;
    const double a = orbit.sqrtA * orbit.sqrtA;
    const double motion = std::sqrt(kGpsGravity / (a * a * a)) + orbit.deltaN;
    gn::GpsEphemerisFields k;
    k.toe = toe;
    k.toc = toe;
    k.sqrtA = orbit.sqrtA;
    k.e = orbit.e;
    k.i0 = orbit.i0 + orbit.idot * seconds;
    // The model turns the node by (Omega dot - earth rotation) tk - earth rotation toe: the
    // node of the start, moved to `seconds`, plus the earth's turn since the week began.
    k.omega0 = Wrapped(orbit.node + (orbit.omegaDot - kGpsEarthRotation) * seconds +
                       kGpsEarthRotation * toe);
    k.omega = orbit.omega;
    k.m0 = Wrapped(orbit.m0 + motion * seconds);
    k.deltaN = orbit.deltaN;
    k.idot = orbit.idot;
    k.omegaDot = orbit.omegaDot;
    k.cuc = orbit.cuc;
    k.cus = orbit.cus;
    k.crc = orbit.crc;
    k.crs = orbit.crs;
    k.cic = orbit.cic;
    k.cis = orbit.cis;
    k.af0 = orbit.af0 + orbit.af1 * seconds;
    k.af1 = orbit.af1;
    k.af2 = 0.0;
    k.tgd = orbit.tgd;
    return k;
}

GlonassState Constellation::GlonassStateAt(const Satellite& satellite, double seconds) const {
    // Creates an empty entry on a satellite's first use. Node k holds the state at k * 300 s.
    std::vector<GlonassState>& nodes = glonassNodes_[satellite.id];
    if (nodes.empty()) {
        nodes.push_back(satellite.glonass.start);
    }
    // The clamp matters at the start of a run: View asks for a time one travel time before 0, and
    // such times are integrated backwards from node 0. Converting a negative value to std::size_t
    // would be undefined.
    const auto nearest =
        static_cast<std::size_t>(std::max(0.0, std::round(seconds / kGlonassNodeSpacing)));
    // Nodes are built strictly in sequence, each from the one before, so a state does not depend
    // on the order in which times were asked for. A far jump ahead pays for the nodes in between.
    while (nodes.size() <= nearest) {
        nodes.push_back(MoveGlonass(nodes.back(), kGlonassNodeSpacing, kGlonassStep));
    }
    // At 1000 s the nearest node is 3, at 900 s, and the rest is 100 s in four steps of 25 s. From
    // time 0 on, the rest is at most 150 s either way, or five steps.
    return MoveGlonass(nodes[nearest], seconds - static_cast<double>(nearest) * kGlonassNodeSpacing,
                       kGlonassStep);
}

SatelliteState Constellation::GpsState(const Satellite& satellite, double seconds) const {
    // The elements of the start describe the whole run.
    const gn::GpsEphemerisFields elements = GpsElements(satellite, 0.0, 0.0);
    // With a toe of 0, the time since toe equals the seconds of the run.
    const GpsModelResult now = GpsBroadcastModel(elements, seconds);
    const GpsModelResult later = GpsBroadcastModel(elements, seconds + 0.5);
    const GpsModelResult earlier = GpsBroadcastModel(elements, seconds - 0.5);
    SatelliteState state;
    state.position = now.position;
    // A central difference over exactly one second, so no division is needed; with another offset
    // than 0.5 s, velocity and clock drift would both have to be divided by the interval. The
    // drift found this way includes the change of the relativistic term.
    for (std::size_t k = 0; k < 3; ++k) {
        state.velocity[k] = later.position[k] - earlier.position[k];
    }
    state.clockOffset = now.clockOffset;
    state.clockDrift = later.clockOffset - earlier.clockOffset;
    return state;
}

SatelliteState Constellation::GlonassSatelliteState(const Satellite& satellite,
                                                    double seconds) const {
    const GlonassState glonass = GlonassStateAt(satellite, seconds);
    SatelliteState state;
    state.position = glonass.position;
    state.velocity = glonass.velocity;
    state.clockOffset = satellite.glonass.clockBias + satellite.glonass.clockDrift * seconds;
    state.clockDrift = satellite.glonass.clockDrift;
    return state;
}

// Gives the same position as State but evaluates the GPS model once instead of three times, which
// counts because View calls it in a loop.
std::array<double, 3> Constellation::Position(const Satellite& satellite, double seconds) const {
    if (satellite.system == System::kGps) {
        return GpsBroadcastModel(GpsElements(satellite, 0.0, 0.0), seconds).position;
    }
    return GlonassStateAt(satellite, seconds).position;
}

SatelliteState Constellation::State(const Satellite& satellite, double seconds) const {
    return satellite.system == System::kGps ? GpsState(satellite, seconds)
                                            : GlonassSatelliteState(satellite, seconds);
}

SatelliteView Constellation::View(const Satellite& satellite, double seconds) const {
    // The signal left the satellite the travel time before: found by iteration, with the
    // satellite's position turned by the earth's rotation during the travel.
    double travel = 0.075;
    // The satellite moves far slower than light, so each pass cuts the error sharply and few are
    // needed. The tolerance of 1e-13 s is about 0.03 mm of range.
    for (int iteration = 0; iteration < 10; ++iteration) {
        const double next =
            Norm(Turned(Position(satellite, seconds - travel), travel) - station_) / kSpeedOfLight;
        const bool settled = std::fabs(next - travel) < 1e-13;
        travel = next;
        if (settled) {
            break;
        }
    }
    // Clock and motion are taken at transmission, then turned by the same travel time as in the
    // loop, so that the range agrees with the time found.
    const SatelliteState state = State(satellite, seconds - travel);
    const Vector position = Turned(state.position, travel);
    const Vector velocity = Turned(state.velocity, travel);
    const Vector d = position - station_;
    const double range = Norm(d);
    const double sinLat = std::sin(latitude_);
    const double cosLat = std::cos(latitude_);
    const double sinLon = std::sin(longitude_);
    const double cosLon = std::cos(longitude_);
    // The line of sight in the station's east, north and up axes.
    const double east = -sinLon * d[0] + cosLon * d[1];
    const double north = -sinLat * cosLon * d[0] - sinLat * sinLon * d[1] + cosLat * d[2];
    const double up = cosLat * cosLon * d[0] + cosLat * sinLon * d[1] + sinLat * d[2];
    // East comes first so that the angle runs clockwise from north. Due west gives -90, brought to
    // 270.
    double azimuth = std::atan2(east, north) / kDegree;
    if (azimuth < 0.0) {
        azimuth += 360.0;
    }
    const double elevation = std::atan2(up, std::sqrt(east * east + north * north)) / kDegree;
    // The station is at rest in this frame, so only the satellite's velocity along the line of
    // sight counts: positive while it recedes.
    const double rangeRate = (d[0] * velocity[0] + d[1] * velocity[1] + d[2] * velocity[2]) / range;
    // The view points at the caller's satellite, which must outlive it.
    return {&satellite,        azimuth,          elevation, range,   rangeRate,
            state.clockOffset, state.clockDrift, position,  velocity};
}

std::vector<SatelliteView> Constellation::Visible(double seconds, double maskDegrees,
                                                  std::size_t limit) const {
    std::vector<SatelliteView> visible;
    for (const Satellite& satellite : satellites_) {
        SatelliteView view = View(satellite, seconds);
        // The limit takes satellites in list order, not by elevation: if GPS alone fills it, no
        // GLONASS satellite is returned. One exactly at the mask counts as visible.
        if (view.elevation >= maskDegrees && visible.size() < limit) {
            visible.push_back(view);
        }
    }
    return visible;
}

}  // namespace gn::demo
