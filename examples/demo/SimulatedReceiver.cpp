#include "SimulatedReceiver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace gn::demo {
namespace {

constexpr double kElevationMask = 5.0;      // degrees
constexpr std::size_t kMaxSatellites = 24;  // an epoch's capacity
constexpr long kNavigationInterval = 750;   // almanac, ionosphere and UTC: 12.5 minutes
constexpr long kGpsEphemerisInterval = 7200;
constexpr long kGlonassEphemerisInterval = 1800;
constexpr double kDegree = 3.14159265358979323846 / 180.0;

struct Carriers {
    double first;   // Hz
    double second;  // Hz
};

Carriers CarriersOf(const Satellite& satellite) {
    if (satellite.system == GnssSystem::kGps) {
        return {1575.42e6, 1227.60e6};
    }
    return {1602.0e6 + satellite.channel * 0.5625e6, 1246.0e6 + satellite.channel * 0.4375e6};
}

}  // namespace

const ReceiverProfile* FindReceiverProfile(int id) {
    for (const ReceiverProfile& profile : kReceiverProfiles) {
        if (profile.id == id) {
            return &profile;
        }
    }
    return nullptr;
}

SimulatedReceiver::SimulatedReceiver(const ReceiverSettings& settings)
    : settings_(settings), random_(settings.seed) {}

double SimulatedReceiver::Noise(double sigma) {
    return sigma * normal_(random_);
}

Gps_Time SimulatedReceiver::TimeOf(long epoch) const {
    Gps_Time time(static_cast<unsigned short>(settings_.startWeek), settings_.startSeconds);
    time += static_cast<double>(epoch);
    return time;
}

void SimulatedReceiver::DecodeEpoch(long epoch, const Publish& publish) {
    std::vector<SatelliteView> visible;
    for (const SatelliteView& view :
         constellation_.Visible(static_cast<double>(epoch), kElevationMask, kMaxSatellites)) {
        if (view.satellite->system == GnssSystem::kGps || settings_.profile.glonass) {
            visible.push_back(view);
        }
    }
    // The receiver clock drifts by about 10 ns per second and is steered back each millisecond.
    clockOffset_ = std::fmod(clockOffset_ + 1.0e-8 + Noise(1.0e-10), 1.0e-3);
    UpdateTracking(epoch, visible);
    PublishObservations(epoch, visible, publish);
    PublishStatus(epoch, visible, publish);
    PublishEphemerides(epoch, visible, publish);
    PublishSbas(epoch, visible, publish);
    if (epoch % kNavigationInterval == 0) {
        PublishAlmanacs(epoch, publish);
        PublishIonosphereAndUtc(epoch, publish);
    }
    if (epoch % 60 == 0) {
        PublishSensors(epoch, publish);
    }
}

void SimulatedReceiver::UpdateTracking(long epoch, std::span<const SatelliteView> visible) {
    std::map<int, Tracking> next;
    for (const SatelliteView& view : visible) {
        const int id = view.satellite->id;
        auto it = tracking_.find(id);
        if (it != tracking_.end()) {
            next[id] = it->second;
        } else {
            Tracking fresh;
            fresh.since = epoch;
            fresh.ambiguity1 = std::round(Noise(2.0e6));
            fresh.ambiguity2 = std::round(Noise(2.0e6));
            next[id] = fresh;
        }
    }
    tracking_ = std::move(next);
}

// The signals each receiver profile tracks, in the order of the epoch's availability list.
std::vector<ObsType> SimulatedReceiver::Signals() const {
    std::vector<ObsType> signals = {ObsC1, ObsP1};
    if (settings_.profile.secondFrequency) {
        signals.push_back(ObsP2);
    }
    if (settings_.profile.l2c) {
        signals.push_back(Obs12);
    }
    return signals;
}

