// The demo's decoder: turns the output of a simulated receiver into GnDecoder blocks.
//
// Each call decodes one second of receiver output: an observation epoch and its
// quality-processed form, the tracking status and a position/velocity solution every second;
// a smoothed position every 10 seconds; SBAS fast corrections every 6 seconds; the sky of
// every satellite and the sensor readings every minute; almanacs, ionosphere and UTC
// parameters every 12.5 minutes; ephemerides when a satellite rises and at their broadcast
// intervals (GPS 2 hours, GLONASS 30 minutes). Every block is created with new and handed to
// `publish`, which takes ownership.
//
// Thread-safety: one decoder per thread.

#ifndef GNDECODER_EXAMPLES_DEMO_SIMULATEDRECEIVER_H_
#define GNDECODER_EXAMPLES_DEMO_SIMULATEDRECEIVER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "Constellation.h"
#include "GnDecoder/GnDecoder.h"

namespace gn::demo {

struct ReceiverProfile {
    int id;  // as offered in the receiver-type dialog
    std::string_view name;
    bool glonass;
    bool secondFrequency;
    bool l2c;
};

inline constexpr ReceiverProfile kReceiverProfiles[] = {
    {1, "Dual-frequency GPS and GLONASS receiver with L2C", true, true, true},
    {2, "Dual-frequency GPS receiver", false, true, false},
    {3, "Single-frequency GPS receiver", false, false, false},
};

// The profile with `id`; null when there is none.
const ReceiverProfile* FindReceiverProfile(int id);

struct ReceiverSettings {
    ReceiverProfile profile = kReceiverProfiles[0];
    int startWeek = 2400;
    double startSeconds = 345600.0;  // of week
    std::uint64_t seed = 1;
    int stationId = 7;
};

class SimulatedReceiver {
public:
    using Publish = std::function<void(NotifyData*)>;

    explicit SimulatedReceiver(const ReceiverSettings& settings);

    // Decodes second `epoch` of the run (0 first) and publishes its blocks.
    void DecodeEpoch(long epoch, const Publish& publish);

private:
    struct Tracking {
        long since = 0;           // first epoch of the current pass
        double ambiguity1 = 0.0;  // whole cycles
        double ambiguity2 = 0.0;
        bool ephemerisSent = false;
    };

    double Noise(double sigma);
    Gps_Time TimeOf(long epoch) const;
    void UpdateTracking(long epoch, std::span<const SatelliteView> visible);

    std::vector<ObsType> Signals() const;
    void WriteSatellite(RawObsBlock& epoch, int i, const SatelliteView& view, long epochNumber,
                        std::span<const ObsType> signals);
    RawObsBlock* Epoch(long epochNumber, std::span<const SatelliteView> visible);
    QualityProcObsBlock* Processed(RawObsBlock& observations, long epochNumber,
                                   std::span<const SatelliteView> visible);

    KeplerData GpsEphemeris(const Satellite& satellite, long epoch);
    GlonassEph GlonassEphemeris(const Satellite& satellite, long epoch);

    double Pdop(std::span<const SatelliteView> visible) const;
    void FillSolution(PositionBlockBase& solution, long epoch, double sigma);

    void PublishObservations(long epoch, std::span<const SatelliteView> visible,
                             const Publish& publish);
    void PublishEphemerides(long epoch, std::span<const SatelliteView> visible,
                            const Publish& publish);
    void PublishAlmanacs(long epoch, const Publish& publish);
    void PublishIonosphereAndUtc(long epoch, const Publish& publish);
    void PublishStatus(long epoch, std::span<const SatelliteView> visible, const Publish& publish);
    void PublishSbas(long epoch, std::span<const SatelliteView> visible, const Publish& publish);
    void PublishSensors(long epoch, const Publish& publish);

    ReceiverSettings settings_;
    Constellation constellation_;
    std::mt19937_64 random_;
    std::normal_distribution<double> normal_{0.0, 1.0};
    std::map<int, Tracking> tracking_;
    double clockOffset_ = 0.0;  // receiver clock, seconds
};

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_SIMULATEDRECEIVER_H_
