// The delays the simulated signals meet on their way, as the models a single-point receiver
// corrects them with: the ionosphere of the broadcast (Klobuchar) parameters and the
// troposphere of the Saastamoinen model in a standard atmosphere.
//
// Thread-safety: plain functions of their arguments.

#ifndef GNDECODER_EXAMPLES_DEMO_ATMOSPHERE_H_
#define GNDECODER_EXAMPLES_DEMO_ATMOSPHERE_H_

#include <array>

namespace gn::demo {

struct KlobucharParameters {
    std::array<double, 4> alpha{};  // s, s/semicircle, ...
    std::array<double, 4> beta{};   // s, s/semicircle, ...
};

// The ionospheric delay on GPS L1, seconds, of the GPS single-frequency user algorithm: for a
// user at `latitude`, `longitude` (radians) seeing a satellite at `azimuth`, `elevation`
// (radians) at `secondsOfWeek` GPS time. Other carriers see it scaled by (f_L1 / f)^2.
double KlobucharDelay(const KlobucharParameters& parameters, double latitude, double longitude,
                      double azimuth, double elevation, double secondsOfWeek);

// The tropospheric delay, metres, at `elevation` (radians) for a station at `latitude`
// (radians) and `height` (metres), in the standard atmosphere with 70 % humidity.
double TroposphereDelay(double latitude, double height, double elevation);

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_ATMOSPHERE_H_