void SimulatedReceiver::WriteSatellite(RawObsBlock& epoch, int i, const SatelliteView& view,
                                       long epochNumber, std::span<const ObsType> signals) {
    const Satellite& satellite = *view.satellite;
    const Carriers carriers = CarriersOf(satellite);
    const double sinElevation = std::sin(view.elevation * kDegree);
    const double mapping =
        1.0 / std::sqrt(1.0 - std::pow(0.95 * std::cos(view.elevation * kDegree), 2));
    const double iono1 = 4.0 * mapping;
    const double iono2 = iono1 * std::pow(carriers.first / carriers.second, 2);
    const double tropo =
        2.4 / std::sin(std::sqrt(view.elevation * view.elevation + 6.25) * kDegree);
    const double base = view.range + kSpeedOfLight * clockOffset_ + tropo;
    const double snr = 30.0 + 20.0 * sinElevation + Noise(0.7);
    const Tracking& tracking = tracking_[satellite.id];
    const int lli = tracking.since == epochNumber ? 1 : 0;

    epoch.IdWrite(i, satellite.id);
    epoch.EleWrite(i, view.elevation);
    epoch.AziWrite(i, view.azimuth);
    epoch.SvFlagsWrite(i, 0);
    epoch.FreqIdWrite(i, satellite.channel);
    for (ObsType signal : signals) {
        if (signal == Obs12 && !satellite.l2c) {
            continue;
        }
        const bool second = signal == ObsP2 || signal == Obs12;
        const double wavelength = kSpeedOfLight / (second ? carriers.second : carriers.first);
        const double iono = second ? iono2 : iono1;
        const double ambiguity = second ? tracking.ambiguity2 : tracking.ambiguity1;
        const double signalLoss = signal == ObsC1   ? 0.0
                                  : signal == ObsP1 ? 3.0
                                  : signal == ObsP2 ? 8.0
                                                    : 4.0;
        epoch.CodeWrite(i, signal, base + iono + Noise(signal == ObsC1 ? 0.3 : 0.2));
        epoch.PhaseWrite(i, signal, (base - iono) / wavelength + ambiguity + Noise(0.002));
        epoch.DopplerWrite(i, signal, -view.rangeRate / wavelength + Noise(0.05));
        epoch.SNRWrite(i, signal, static_cast<float>(snr - signalLoss));
        epoch.LliWrite(i, signal, lli);
    }
    const auto index = static_cast<unsigned char>(i);
    epoch.xecfW(index, view.position.data());
    epoch.rawRangeW(index, view.range);
    epoch.iodeW(static_cast<unsigned char>(satellite.id),
                static_cast<unsigned char>((epochNumber / kGpsEphemerisInterval) % 256));
}

RawObsBlock* SimulatedReceiver::Epoch(long epochNumber, std::span<const SatelliteView> visible) {
    const Gps_Time time = TimeOf(epochNumber);
    const std::vector<ObsType> signals = Signals();
    auto* epoch = new RawObsBlock();
    epoch->SetStationID(settings_.stationId);
    epoch->WeekWrite(time.week);
    epoch->SecWrite(time.sec);
    epoch->ClockOffsetWrite(clockOffset_);
    epoch->GpsToGloOffsetWrite(settings_.profile.glonass ? 2.5e-8 : 0.0);
    epoch->AvailFreqTypesWrite(static_cast<int>(signals.size()), signals.data());
    epoch->SetL2CsWithLegacyFallback(settings_.profile.l2c);
    epoch->flagsW(0x0001);
    for (std::size_t i = 0; i < visible.size(); ++i) {
        WriteSatellite(*epoch, static_cast<int>(i), visible[i], epochNumber, signals);
    }
    epoch->NumSatWrite(static_cast<int>(visible.size()));
    return epoch;
}

