#include "Atmosphere.h"

#include <algorithm>
#include <cmath>

namespace gn::demo {
namespace {

constexpr double kPi = 3.14159265358979323846;

double Polynomial(const std::array<double, 4>& c, double x) {
    return c[0] + x * (c[1] + x * (c[2] + x * c[3]));
}

}  // namespace

double KlobucharDelay(const KlobucharParameters& parameters, double latitude, double longitude,
                      double azimuth, double elevation, double secondsOfWeek) {
    // Angles in semicircles, as the algorithm states them.
    const double e = elevation / kPi;
    const double psi = 0.0137 / (e + 0.11) - 0.022;
    const double phiI = std::clamp(latitude / kPi + psi * std::cos(azimuth), -0.416, 0.416);
    const double lambdaI = longitude / kPi + psi * std::sin(azimuth) / std::cos(phiI * kPi);
    const double phiM = phiI + 0.064 * std::cos((lambdaI - 1.617) * kPi);
    double t = std::fmod(4.32e4 * lambdaI + secondsOfWeek, 86400.0);
    if (t < 0.0) {
        t += 86400.0;
    }
    const double slant = 1.0 + 16.0 * (0.53 - e) * (0.53 - e) * (0.53 - e);
    const double amplitude = std::max(0.0, Polynomial(parameters.alpha, phiM));
    const double period = std::max(72000.0, Polynomial(parameters.beta, phiM));
    const double x = 2.0 * kPi * (t - 50400.0) / period;
    if (std::fabs(x) >= 1.57) {
        return slant * 5.0e-9;
    }
    return slant * (5.0e-9 + amplitude * (1.0 - x * x / 2.0 + x * x * x * x / 24.0));
}

double TroposphereDelay(double latitude, double height, double elevation) {
    const double h = std::max(0.0, height);
    const double pressure = 1013.25 * std::pow(1.0 - 2.2557e-5 * h, 5.2568);  // hPa
    const double temperature = 15.0 - 6.5e-3 * h + 273.16;                    // K
    const double vapour =
        6.108 * 0.7 * std::exp((17.15 * temperature - 4684.0) / (temperature - 38.45));  // hPa
    const double zenith = kPi / 2.0 - elevation;
    const double hydrostatic = 0.0022768 * pressure /
                               (1.0 - 0.00266 * std::cos(2.0 * latitude) - 0.00028 * h / 1000.0) /
                               std::cos(zenith);
    const double wet = 0.002277 * (1255.0 / temperature + 0.05) * vapour / std::cos(zenith);
    return hydrostatic + wet;
}

}  // namespace gn::demo
