#include "SimulatedReceiver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Atmosphere.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/gnss/SignalTable.h"

namespace gn::demo {
namespace {

constexpr double kElevationMask = 5.0;      // degrees
constexpr std::size_t kMaxSatellites = 24;  // an epoch's capacity
constexpr long kNavigationInterval = 750;   // almanac, ionosphere and UTC: 12.5 minutes
constexpr long kGpsEphemerisInterval = 7200;
constexpr long kGlonassEphemerisInterval = 1800;
constexpr double kDegree = 3.14159265358979323846 / 180.0;
constexpr double kReceiverClockDrift = 1.0e-8;  // s/s

// The ionosphere the signals cross is the one the receiver broadcasts.
constexpr KlobucharParameters kIonosphere{{1.1176e-8, 7.4506e-9, -5.9605e-8, -5.9605e-8},
                                          {90112.0, 0.0, -196608.0, -65536.0}};

struct Carriers {
    double first;   // Hz
    double second;  // Hz
};

double CarrierOf(System system, std::string_view signal, int channel) {
    return SignalTable::CarrierFrequency(system, signal, channel).value_or(0.0);
}

Carriers CarriersOf(const Satellite& satellite) {
    return {CarrierOf(satellite.system, "1C", satellite.channel),
            CarrierOf(satellite.system, "2P", satellite.channel)};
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
    // The receiver clock drifts by about 10 ns per second and is steered back each millisecond.
    clockOffset_ = std::fmod(clockOffset_ + kReceiverClockDrift + Noise(1.0e-10), 1.0e-3);
    // The epoch is the receiver clock's whole second: the signals arrived that much earlier.
    const double reception = static_cast<double>(epoch) - clockOffset_;
    std::vector<SatelliteView> visible;
    for (const SatelliteView& view :
         constellation_.Visible(reception, kElevationMask, kMaxSatellites)) {
        if (view.satellite->system == System::kGps || settings_.profile.glonass) {
            visible.push_back(view);
        }
    }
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
    const double elevation = view.elevation * kDegree;
    const double received = TimeOf(epochNumber).sec - clockOffset_;
    const double ionoL1 =
        kSpeedOfLight * KlobucharDelay(kIonosphere, constellation_.Latitude(),
                                       constellation_.Longitude(), view.azimuth * kDegree,
                                       elevation, received);
    const double gpsL1 = CarrierOf(System::kGps, "1C", 0);  // the frequency of the model's delay
    const double iono1 = ionoL1 * std::pow(gpsL1 / carriers.first, 2);
    const double iono2 = ionoL1 * std::pow(gpsL1 / carriers.second, 2);
    const double tropo =
        TroposphereDelay(constellation_.Latitude(), constellation_.Height(), elevation);
    // Both clocks: the receiver's at reception, the satellite's at transmission.
    const double base = view.range + kSpeedOfLight * (clockOffset_ - view.clockOffset) + tropo;
    // A GPS satellite's group delay: TGD on L1, (f1/f2)^2 TGD on L2, as its users correct it.
    const double groupDelay =
        satellite.system == System::kGps ? kSpeedOfLight * satellite.gps.tgd : 0.0;
    const double rangeRate =
        view.rangeRate + kSpeedOfLight * (kReceiverClockDrift - view.clockDrift);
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
        const double bias =
            second ? groupDelay * std::pow(carriers.first / carriers.second, 2) : groupDelay;
        const double ambiguity = second ? tracking.ambiguity2 : tracking.ambiguity1;
        const double signalLoss = signal == ObsC1   ? 0.0
                                  : signal == ObsP1 ? 3.0
                                  : signal == ObsP2 ? 8.0
                                                    : 4.0;
        epoch.CodeWrite(i, signal, base + iono + bias + Noise(signal == ObsC1 ? 0.3 : 0.2));
        epoch.PhaseWrite(i, signal, (base - iono) / wavelength + ambiguity + Noise(0.002));
        epoch.DopplerWrite(i, signal, -rangeRate / wavelength + Noise(0.05));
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

// GPS ephemerides, their fields named by the library's convention
// (GnDecoder/gnss/EphemerisFields.h).
KeplerData SimulatedReceiver::GpsEphemeris(const Satellite& satellite, long epoch) {
    const Gps_Time now = TimeOf(epoch);
    const double toe = std::floor(now.sec / kGpsEphemerisInterval) * kGpsEphemerisInterval;
    // The elements of toe describe the satellite's own orbit and clock.
    gn::GpsEphemerisFields k =
        constellation_.GpsElements(satellite, static_cast<double>(epoch) - (now.sec - toe), toe);
    k.prn = satellite.id;
    k.week = now.week;
    k.iode = static_cast<int>(toe / kGpsEphemerisInterval) % 256;
    k.iodc = k.iode;
    k.health = 0;
    k.uraIndex = 2;
    k.fitIntervalFlag = 0;
    k.transmissionTime = now.sec;
    return gn::ToKepler(k);
}

// GLONASS ephemerides by the same convention: earth-fixed position, velocity and acceleration
// in km, km/s, km/s^2, times of the Moscow day.
GlonassEph SimulatedReceiver::GlonassEphemeris(const Satellite& satellite, long epoch) {
    constexpr int kLeapSeconds = 18;
    const Gps_Time now = TimeOf(epoch);
    const gn::GlonassDay day = gn::GlonassDayOf(now, kLeapSeconds);
    gn::GlonassEphemerisFields g;
    g.tb = std::floor(day.secondsOfDay / 900.0) * 900.0;
    // The state and clock at tb: no lunisolar accelerations act on the simulated orbits.
    const double tb = static_cast<double>(epoch) - (day.secondsOfDay - g.tb);
    const GlonassState state = constellation_.GlonassStateAt(satellite, tb);
    for (std::size_t k = 0; k < 3; ++k) {
        g.position[k] = state.position[k] / 1000.0;
        g.velocity[k] = state.velocity[k] / 1000.0;
        g.acceleration[k] = 0.0;
    }
    g.tauN = -(satellite.glonass.clockBias + satellite.glonass.clockDrift * tb);
    g.gammaN = satellite.glonass.clockDrift;
    g.slot = gn::SatelliteNumber(satellite.id);
    g.health = 0;
    g.channel = satellite.channel;
    g.age = 1;
    g.p1 = 1;
    g.modification = 1;
    g.p2 = true;
    g.tk = static_cast<unsigned int>(day.secondsOfDay);
    g.dayOfFourYears = static_cast<unsigned int>(day.dayOfFourYears);
    g.ntBroadcast = static_cast<unsigned short>(day.dayOfFourYears);
    g.n4 = day.n4;
    g.ft = 0;
    g.bn = 0;
    g.p = 3;
    g.na = static_cast<unsigned short>(day.dayOfFourYears);
    g.tauCNanoseconds = 12;
    g.p4 = 0;
    g.tauC = 1.2e-8;
    g.tauGps = 2.8e-9;
    return gn::ToGlonassEph(g);
}

void SimulatedReceiver::PublishEphemerides(long epoch, std::span<const SatelliteView> visible,
                                           const Publish& publish) {
    for (const SatelliteView& view : visible) {
        Tracking& tracking = tracking_[view.satellite->id];
        const bool gps = view.satellite->system == System::kGps;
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
            const GlonassEph eph = GlonassEphemeris(*view.satellite, epoch);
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
        if (satellite.system != System::kGps) {
            continue;
        }
        const double toa = std::floor(now.sec / 4096.0) * 4096.0;
        const gn::GpsEphemerisFields k = constellation_.GpsElements(
            satellite, static_cast<double>(epoch) - (now.sec - toa), toa);
        almanac input{};
        input.byte1 = static_cast<unsigned char>(satellite.id);
        input.health = 0;
        input.word1 = static_cast<short>(now.week % 256);
        input.uint1 = static_cast<unsigned int>(toa);
        input.value1 = k.e;
        input.value2 = k.i0 - 0.3 * 3.14159265358979323846;
        input.value3 = k.sqrtA;
        input.value4 = k.af0;
        input.value5 = k.af1;
        input.value6 = k.omega0;
        input.value7 = k.omega;
        input.value8 = k.m0;
        input.value9 = k.omegaDot;
        auto* block = new RawAlmBlock(&input);
        block->SetStationID(settings_.stationId);
        publish(block);
    }
}

void SimulatedReceiver::PublishIonosphereAndUtc(long epoch, const Publish& publish) {
    const Gps_Time time = TimeOf(epoch);
    const auto received = static_cast<unsigned int>(time.secondsSinceGPS());
    IONOT iono{
        {kIonosphere.alpha[0], kIonosphere.alpha[1], kIonosphere.alpha[2], kIonosphere.alpha[3]},
        {kIonosphere.beta[0], kIonosphere.beta[1], kIonosphere.beta[2], kIonosphere.beta[3]},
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
    solution->clockDrift = kReceiverClockDrift;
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
        if (view.satellite->system == System::kGps && entries < WAASData::kCapacity) {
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
