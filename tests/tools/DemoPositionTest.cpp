// A single-point receiver on the simulated receiver's blocks: from the ephemerides it broadcasts
// and its ionosphere-free code, every epoch's position lands within metres of the station.
//
// The receiver here is small and plain: per epoch, the newest ephemeris of each satellite, the
// satellite's position and clock at transmission by the broadcast models (the GPS user
// algorithm, the GLONASS equations of motion), the earth's rotation during the signal's travel,
// the standard troposphere, and least squares for position, receiver clock and, with both
// systems, the GLONASS clock offset.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Atmosphere.h"
#include "Constellation.h"
#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "SimulatedReceiver.h"

namespace gn::demo {
namespace {

using Vector = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kEarthRotation = 7.2921151467e-5;
constexpr int kLeapSeconds = 18;
constexpr double kMaskDegrees = 10.0;

double Norm(const Vector& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Geodetic latitude and height of an earth-fixed point (WGS 84), by iteration.
struct Geodetic {
    double latitude;
    double longitude;
    double height;
};

Geodetic GeodeticOf(const Vector& x) {
    constexpr double a = 6378137.0;
    constexpr double f = 1.0 / 298.257223563;
    const double e2 = f * (2.0 - f);
    const double p = std::hypot(x[0], x[1]);
    double latitude = std::atan2(x[2], p * (1.0 - e2));
    double height = 0.0;
    for (int iteration = 0; iteration < 10; ++iteration) {
        const double n = a / std::sqrt(1.0 - e2 * std::sin(latitude) * std::sin(latitude));
        height = p / std::cos(latitude) - n;
        latitude = std::atan2(x[2], p * (1.0 - e2 * n / (n + height)));
    }
    return {latitude, std::atan2(x[1], x[0]), height};
}

// Elevation (radians) of `satellite` seen from `receiver`.
double ElevationOf(const Vector& receiver, const Vector& satellite) {
    const Geodetic g = GeodeticOf(receiver);
    const Vector up = {std::cos(g.latitude) * std::cos(g.longitude),
                       std::cos(g.latitude) * std::sin(g.longitude), std::sin(g.latitude)};
    Vector d{};
    for (std::size_t k = 0; k < 3; ++k) {
        d[k] = satellite[k] - receiver[k];
    }
    return std::asin((d[0] * up[0] + d[1] * up[1] + d[2] * up[2]) / Norm(d));
}

// Solves the normal equations (n unknowns, at most 5) in place; false when singular.
bool Solve(std::array<std::array<double, 6>, 5>& m, int n) {
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r) {
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) {
                pivot = r;
            }
        }
        if (std::fabs(m[pivot][c]) < 1e-9) {
            return false;
        }
        std::swap(m[c], m[pivot]);
        for (int r = 0; r < n; ++r) {
            if (r != c) {
                const double factor = m[r][c] / m[c][c];
                for (int k = c; k <= n; ++k) {
                    m[r][k] -= factor * m[c][k];
                }
            }
        }
    }
    for (int r = 0; r < n; ++r) {
        m[r][n] /= m[r][r];
    }
    return true;
}

struct Measurement {
    int id;
    bool glonass;
    double code;  // ionosphere-free, metres
};

struct Fix {
    bool valid = false;
    Vector position{};
    double worstResidual = 0.0;  // metres
    int satellites = 0;
};

class SinglePointReceiver {
public:
    void Take(NotifyData* block) {
        if (auto* gps = dynamic_cast<ARawEphBlock*>(block)) {
            const gn::GpsEphemerisFields fields = gn::FromKepler(*gps->GetKepler());
            gps_[fields.prn] = fields;
        } else if (auto* glonass = dynamic_cast<ARawEphGloBlock*>(block)) {
            const gn::GlonassEphemerisFields fields = gn::FromGlonassEph(*glonass->GetEph());
            glonass_[gn::SatelliteId(gn::System::kGlonass, fields.slot)] = fields;
        }
    }

