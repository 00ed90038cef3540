#include "GnDecoder/rtcm/RtcmEncoder.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "rtcm/Conventions.h"
#include "rtcm/Messages.h"

namespace gn::rtcm {

namespace {

using detail::System;

constexpr int kMsmCells = 64;

void Append(std::vector<unsigned char>& out, const std::vector<unsigned char>& body) {
    const std::vector<unsigned char> frame = detail::Frame(body);
    out.insert(out.end(), frame.begin(), frame.end());
}

std::optional<double> NonZero(double value) {
    if (value == 0.0 || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Splits satellites over messages so that satellites times signals stays within 64 cells.
std::vector<std::vector<detail::SatelliteValues>> SplitForCells(
    const std::vector<detail::SatelliteValues>& satellites, System system) {
    std::vector<std::vector<detail::SatelliteValues>> groups;
    std::vector<detail::SatelliteValues> group;
    std::uint64_t signalMask = 0;
    for (const detail::SatelliteValues& satellite : satellites) {
        std::uint64_t mask = signalMask;
        for (const detail::SignalValues& signal : satellite.signals) {
            mask |= std::uint64_t{1} << detail::MsmSignalId(system, signal.code);
        }
        const auto cells = static_cast<int>(group.size() + 1) * std::popcount(mask);
        if (!group.empty() && cells > kMsmCells) {
            groups.push_back(std::move(group));
            group.clear();
            mask = 0;
            for (const detail::SignalValues& signal : satellite.signals) {
                mask |= std::uint64_t{1} << detail::MsmSignalId(system, signal.code);
            }
        }
        group.push_back(satellite);
        signalMask = mask;
    }
    if (!group.empty()) {
        groups.push_back(std::move(group));
    }
    return groups;
}

}  // namespace

RtcmEncoder::RtcmEncoder(int msm, int station)
    : msm_(msm == kMsm4 ? kMsm4 : kMsm7), station_(station) {}

std::vector<unsigned char> RtcmEncoder::Encode(NotifyData& block) {
    if (auto* epoch = dynamic_cast<ARawObsBlock*>(&block)) {
        return EncodeEpoch(*epoch);
    }
    if (auto* eph = dynamic_cast<ARawEphBlock*>(&block)) {
        return EncodeGpsEphemeris(*eph);
    }
    if (auto* eph = dynamic_cast<ARawEphGloBlock*>(&block)) {
        return EncodeGlonassEphemeris(*eph);
    }
    if (auto* position = dynamic_cast<APositionBlock*>(&block)) {
        return EncodeStationPosition(*position);
    }
    return {};
}

std::vector<unsigned char> RtcmEncoder::EncodeEpoch(ARawObsBlock& epoch) {
    const double time = epoch.Week() * detail::kSecondsPerWeek + epoch.Sec();
    const int station = epoch.GetStationID() != 0 ? epoch.GetStationID() : station_;
    std::vector<detail::SatelliteValues> gps;
    std::vector<detail::SatelliteValues> glonass;
    const ObsType* types = epoch.AvailFreqTypes();
    const int typeCount = std::min(epoch.NumFreq(), kBandCount);
    for (int i = 0; i < epoch.NumSat(); ++i) {
        const auto satellite = detail::SatelliteOfId(epoch.IdRead(i));
        if (!satellite) {
            continue;
        }
        const System system = satellite->first;
        detail::SatelliteValues values;
        values.number = satellite->second;
        if (system == System::kGlonass) {
            values.channel = detail::ChannelOfFrequencyId(epoch.FreqIdRead(i));
        }
        bool bandDone[kBandCount] = {};
        for (int t = 0; t < typeCount; ++t) {
            const ObsType listed = types[t];
            const int band = epoch.GetArrayIndexOfObsType(listed);
            if (band < 0 || band >= kBandCount || bandDone[band]) {
                continue;
            }
            bandDone[band] = true;
            ObsType type = epoch.ModeRead(i, listed);
            if (type == ObsNone) {
                type = listed;  // a loaded block keeps no record of which type wrote a band
            }
            detail::SignalValues signal;
            signal.code = detail::CodeOf(system, type);
            if (signal.code.empty() || detail::MsmSignalId(system, signal.code) == 0) {
                continue;
            }
            signal.pseudorange = NonZero(epoch.CodeRead(i, listed));
            const std::optional<double> frequency =
                detail::CarrierFrequency(system, signal.code, values.channel);
            if (frequency) {
                const double wavelength = detail::kSpeedOfLight / *frequency;
                if (const auto phase = NonZero(epoch.PhaseRead(i, listed))) {
                    signal.phaseRange = *phase * wavelength;
                }
                if (const auto doppler = NonZero(epoch.DopplerRead(i, listed))) {
                    signal.rangeRate = -*doppler * wavelength;
                }
            }
            signal.cnr = NonZero(epoch.SNRRead(i, listed));
            if (!signal.pseudorange && !signal.phaseRange) {
                continue;
            }
            const int lli = epoch.LliRead(i, listed);
            const std::pair<int, int> key{epoch.IdRead(i), static_cast<int>(type)};
            const auto start = lockStart_.find(key);
            if (start == lockStart_.end() || (lli & 1) != 0 || start->second > time) {
                lockStart_[key] = time;
            }
            signal.lockMs = std::llround((time - lockStart_[key]) * 1000.0);
            signal.lockKnown = true;
            signal.halfCycle = (lli & 2) != 0;
            values.signals.push_back(signal);
        }
        if (values.signals.empty()) {
            continue;
        }
        (system == System::kGps ? gps : glonass).push_back(values);
    }

    std::vector<detail::ObservationMessage> messages;
    const double seconds =
        time - std::floor(time / detail::kSecondsPerWeek) * detail::kSecondsPerWeek;
    for (const auto& group : SplitForCells(gps, System::kGps)) {
        detail::ObservationMessage message;
        message.system = System::kGps;
        message.station = station;
        message.epochMs = static_cast<std::uint32_t>(std::llround(seconds * 1000.0));
        message.satellites = group;
        messages.push_back(message);
    }
    const double glonassTime = time - detail::GpsMinusUtc(time) + detail::kGlonassMinusUtc;
    const double glonassWeek =
        glonassTime - std::floor(glonassTime / detail::kSecondsPerWeek) * detail::kSecondsPerWeek;
    const double day = std::floor(glonassWeek / detail::kSecondsPerDay);
    for (const auto& group : SplitForCells(glonass, System::kGlonass)) {
        detail::ObservationMessage message;
        message.system = System::kGlonass;
        message.station = station;
        message.glonassDay = static_cast<int>(day);
        message.epochMs = static_cast<std::uint32_t>(
            std::llround((glonassWeek - day * detail::kSecondsPerDay) * 1000.0));
        message.satellites = group;
        messages.push_back(message);
    }
    std::vector<unsigned char> out;
    for (std::size_t m = 0; m < messages.size(); ++m) {
        messages[m].moreFollow = m + 1 < messages.size();
        Append(out, detail::WriteMsm(messages[m], msm_));
    }
    return out;
}

std::vector<unsigned char> RtcmEncoder::EncodeGpsEphemeris(ARawEphBlock& eph) {
    std::vector<unsigned char> out;
    Append(out, detail::WriteGpsEphemeris(detail::FromKeplerData(*eph.GetKepler())));
    return out;
}

std::vector<unsigned char> RtcmEncoder::EncodeGlonassEphemeris(ARawEphGloBlock& eph) {
    std::vector<unsigned char> out;
    Append(out, detail::WriteGlonassEphemeris(detail::FromGlonassEph(*eph.GetEph())));
    return out;
}

std::vector<unsigned char> RtcmEncoder::EncodeStationPosition(APositionBlock& position) {
    const double* xyz = position.Pos();
    if (xyz == nullptr) {
        return {};
    }
    detail::StationPosition station;
    station.station = position.GetStationID() != 0 ? position.GetStationID() : station_;
    station.gps = true;
    station.glonass = true;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        station.ecef[axis] = xyz[axis];
    }
    std::vector<unsigned char> out;
    Append(out, detail::WriteStationPosition(station));
    return out;
}

}  // namespace gn::rtcm
