#include "SimulatedReceiver.h"

#include <cmath>

namespace gn::demo {
namespace {

constexpr double kElevationMask = 5.0;      // degrees
constexpr std::size_t kMaxSatellites = 24;  // an epoch's capacity
constexpr long kNavigationInterval = 750;   // almanac, ionosphere and UTC: 12.5 minutes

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

void SimulatedReceiver::PublishObservations(long /*epoch*/,
                                            std::span<const SatelliteView> /*visible*/,
                                            const Publish& /*publish*/) {}

void SimulatedReceiver::PublishEphemerides(long /*epoch*/,
                                           std::span<const SatelliteView> /*visible*/,
                                           const Publish& /*publish*/) {}

void SimulatedReceiver::PublishAlmanacs(long /*epoch*/, const Publish& /*publish*/) {}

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

void SimulatedReceiver::PublishStatus(long /*epoch*/, std::span<const SatelliteView> /*visible*/,
                                      const Publish& /*publish*/) {}

void SimulatedReceiver::PublishSbas(long /*epoch*/, std::span<const SatelliteView> /*visible*/,
                                    const Publish& /*publish*/) {}

void SimulatedReceiver::PublishSensors(long /*epoch*/, const Publish& /*publish*/) {}

}  // namespace gn::demo
