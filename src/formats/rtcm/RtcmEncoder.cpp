/*
 * Turns decoded observation, ephemeris and station position blocks into framed RTCM bytes. An
 * epoch takes the longest path: stored bands are read per satellite, converted to ranges in
 * metres, aligned in phase against arcs kept from earlier epochs, split into messages within the
 * cell limit, then written and framed. The other blocks go through a single write and frame step.
 * Arcs and counters persist between calls, so epochs should arrive in time order; a step back in
 * time restarts the arcs it touches. What cannot be sent is counted rather than reported as an
 * error.
 */
#include "GnDecoder/formats/rtcm/RtcmEncoder.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "GnDecoder/gnss/Calendar.h"
#include "GnDecoder/gnss/SignalTable.h"
#include "formats/rtcm/Conventions.h"
#include "formats/rtcm/Messages.h"

namespace gn::rtcm {

namespace {

// The limit applies to satellites times distinct signals, whether or not each satellite has each
// signal: 16 satellites over 4 signals just fit, 17 do not.
constexpr int kMsmCells = 64;

// A signal type of each storage band: reading any type of a band reads the band.
constexpr ObsType kBandTypes[kBandCount] = {ObsC1, ObsP1, ObsP2, Obs12, Obs16};

void Append(std::vector<unsigned char>& out, const std::vector<unsigned char>& body) {
    const std::vector<unsigned char> frame = detail::Frame(body);
    out.insert(out.end(), frame.begin(), frame.end());
}

// The frame of a body; nothing, counted in `leftOut`, for an empty body (a value that did
// not fit its field).
std::vector<unsigned char> FrameOrCount(const std::vector<unsigned char>& body,
                                        std::uint64_t& leftOut) {
    std::vector<unsigned char> out;
    if (body.empty()) {
        ++leftOut;
    } else {
        Append(out, body);
    }
    return out;
}

// Zero is the storage's mark for a missing value, so it reads as absent, as do NaN and infinities,
// which would otherwise spread through the range arithmetic.
std::optional<double> NonZero(double value) {
    if (value == 0.0 || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The values of one storage band of a satellite; absent ones are nullopt.
struct BandValues {
    std::optional<double> code;
    std::optional<double> phase;
    std::optional<double> doppler;
    std::optional<double> snr;
    int lli = 0;

    // Tests presence, not magnitude. The loss-of-lock indicator is left out on purpose: a band
    // with an indicator but no measurement counts as empty.
    bool Any() const { return code || phase || doppler || snr; }
};

BandValues ReadBand(ARawObsBlock& epoch, int i, int band) {
    const ObsType type = kBandTypes[band];
    BandValues values;
    values.code = NonZero(epoch.CodeRead(i, type));
    values.phase = NonZero(epoch.PhaseRead(i, type));
    values.doppler = NonZero(epoch.DopplerRead(i, type));
    values.snr = NonZero(epoch.SNRRead(i, type));
    const int lli = epoch.LliRead(i, type);
    // 255 must not reach the bit tests: its low bits would read as both a loss of lock (bit 0) and
    // a half-cycle ambiguity (bit 1).
    values.lli = lli == 255 ? 0 : lli;
    return values;
}

bool HasValues(ARawObsBlock& epoch, int i) {
    for (int band = 0; band < kBandCount; ++band) {
        if (ReadBand(epoch, i, band).Any()) {
            return true;
        }
    }
    return false;
}

// A signal of an epoch before its phase is aligned: its values, its key among the arcs, its
// loss-of-lock indicator and its wavelength (none without a carrier frequency).
struct PendingSignal {
    detail::SignalValues values;
    std::pair<int, int> key;
    int lli = 0;
    std::optional<double> wavelength;
};

// The values of a signal from its stored band, phase and Doppler as ranges through its
// wavelength; those without a carrier frequency are counted as left out.
void SetBandValues(PendingSignal& signal, const BandValues& stored, System system,
                   std::optional<int> channel, EncodeCounts& counts) {
    // The caller must have set the signal's code first, since the carrier frequency is looked up
    // by it. Pseudorange and signal strength need no wavelength and are kept even when no
    // frequency is found.
    signal.lli = stored.lli;
    signal.values.pseudorange = stored.code;
    signal.values.cnr = stored.snr;
    signal.values.halfCycle = (stored.lli & 2) != 0;
    if (const std::optional<double> frequency =
            SignalTable::CarrierFrequency(system, signal.values.code, channel)) {
        signal.wavelength = detail::kSpeedOfLight / *frequency;
    }
    if (stored.phase) {
        if (signal.wavelength) {
            signal.values.phaseRange = *stored.phase * *signal.wavelength;
        } else {
            ++counts.phasesLeftOut;
        }
    }
    if (stored.doppler) {
        if (signal.wavelength) {
            // The sign flips because a positive Doppler means a closing satellite, whose range
            // shrinks: 1000 Hz at a wavelength of 0.19 m becomes -190 m/s.
            signal.values.rangeRate = -*stored.doppler * *signal.wavelength;
        } else {
            ++counts.dopplersLeftOut;
        }
    }
}

// Splits satellites over messages so that satellites times signals stays within 64 cells.
std::vector<std::vector<detail::SatelliteValues>> SplitForCells(
    const std::vector<detail::SatelliteValues>& satellites, System system) {
    std::vector<std::vector<detail::SatelliteValues>> groups;
    std::vector<detail::SatelliteValues> group;
    // Union of the signals used by the satellites in the current group; its bit count is the
    // signal factor of the cell product.
    std::uint64_t signalMask = 0;
    for (const detail::SatelliteValues& satellite : satellites) {
        std::uint64_t mask = signalMask;
        for (const detail::SignalValues& signal : satellite.signals) {
            mask |= std::uint64_t{1} << detail::MsmSignalId(system, signal.code);
        }
        // Counts the group as if this satellite had joined. With 5 signals, 12 satellites give 60
        // cells; a 13th would give 65 and opens a new group. A satellite bringing a new signal
        // raises the cost for the whole group.
        const auto cells = static_cast<int>(group.size() + 1) * std::popcount(mask);
        // The check for an empty group keeps an empty message from being emitted when the first
        // satellite is examined.
        if (!group.empty() && cells > kMsmCells) {
            groups.push_back(std::move(group));
            group.clear();
            // The new group starts with this satellite alone, so the mask is rebuilt from its
            // signals; keeping the old union would split later groups too early.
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

// The whole cycles to subtract from a phase range at the start of its arc: none when the
// phase lies well within its field (half of it, leaving room for the code and phase to drift
// apart over the arc), so that a phase near its code is sent as it is; else those that bring
// it onto `reference`, the signal's pseudorange.
double OffsetCycles(double phase, double reference, double rough, double wavelength, double limit) {
    // Half the limit here against the full limit in the caller gives hysteresis: a freshly chosen
    // offset is not overturned by a small drift at the next epoch.
    if (std::abs(phase - rough) <= limit / 2.0) {
        return 0.0;
    }
    // Rounding to whole cycles keeps the fractional phase intact. A phase 1900.05 m above the
    // reference at 0.19 m per cycle gives 10000 cycles, leaving 0.05 m.
    return std::round((phase - reference) / wavelength);
}

// The MSM messages of an epoch at `time` (GPS seconds): the GPS satellites, then the GLONASS
// ones, each system split over as many messages as its cells need.
std::vector<detail::ObservationMessage> ObservationMessages(
    const std::vector<detail::SatelliteValues>& gps,
    const std::vector<detail::SatelliteValues>& glonass, double time, int station) {
    std::vector<detail::ObservationMessage> messages;
    auto add = [&](System system, const std::vector<detail::SatelliteValues>& satellites,
                   int glonassDay, double msOfEpoch) {
        for (const auto& group : SplitForCells(satellites, system)) {
            detail::ObservationMessage message;
            message.system = system;
            message.station = station;
            message.glonassDay = glonassDay;
            // Rounded, not truncated, because seconds held in binary can fall just below a whole
            // millisecond.
            message.epochMs = static_cast<std::uint32_t>(std::llround(msOfEpoch));
            message.satellites = group;
            messages.push_back(message);
        }
    };
    // Taking the floor of the week count leaves the seconds into the current week, from zero up to
    // one week.
    const double seconds = time - std::floor(time / kSecondsPerWeek) * kSecondsPerWeek;
    add(System::kGps, gps, -1, seconds * 1000.0);
    const double glonassTime = GlonassOfGps(time);
    const double glonassWeek =
        glonassTime - std::floor(glonassTime / kSecondsPerWeek) * kSecondsPerWeek;
    // The GLONASS epoch is sent as a day of the week and a time of day: 180000 s into the week
    // gives day 2 and 7200 s, so 7200000 ms.
    const double day = std::floor(glonassWeek / kSecondsPerDay);
    add(System::kGlonass, glonass, static_cast<int>(day),
        (glonassWeek - day * kSecondsPerDay) * 1000.0);
    return messages;
}

void AddLeftOut(EncodeCounts& counts, const detail::MsmLeftOut& leftOut) {
    counts.satellitesLeftOut += leftOut.satellites;
    counts.pseudorangesLeftOut += leftOut.pseudoranges;
    counts.phasesLeftOut += leftOut.phases;
    counts.dopplersLeftOut += leftOut.rangeRates;
    counts.snrsLeftOut += leftOut.cnrs;
    counts.dopplersNotCarried += leftOut.rangeRatesNotCarried;
}

}  // namespace

// Any message type other than kMsm4 falls back to kMsm7. The station number is stored as given;
// EncodeEpoch checks its range at each epoch.
RtcmEncoder::RtcmEncoder(int msm, int station)
    : msm_(msm == kMsm4 ? kMsm4 : kMsm7), station_(station) {}

// Dispatches on the dynamic type of the block; a block of another type yields no bytes and touches
// no counter.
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

// Works in two passes per satellite. The first collects the signals that can be sent; the second
// aligns their phases, which needs a rough range drawn from the satellite's signals together.
// Repeated epochs and bad station numbers return before any arc is touched, so they leave lock
// times unchanged.
std::vector<unsigned char> RtcmEncoder::EncodeEpoch(ARawObsBlock& epoch) {
    if (instants_.IsRepeat(epoch)) {
        ++counts_.repeatedEpochs;
        return {};
    }
    // Seconds counted on through the weeks, so that lock times stay correct across a week
    // rollover.
    const double time = epoch.Week() * kSecondsPerWeek + epoch.Sec();
    // A block with station 0 takes the number given to the constructor.
    const int station = epoch.GetStationID() != 0 ? epoch.GetStationID() : station_;
    if (station < 0 || station > kMaxStation) {
        ++counts_.epochsLeftOut;
        return {};
    }
    const SignalTable& table = SignalTable::Builtin();
    const EpochSignals signals(epoch, table);
    const double phaseLimit = detail::MsmFinePhaseLimit(msm_);
    std::vector<detail::SatelliteValues> gps;
    std::vector<detail::SatelliteValues> glonass;
    for (int i = 0; i < epoch.NumSat(); ++i) {
        const std::optional<System> carried = SystemOfId(epoch.IdRead(i));
        if (!carried) {
            // A satellite of a system not carried counts as lost only if it held at least one
            // value.
            counts_.satellitesLeftOut += HasValues(epoch, i) ? 1 : 0;
            continue;
        }
        const System system = *carried;
        detail::SatelliteValues values;
        values.number = SatelliteNumber(epoch.IdRead(i));
        if (system == System::kGlonass) {
            // GLONASS carriers differ by channel, so the wavelength depends on it; for GPS the
            // channel stays empty.
            values.channel = ChannelOfFrequencyId(epoch.FreqIdRead(i));
        }
        std::vector<PendingSignal> pending;
        for (int band = 0; band < kBandCount; ++band) {
            const BandValues stored = ReadBand(epoch, i, band);
            if (!stored.Any()) {
                continue;
            }
            const ObsType type = signals.TypeOf(i, system, band);
            PendingSignal signal;
            signal.values.code = type == kObsUnset ? "" : std::string(table.CodeOf(system, type));
            if (detail::MsmSignalId(system, signal.values.code) == 0) {
                // Counted once for the band, however many values it held.
                ++counts_.signalsLeftOut;
                continue;
            }
            // Keyed by signal type, not band, so that a receiver switching to another signal in
            // the same band does not continue the previous signal's arc.
            signal.key = {epoch.IdRead(i), static_cast<int>(type)};
            SetBandValues(signal, stored, system, values.channel, counts_);
            pending.push_back(signal);
            // A provisional copy with unaligned phase, needed for the rough range; the list is
            // cleared and refilled once the phases are shifted.
            values.signals.push_back(signal.values);
        }
        if (pending.empty()) {
            continue;
        }
        const std::optional<double> roughMs = detail::MsmRoughRangeMs(values, system);
        values.signals.clear();
        for (PendingSignal& signal : pending) {
            // The lookup must come before the subscript below, which inserts a missing arc and
            // would hide that the signal is new.
            const auto found = arcs_.find(signal.key);
            Arc& arc = arcs_[signal.key];
            // A new arc starts for an unseen signal, a flagged loss of lock, or time running
            // backwards, which would otherwise give a negative lock time.
            if (found == arcs_.end() || (signal.lli & 1) != 0 || arc.start > time) {
                arc = Arc{time};
            }
            std::optional<double>& phase = signal.values.phaseRange;
            if (phase && roughMs) {
                const double rough = *roughMs * detail::kLightMillisecond;
                // Safe to dereference: SetBandValues sets a phase range only when a wavelength
                // exists.
                const double wavelength = *signal.wavelength;
                // Reads the arc's offset at each call, so the call after a new choice already uses
                // the new offset.
                auto shifted = [&] { return *phase - arc.offsetCycles * wavelength; };
                if (!arc.offsetChosen || std::abs(shifted() - rough) > phaseLimit) {
                    if (arc.offsetChosen) {  // the phase left its field: a new arc
                        // A changed offset makes the sent phase jump, so the lock time restarts at
                        // zero to tell the receiver not to join the two pieces. The first choice
                        // of an offset is not counted as a break.
                        arc.start = time;
                        ++counts_.phaseArcs;
                    }
                    arc.offsetCycles =
                        OffsetCycles(*phase, signal.values.pseudorange.value_or(rough), rough,
                                     wavelength, phaseLimit);
                    arc.offsetChosen = true;
                }
                phase = shifted();
            }
            // An arc begun at 100 s gives 30500 ms at 130.5 s, and zero at the epoch that starts
            // it.
            signal.values.lockMs = std::llround((time - arc.start) * 1000.0);
            signal.values.lockKnown = true;
            values.signals.push_back(signal.values);
        }
        (system == System::kGps ? gps : glonass).push_back(values);
    }

    std::vector<detail::ObservationMessage> messages =
        ObservationMessages(gps, glonass, time, station);
    std::vector<unsigned char> out;
    for (std::size_t m = 0; m < messages.size(); ++m) {
        // Set on each message but the last, across both systems, so a receiver knows when the
        // epoch is complete: three messages carry true, true, false.
        messages[m].moreFollow = m + 1 < messages.size();
        detail::MsmLeftOut leftOut;
        Append(out, detail::WriteMsm(messages[m], msm_, &leftOut));
        AddLeftOut(counts_, leftOut);
    }
    if (messages.empty()) {
        ++counts_.emptyEpochs;
        return out;
    }
    ++counts_.epochs;
    // The observation messages have no place for the receiver clock offset, so a nonzero one is
    // counted as dropped.
    counts_.clockOffsetsNotCarried += NonZero(epoch.ClockOffset()) ? 1 : 0;
    return out;
}

std::vector<unsigned char> RtcmEncoder::EncodeGpsEphemeris(ARawEphBlock& eph) {
    return FrameOrCount(detail::WriteGpsEphemeris(detail::FromKeplerData(*eph.GetKepler())),
                        counts_.ephemeridesLeftOut);
}

std::vector<unsigned char> RtcmEncoder::EncodeGlonassEphemeris(ARawEphGloBlock& eph) {
    return FrameOrCount(detail::WriteGlonassEphemeris(detail::FromGlonassEph(*eph.GetEph())),
                        counts_.ephemeridesLeftOut);
}

std::vector<unsigned char> RtcmEncoder::EncodeStationPosition(APositionBlock& position) {
    const double* xyz = position.Pos();
    // A block without coordinates gives no bytes and is not counted as left out, unlike a position
    // that does not fit its fields.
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
    return FrameOrCount(detail::WriteStationPosition(station), counts_.positionsLeftOut);
}

}  // namespace gn::rtcm
