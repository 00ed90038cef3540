#include "Constellation.h"

#include <algorithm>
#include <cmath>

namespace gn::demo {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr double kEarthGravity = 3.986004418e14;    // m^3 / s^2
constexpr double kEarthRotation = 7.2921151467e-5;  // rad / s
constexpr double kEarthRadius = 6378137.0;
constexpr double kFlattening = 1.0 / 298.257223563;

constexpr double kGpsRadius = 26559700.0;
constexpr double kGlonassRadius = 25508200.0;

// GPS satellites per orbital plane A to F, and which of them broadcast L2C.
struct GpsSlot {
    int plane;
    int position;
    bool l2c;
};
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

std::array<double, 3> StationPosition(double latitude, double longitude, double height) {
    const double e2 = kFlattening * (2.0 - kFlattening);
    const double n = kEarthRadius / std::sqrt(1.0 - e2 * std::sin(latitude) * std::sin(latitude));
    return {(n + height) * std::cos(latitude) * std::cos(longitude),
            (n + height) * std::cos(latitude) * std::sin(longitude),
            (n * (1.0 - e2) + height) * std::sin(latitude)};
}

}  // namespace

Constellation::Constellation() : latitude_(46.95 * kDegree), longitude_(7.45 * kDegree) {
    station_ = StationPosition(latitude_, longitude_, 560.0);
    for (int i = 0; i < 31; ++i) {
        const GpsSlot& slot = kGpsSlots[i];
        satellites_.push_back({GnssSystem::kGps, rinex::SatelliteId(rinex::System::kGps, i + 1), 0,
                               slot.l2c, kGpsRadius, 55.0 * kDegree,
                               (60.0 * slot.plane + 17.0) * kDegree,
                               (360.0 / 5.2 * slot.position + 23.0 * slot.plane) * kDegree});
    }
    for (int slot = 1; slot <= 24; ++slot) {
        const int plane = (slot - 1) / 8;
        satellites_.push_back(
            {GnssSystem::kGlonass, rinex::SatelliteId(rinex::System::kGlonass, slot),
             kGlonassChannels[slot - 1], false, kGlonassRadius, 64.8 * kDegree,
             (120.0 * plane + 75.0) * kDegree, (45.0 * ((slot - 1) % 8) + 15.0 * plane) * kDegree});
    }
}

std::array<double, 3> Constellation::Position(const Satellite& satellite, double seconds) const {
    const double motion = std::sqrt(kEarthGravity / std::pow(satellite.radius, 3));
    const double u = satellite.latitude + motion * seconds;
    const double node = satellite.node - kEarthRotation * seconds;
    const double x = satellite.radius * std::cos(u);
    const double y = satellite.radius * std::sin(u) * std::cos(satellite.inclination);
    const double z = satellite.radius * std::sin(u) * std::sin(satellite.inclination);
    return {x * std::cos(node) - y * std::sin(node), x * std::sin(node) + y * std::cos(node), z};
}

SatelliteView Constellation::View(const Satellite& satellite, double seconds) const {
    const std::array<double, 3> position = Position(satellite, seconds);
    const std::array<double, 3> later = Position(satellite, seconds + 0.5);
    const std::array<double, 3> earlier = Position(satellite, seconds - 0.5);
    std::array<double, 3> d{};
    std::array<double, 3> velocity{};
    for (int k = 0; k < 3; ++k) {
        d[k] = position[k] - station_[k];
        velocity[k] = later[k] - earlier[k];
    }
    const double range = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double sinLat = std::sin(latitude_);
    const double cosLat = std::cos(latitude_);
    const double sinLon = std::sin(longitude_);
    const double cosLon = std::cos(longitude_);
    const double east = -sinLon * d[0] + cosLon * d[1];
    const double north = -sinLat * cosLon * d[0] - sinLat * sinLon * d[1] + cosLat * d[2];
    const double up = cosLat * cosLon * d[0] + cosLat * sinLon * d[1] + sinLat * d[2];
    double azimuth = std::atan2(east, north) / kDegree;
    if (azimuth < 0.0) {
        azimuth += 360.0;
    }
    const double elevation = std::atan2(up, std::sqrt(east * east + north * north)) / kDegree;
    const double rangeRate = (d[0] * velocity[0] + d[1] * velocity[1] + d[2] * velocity[2]) / range;
    return {&satellite, azimuth, elevation, range, rangeRate, position, velocity};
}

std::vector<SatelliteView> Constellation::Visible(double seconds, double maskDegrees,
                                                  std::size_t limit) const {
    std::vector<SatelliteView> visible;
    for (const Satellite& satellite : satellites_) {
        SatelliteView view = View(satellite, seconds);
        if (view.elevation >= maskDegrees && visible.size() < limit) {
            visible.push_back(view);
        }
    }
    return visible;
}

}  // namespace gn::demo