// The processing stage's ambiguity results for each satellite of the epoch: wide-lane (NW),
// ionosphere-free (NC) and narrow-lane (NL1) ambiguities that settle the longer a satellite
// is tracked.
QualityProcObsBlock* SimulatedReceiver::Processed(RawObsBlock& observations, long epochNumber,
                                                  std::span<const SatelliteView> visible) {
    auto* processed = new QualityProcObsBlock(&observations);
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const Tracking& tracking = tracking_[visible[i].satellite->id];
        const auto slot = static_cast<unsigned char>(i);
        const auto tracked = static_cast<unsigned int>(epochNumber - tracking.since + 1);
        const double settle = 1.0 / std::sqrt(static_cast<double>(tracked));
        const double wideLane = tracking.ambiguity1 - tracking.ambiguity2;
        processed->ambNWW(slot, wideLane + Noise(0.3 * settle));
        processed->variNWW(slot, 0.09 * settle * settle);
        processed->chi2NWW(slot, 1.0 + Noise(0.1) * settle);
        processed->numNWW(slot, tracked);
        processed->secsNWW(slot, static_cast<double>(tracked - 1));
        processed->ambNCW(slot, tracking.ambiguity1 * 0.5 + Noise(0.5 * settle));
        processed->variNCW(slot, 0.25 * settle * settle);
        processed->ambNL1W(slot, tracking.ambiguity1 + Noise(0.1 * settle));
        processed->variNL1W(slot, 0.01 * settle * settle);
    }
    processed->rcvClockW(clockOffset_ * kSpeedOfLight);
    return processed;
}

void SimulatedReceiver::PublishObservations(long epoch, std::span<const SatelliteView> visible,
                                            const Publish& publish) {
    RawObsBlock* observations = Epoch(epoch, visible);
    QualityProcObsBlock* processed = Processed(*observations, epoch, visible);
    publish(observations);
    publish(processed);
}

// GPS ephemerides, in the order the demo's decoder fills KeplerData: int1 satellite, int2
// week, real1 toe, real2 sqrt(A), real3 e, real4 i0, real5 Omega0, real6 omega, real7 M0,
// real8 delta n, real9 IDOT, real10 Omega dot, real11-real16 cuc, cus, crc, crs, cic, cis,
// real17-real19 af0, af1, af2, real20 TGD, int3 IODE, real21 toc, int4 IODC, int5 health,
// int6 URA index, int7 fit interval flag, real22 transmission time.
KeplerData SimulatedReceiver::GpsEphemeris(const Satellite& satellite, long epoch) {
    const Gps_Time now = TimeOf(epoch);
    const double toe = std::floor(now.sec / kGpsEphemerisInterval) * kGpsEphemerisInterval;
    KeplerData k;
    k.int1 = satellite.id;
    k.int2 = now.week;
    k.real1 = toe;
    k.real2 = std::sqrt(satellite.radius);
    k.real3 = 0.002 + 0.0005 * (satellite.id % 7);
    k.real4 = satellite.inclination;
    k.real5 = satellite.node;
    k.real6 = 0.3 * (satellite.id % 5);
    k.real7 = satellite.latitude;
    k.real8 = 4.5e-9;
    k.real9 = 1.0e-10;
    k.real10 = -8.0e-9;
    k.real11 = 1.0e-6 + Noise(1.0e-7);
    k.real12 = 8.0e-6 + Noise(1.0e-7);
    k.real13 = 200.0 + Noise(5.0);
    k.real14 = 20.0 + Noise(1.0);
    k.real15 = 5.0e-8 + Noise(1.0e-9);
    k.real16 = -3.0e-8 + Noise(1.0e-9);
    k.real17 = 1.0e-4 * (satellite.id % 9 - 4);
    k.real18 = 1.0e-12 * (satellite.id % 3);
    k.real19 = 0.0;
    k.real20 = -1.0e-8 + 1.0e-9 * (satellite.id % 4);
    k.int3 = static_cast<int>(toe / kGpsEphemerisInterval) % 256;
    k.real21 = toe;
    k.int4 = k.int3;
    k.int5 = 0;
    k.int6 = 2;
    k.int7 = 0;
    k.real22 = now.sec;
    return k;
}