    Fix Position(RawObsBlock& epoch) {
        const double received =
            Gps_Time(static_cast<unsigned short>(epoch.Week()), epoch.Sec()).secondsSinceGPS();
        std::vector<Measurement> measurements;
        bool anyGlonass = false;
        for (int i = 0; i < epoch.NumSat(); ++i) {
            const int id = epoch.IdRead(i);
            const bool glonass = id > kGlonassIdOffset;
            if ((glonass ? glonass_.count(id) : gps_.count(id)) == 0) {
                continue;
            }
            // f1/f2 is 77/60 for GPS and 9/7 on every GLONASS channel.
            const double ratio = glonass ? 9.0 / 7.0 : 77.0 / 60.0;
            const double gamma = ratio * ratio;
            const double p1 = epoch.CodeRead(i, ObsP1);
            const double p2 = epoch.CodeRead(i, ObsP2);
            measurements.push_back({id, glonass, (gamma * p1 - p2) / (gamma - 1.0)});
            anyGlonass = anyGlonass || glonass;
        }
        const int unknowns = anyGlonass ? 5 : 4;
        std::array<double, 5> x{};  // position, receiver clock, GLONASS clock offset (metres)
        Fix fix;
        for (int iteration = 0; iteration < 10; ++iteration) {
            std::array<std::array<double, 6>, 5> normal{};
            const Vector receiver = {x[0], x[1], x[2]};
            // The troposphere and the mask once the estimate is near the ground.
            const bool nearSurface = std::fabs(GeodeticOf(receiver).height) < 1.0e4;
            double worst = 0.0;
            int used = 0;
            for (const Measurement& m : measurements) {
                double clock = 0.0;
                const Vector satellite = SatelliteAt(m, received - m.code / kSpeedOfLight, clock);
                // The satellite's position turned into the earth-fixed frame of the reception.
                double range = 0.0;
                Vector d{};
                for (std::size_t k = 0; k < 3; ++k) {
                    d[k] = satellite[k] - receiver[k];
                }
                range = Norm(d) + kEarthRotation * (satellite[0] * x[1] - satellite[1] * x[0]) /
                                      kSpeedOfLight;
                double troposphere = 0.0;
                if (nearSurface) {
                    const double elevation = ElevationOf(receiver, satellite);
                    if (elevation < kMaskDegrees * kPi / 180.0) {
                        continue;
                    }
                    const Geodetic g = GeodeticOf(receiver);
                    troposphere = TroposphereDelay(g.latitude, g.height, elevation);
                }
                const double predicted =
                    range + x[3] + (m.glonass ? x[4] : 0.0) - kSpeedOfLight * clock + troposphere;
                const double residual = m.code - predicted;
                std::array<double, 5> row = {-d[0] / Norm(d), -d[1] / Norm(d), -d[2] / Norm(d), 1.0,
                                             m.glonass ? 1.0 : 0.0};
                for (int r = 0; r < unknowns; ++r) {
                    for (int c = 0; c < unknowns; ++c) {
                        normal[r][c] += row[r] * row[c];
                    }
                    normal[r][unknowns] += row[r] * residual;
                }
                worst = std::max(worst, std::fabs(residual));
                ++used;
            }
            if (used < unknowns || !Solve(normal, unknowns)) {
                return fix;
            }
            double step = 0.0;
            for (int k = 0; k < unknowns; ++k) {
                x[k] += normal[k][unknowns];
                step += k < 3 ? normal[k][unknowns] * normal[k][unknowns] : 0.0;
            }
            fix.worstResidual = worst;
            fix.satellites = used;
            if (std::sqrt(step) < 1e-3 && nearSurface) {
                fix.valid = true;
                break;
            }
        }
        fix.position = {x[0], x[1], x[2]};
        return fix;
    }

private:
    // The satellite's earth-fixed position when it sent what reached the receiver at
    // `sent` (by the satellite's clock), and its clock offset then.
    Vector SatelliteAt(const Measurement& m, double sent, double& clock) const {
        if (!m.glonass) {
            const gn::GpsEphemerisFields& k = gps_.at(m.id);
            const double toe = k.week * Gps_Time::kSecondsPerWeek + k.toe;
            clock = GpsBroadcastModel(k, sent - toe).clockOffset;
            return GpsBroadcastModel(k, sent - clock - toe).position;
        }
        const gn::GlonassEphemerisFields& g = glonass_.at(m.id);
        const gn::GlonassDay day{g.n4, static_cast<int>(g.dayOfFourYears), g.tb};
        const double tb = gn::GpsTimeOfGlonassDay(day, kLeapSeconds).secondsSinceGPS();
        clock = -g.tauN + g.gammaN * (sent - tb);
        GlonassState state;
        for (std::size_t k = 0; k < 3; ++k) {
            state.position[k] = g.position[k] * 1000.0;
            state.velocity[k] = g.velocity[k] * 1000.0;
        }
        return MoveGlonass(state, sent - clock - tb, 60.0).position;
    }