// GLONASS ephemerides: earth-fixed position, velocity and acceleration in km, km/s, km/s^2;
// real1 tb (seconds of day), float1 tau_n, float2 gamma_n, int1 slot, byte1 health, byte2
// frequency channel, byte3 age, byte4 P1, byte5 modification, flag1 P2, uint1 tk, uint2 day
// of the four-year interval, word1 NT, int2 N4, int3 FT, byte6 Bn, byte7 P, word2 NA, int4
// tau_c (ns), byte8 P4, real2 tau_c, real3 tau_gps.
GlonassEph SimulatedReceiver::GlonassEphemeris(const SatelliteView& view, long epoch) {
    const Gps_Time now = TimeOf(epoch);
    const double secondsOfDay = std::fmod(now.sec + 10800.0 - 18.0, 86400.0);
    GlonassEph g;
    for (int k = 0; k < 3; ++k) {
        g.position[k] = view.position[k] / 1000.0;
        g.velocity[k] = view.velocity[k] / 1000.0;
        g.acceleration[k] = static_cast<float>(Noise(2.0e-9));
    }
    g.real1 = std::floor(secondsOfDay / 900.0) * 900.0;
    g.float1 = static_cast<float>(1.0e-5 * ((view.satellite->id % 11) - 5));
    g.float2 = static_cast<float>(1.0e-12 * ((view.satellite->id % 3) - 1));
    g.int1 = view.satellite->id - kGlonassIdOffset;
    g.byte1 = 0;
    g.byte2 = static_cast<signed char>(view.satellite->channel);
    g.byte3 = 1;
    g.byte4 = 1;
    g.byte5 = 1;
    g.flag1 = 1;
    g.uint1 = static_cast<unsigned int>(secondsOfDay);
    g.uint2 = 400;
    g.word1 = 400;
    g.int2 = 8;
    g.int3 = 0;
    g.byte6 = 0;
    g.byte7 = 3;
    g.word2 = 400;
    g.int4 = 12;
    g.byte8 = 0;
    g.real2 = 1.2e-8;
    g.real3 = 2.8e-9;
    return g;
}

void SimulatedReceiver::PublishEphemerides(long epoch, std::span<const SatelliteView> visible,
                                           const Publish& publish) {
    for (const SatelliteView& view : visible) {
        Tracking& tracking = tracking_[view.satellite->id];
        const bool gps = view.satellite->system == GnssSystem::kGps;
        const long interval = gps ? kGpsEphemerisInterval : kGlonassEphemerisInterval;
        if (tracking.ephemerisSent && epoch % interval != 0) {
            continue;
        }
        tracking.ephemerisSent = true;
        if (gps) {
            const KeplerData kepler = GpsEphemeris(*view.satellite, epoch);
            auto* block = new RawEphBlock(&kepler);
            block->SetStationID(settings_.stationId);
            publish(block);
        } else {
            const GlonassEph eph = GlonassEphemeris(view, epoch);
            auto* block = new RawEphGloBlock(&eph);
            block->SetStationID(settings_.stationId);
            publish(block);
        }
    }
}

// GPS almanacs from the input record: byte1 satellite, health, word1 week modulo 256, uint1
// toa, value1 e, value2 delta i, value3 sqrt(A), value4 af0, value5 af1, value6 Omega0,
// value7 omega, value8 M0, value9 Omega dot.
void SimulatedReceiver::PublishAlmanacs(long epoch, const Publish& publish) {
    const Gps_Time now = TimeOf(epoch);
    for (const Satellite& satellite : constellation_.Satellites()) {
        if (satellite.system != GnssSystem::kGps) {
            continue;
        }
        almanac input{};
        input.byte1 = static_cast<unsigned char>(satellite.id);
        input.health = 0;
        input.word1 = static_cast<short>(now.week % 256);
        input.uint1 = static_cast<unsigned int>(std::floor(now.sec / 4096.0) * 4096.0);
        input.value1 = 0.002 + 0.0005 * (satellite.id % 7);
        input.value2 = satellite.inclination - 0.3 * 3.14159265358979323846;
        input.value3 = std::sqrt(satellite.radius);
        input.value4 = 1.0e-4 * (satellite.id % 9 - 4);
        input.value5 = 1.0e-12 * (satellite.id % 3);
        input.value6 = satellite.node;
        input.value7 = 0.3 * (satellite.id % 5);
        input.value8 = satellite.latitude;
        input.value9 = -8.0e-9;
        auto* block = new RawAlmBlock(&input);
        block->SetStationID(settings_.stationId);
        publish(block);
    }
}

void SimulatedReceiver::PublishIonosphereAndUtc(long epoch, const Publish& publish) {
    const Gps_Time time = TimeOf(epoch);
    const auto received = static_cast<unsigned int>(time.secondsSinceGPS());
    IONOT iono{{1.1176e-8, 7.4506e-9, -5.9605e-8, -5.9605e-8},
               {90112.0, 0.0, -196608.0, -65536.0},
               received};
    publish(new IonoRawBlock(&iono));
    UTCT utc{};
    utc.offset = -9.3132e-10;
    utc.drift = -2.6645e-15;
    utc.referenceTime = 405504.0;
    utc.referenceWeek = settings_.startWeek % 1024;  // broadcast modulo 1024
    utc.leapSeconds = 18;
    utc.changeWeek = 137;
    utc.changeDay = 7;
    utc.changeLeapSeconds = 18;
    utc.receivedTime = static_cast<int>(received);
    auto* block = new UTCTimeBlock(&utc);
    block->SetStationID(settings_.stationId);
    publish(block);
}

// PDOP of the satellites in view: the position part of the inverse of GᵀG, G holding each
// satellite's unit line of sight and 1 for the clock.
double SimulatedReceiver::Pdop(std::span<const SatelliteView> visible) const {
    double normal[4][8] = {};
    for (const SatelliteView& view : visible) {
        double row[4] = {0.0, 0.0, 0.0, 1.0};
        for (int k = 0; k < 3; ++k) {
            row[k] = (constellation_.Station()[k] - view.position[k]) / view.range;
        }
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                normal[r][c] += row[r] * row[c];
            }
        }
    }
    for (int r = 0; r < 4; ++r) {
        normal[r][4 + r] = 1.0;
    }
    // Gauss-Jordan elimination with partial pivoting.
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r) {
            if (std::fabs(normal[r][c]) > std::fabs(normal[pivot][c])) {
                pivot = r;
            }
        }
        if (std::fabs(normal[pivot][c]) < 1e-12) {
            return 99.9;  // too few satellites for a solution
        }
        std::swap(normal[c], normal[pivot]);
        const double scale = normal[c][c];
        for (double& value : normal[c]) {
            value /= scale;
        }
        for (int r = 0; r < 4; ++r) {
            if (r != c) {
                const double factor = normal[r][c];
                for (int k = 0; k < 8; ++k) {
                    normal[r][k] -= factor * normal[c][k];
                }
            }
        }
    }
    return std::sqrt(normal[0][4] + normal[1][5] + normal[2][6]);
}

void SimulatedReceiver::FillSolution(PositionBlockBase& solution, long epoch, double sigma) {
    const Gps_Time time = TimeOf(epoch);
    solution.seconds = time.sec;
    solution.week = time.week;
    for (int k = 0; k < 3; ++k) {
        solution.position[k] = constellation_.Station()[k] + Noise(sigma);
        solution.covariance[k] = sigma * sigma;
        solution.covariance[3 + k] = 0.1 * sigma * sigma;
    }
    solution.positionValid = true;
    solution.covarianceValid = true;
    solution.processingOk = true;
    solution.stationId = settings_.stationId;
}