    std::map<int, gn::GpsEphemerisFields> gps_;
    std::map<int, gn::GlonassEphemerisFields> glonass_;
};

struct Case {
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

    std::string name;
    int receiver;  // profile
    int startWeek;
    double startSeconds;  // of week
    long epochs;
};

// Across new ephemerides (GPS every 2 hours, GLONASS every 30 minutes) and a week's end.
const Case kCases[] = {
    {"GpsAndGlonass", 1, 2400, 345600.0, 7800},
    {"GpsOnly", 2, 2400, 345600.0, 3600},
    {"AcrossTheWeekEnd", 1, 2400, 604800.0 - 2400.0, 4800},
};

class DemoPosition : public testing::TestWithParam<Case> {};

TEST_P(DemoPosition, EveryEpochLandsOnTheStation) {
    const Case& c = GetParam();
    ReceiverSettings settings;
    settings.profile = *FindReceiverProfile(c.receiver);
    settings.startWeek = c.startWeek;
    settings.startSeconds = c.startSeconds;
    SimulatedReceiver simulator(settings);
    const Vector station = Constellation().Station();
    SinglePointReceiver receiver;
    int fixes = 0;
    Vector sum{};
    for (long epoch = 0; epoch < c.epochs; ++epoch) {
        const bool solve = epoch % 100 == 0;
        std::vector<NotifyData*> blocks;
        simulator.DecodeEpoch(epoch, [&](NotifyData* block) { blocks.push_back(block); });
        for (NotifyData* block : blocks) {
            receiver.Take(block);
        }
        for (NotifyData* block : blocks) {
            // The raw epoch, not its quality-processed form.
            auto* observations = dynamic_cast<RawObsBlock*>(block);
            if (solve && observations != nullptr &&
                dynamic_cast<QualityProcObsBlock*>(block) == nullptr) {
                const Fix fix = receiver.Position(*observations);
                ASSERT_TRUE(fix.valid) << "epoch " << epoch;
                Vector error{};
                for (std::size_t k = 0; k < 3; ++k) {
                    error[k] = fix.position[k] - station[k];
                    sum[k] += error[k];
                }
                EXPECT_LT(Norm(error), 15.0)
                    << "epoch " << epoch << ", " << fix.satellites << " satellites";
                // Each satellite agrees with the others: no orbit or clock of its own.
                EXPECT_LT(fix.worstResidual, 6.0) << "epoch " << epoch;
                EXPECT_GE(fix.satellites, 6) << "epoch " << epoch;
                ++fixes;
            }
            block->Delete();
        }
    }
    ASSERT_EQ(fixes, (c.epochs + 99) / 100);
    // Without a bias: the noise averages out.
    const Vector mean = {sum[0] / fixes, sum[1] / fixes, sum[2] / fixes};
    EXPECT_LT(Norm(mean), 1.0) << mean[0] << " " << mean[1] << " " << mean[2];
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoPosition, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace gn::demo