void SimulatedReceiver::PublishStatus(long epoch, std::span<const SatelliteView> visible,
                                      const Publish& publish) {
    auto* tracking = new SatEpochBlock();
    const std::size_t slots = std::min<std::size_t>(visible.size(), SatEpochBlock::kSlots);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        const SatelliteView& view = visible[slot];
        const double snr = 30.0 + 20.0 * std::sin(view.elevation * kDegree);
        tracking->ids[slot] = static_cast<unsigned char>(view.satellite->id);
        tracking->elevations[slot] = static_cast<unsigned short>(std::lround(view.elevation));
        tracking->azimuths[slot] = static_cast<int>(std::lround(view.azimuth));
        tracking->snrs[0][slot] = static_cast<unsigned char>(std::lround(snr));
        tracking->snrs[1][slot] = static_cast<unsigned char>(std::lround(snr - 8.0));
        tracking->snrs[2][slot] = view.satellite->l2c ? static_cast<unsigned char>(snr - 4.0) : 0;
    }
    tracking->SetNumSat(static_cast<int>(slots));
    tracking->refTime = TimeOf(epoch).secondsSinceGPS();
    tracking->pdop = Pdop(visible);
    tracking->SetStationID(settings_.stationId);
    publish(tracking);

    auto* solution = new PositionVelBlock();
    FillSolution(*solution, epoch, 1.5);
    for (double& component : solution->velocity) {
        component = Noise(0.02);
    }
    solution->velocityValid = true;
    solution->clockOffset = clockOffset_;
    solution->clockDrift = 1.0e-8;
    solution->clockOffsetValid = true;
    solution->clockDriftValid = true;
    publish(solution);

    if (epoch % 10 == 0) {
        // The smoothed position of the last ten seconds.
        auto* smoothed = new PositionBlock();
        FillSolution(*smoothed, epoch, 0.5);
        publish(smoothed);
    }
    if (epoch % 60 == 0) {
        auto* sky = new SatAlmanacBlock();
        for (const Satellite& satellite : constellation_.Satellites()) {
            const SatelliteView view = constellation_.View(satellite, static_cast<double>(epoch));
            sky->elevations[satellite.id] = view.elevation;
            sky->azimuths[satellite.id] = view.azimuth;
        }
        sky->SetStationID(settings_.stationId);
        publish(sky);
    }
}

// SBAS fast corrections every 6 seconds for the GPS satellites in view.
void SimulatedReceiver::PublishSbas(long epoch, std::span<const SatelliteView> visible,
                                    const Publish& publish) {
    if (epoch % 6 != 0) {
        return;
    }
    const double time = TimeOf(epoch).secondsSinceGPS();
    const double groupTimes[WAASData::kGroups] = {time - 2.0, time - 3.0, time - 4.0, time - 5.0};
    auto* corrections = new WAASData(time, 123, groupTimes);
    corrections->SetMessage(2);
    corrections->SetWorking(0);
    int entries = 0;
    for (const SatelliteView& view : visible) {
        if (view.satellite->system == GnssSystem::kGps && entries < WAASData::kCapacity) {
            corrections->Add(view.satellite->id, 5 + view.satellite->id % 3, Noise(1.5), 1);
            ++entries;
        }
    }
    corrections->SetStationID(settings_.stationId);
    publish(corrections);
}

// The station's weather sensor, tilt meter and power supply, once a minute.
void SimulatedReceiver::PublishSensors(long epoch, const Publish& publish) {
    const double time = TimeOf(epoch).secondsSinceGPS();
    const double hours = static_cast<double>(epoch) / 3600.0;
    auto* weather = new WeatherData(time, 12.5 + 0.8 * hours + Noise(0.05), 64.0 + Noise(0.3),
                                    955.2 + Noise(0.05));
    weather->SetStationID(settings_.stationId);
    publish(weather);

    char tilt[64];
    std::snprintf(tilt, sizeof tilt, "X=%+.4f Y=%+.4f", 0.012 + Noise(0.0005),
                  -0.004 + Noise(0.0005));
    auto* meter = new MetTiltData(time, CString("*0100P9"), CString(tilt));
    meter->SetStationID(settings_.stationId);
    publish(meter);

    Voltage_Data reading{};
    reading.temperature = 31;
    reading.battery = 87;
    reading.powerSupply = 12.3 + Noise(0.02);
    std::snprintf(reading.externalPower, sizeof reading.externalPower, "%.1f V", 12.3);
    std::snprintf(reading.internalPower, sizeof reading.internalPower, "%.1f V", 7.4);
    std::snprintf(reading.currentSource, sizeof reading.currentSource, "external");
    auto* power = new VoltageBlock(&reading);
    power->time = time;
    power->SetStationID(settings_.stationId);
    publish(power);
}

}  // namespace gn::demo
