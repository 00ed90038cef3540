#include "GnDecoder/formats/rtcm/RtcmDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <deque>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "GnDecoder/gnss/EpochAssembler.h"
#include "GnDecoder/gnss/SignalTable.h"
#include "GnDecoder/status/StationInfoBlock.h"
#include "formats/rtcm/Conventions.h"
#include "formats/rtcm/Messages.h"

namespace gn::rtcm {

namespace {

constexpr int kMaxSatellites = 24;     // satellites an epoch block holds
constexpr double kSameInstant = 1e-4;  // seconds: two times this close are one instant
constexpr double kDateTolerance = 3 * kSecondsPerDay;
constexpr std::size_t kRecentEpochs = 8;  // emitted times a repeated message is checked against

// A key of a satellite's signal: its identifier and the signal code's two characters.
std::uint32_t SignalKey(int id, const std::string& code) {
    const auto first = static_cast<std::uint32_t>(code.empty() ? 0 : code[0]);
    const auto second = static_cast<std::uint32_t>(code.size() < 2 ? 0 : code[1]);
    return static_cast<std::uint32_t>(id) << 16 | first << 8 | second;
}

struct PendingSignal {
    ObsType type = kObsUnset;
    FreqType band{};
    std::optional<double> code;
    std::optional<double> phase;
    std::optional<double> doppler;
    std::optional<double> snr;
    int lli = 0;
};

// A satellite's signals of the epoch: one per band, held in place (no allocation per
// satellite of every epoch).
struct PendingSatellite {
    int id = 0;
    int frequencyId = 0;
    std::array<PendingSignal, kBandCount> held{};
    std::size_t count = 0;

    std::span<const PendingSignal> Signals() const { return std::span(held).first(count); }
    bool HoldsBand(FreqType band) const {
        const std::span<const PendingSignal> signals = Signals();
        return std::any_of(signals.begin(), signals.end(),
                           [band](const PendingSignal& signal) { return signal.band == band; });
    }
    // Adds the signal of a band the satellite does not hold yet.
    void Add(const PendingSignal& signal) { held[count++] = signal; }
};

// A signal's lock time at an epoch.
struct LockSeen {
    long long lockMs;
    double time;
};

// The epoch being assembled from the messages of one instant.
struct PendingEpoch {
    double time = 0.0;
    int station = 0;
    int messages = 0;
    bool dayOnly = true;  // dated by GLONASS times of day only, no time of week yet
    std::vector<PendingSatellite> satellites;
};

// A station's metadata as its messages gave them, and what was last handed on of them.
struct StationMetadata {
    StationInfo info;
    std::optional<StationInfo> handedOn;
};

// Sets a metadata text from a message: non-printable characters become spaces, the text is
// cut at the field's width and loses its trailing spaces. An empty text changes nothing: a
// message that leaves a descriptor out does not take back what another one gave.
template <std::size_t N>
void SetText(char (&field)[N], const std::string& sent) {
    std::string text;
    for (const char c : sent) {
        const auto byte = static_cast<unsigned char>(c);
        text.push_back(byte >= 0x20 && byte < 0x7f ? c : ' ');
    }
    if (text.size() > N - 1) {
        text.resize(N - 1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    if (text.empty()) {
        return;
    }
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size());
}

// Whether two metadata records say the same (texts are zero after their NUL).
bool SameInfo(const StationInfo& a, const StationInfo& b) {
    constexpr std::size_t kTexts = offsetof(StationInfo, antennaType) + sizeof a.antennaType;
    if (std::memcmp(&a, &b, kTexts) != 0) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (a.antennaDelta[i] != b.antennaDelta[i] || a.approxPosition[i] != b.approxPosition[i]) {
            return false;
        }
    }
    return true;
}

// The time of an observation message, and whether it came from a time of day only.
struct MessageTime {
    double time;
    bool dayOnly;
};

}  // namespace

struct GNDECODER_HIDDEN RtcmDecoder::Impl {
    explicit Impl(Sink s) : sink(std::move(s)) {}

    void Handle(std::span<const unsigned char> body);
    void HandleObservations(const detail::ObservationMessage& message);
    void HandleGpsEphemeris(const detail::GpsEphemeris& eph);
    void HandleGlonassEphemeris(const detail::GlonassEphemeris& sent);
    void HandleStation(const detail::StationPosition& position);
    void HandleDescriptors(const detail::StationDescriptors& descriptors);
    // Hands on the metadata of `station` when they changed since they were last handed on,
    // holding from `time` (GPS seconds) when there is one.
    void HandOnStation(int station, std::optional<double> time);
    std::optional<MessageTime> EpochTime(const detail::ObservationMessage& message) const;
    // What a time within the week, or within the day, is placed nearest to.
    std::optional<double> NearWeek() const { return streamTime ? streamTime : reference; }
    std::optional<double> NearDay() const;
    std::optional<double> Reference() const { return lastEpoch ? lastEpoch : reference; }
    bool PlausibleDate(double gpsSeconds) const;
    bool HandedOn(double time) const;
    void AddSatellite(const detail::ObservationMessage& message,
                      const detail::SatelliteValues& satellite);
    void Emit();

    Sink sink;
    RtcmFramer framer;
    EpochAssembler assembler{SignalTable::Builtin()};
    DecodeCounts counts;
    std::optional<double> reference;  // approximate GPS seconds
    std::string referenceSource;
    std::optional<double> streamTime;                    // the latest epoch dated by a time of week
    std::optional<double> lastEpoch;                     // the latest epoch handed on
    std::deque<double> recentEpochs;                     // the times of the latest epochs handed on
    std::map<int, int> glonassChannels;                  // slot -> frequency channel
    std::unordered_map<std::uint32_t, LockSeen> lockMs;  // SignalKey -> lock time
    std::unordered_map<std::uint32_t, double> legacyOffset;  // SignalKey -> phase - code
    std::optional<PendingEpoch> pending;
    std::map<int, StationMetadata> stations;  // reference station id -> metadata
};

RtcmDecoder::RtcmDecoder(Sink sink) : impl_(std::make_unique<Impl>(std::move(sink))) {}

RtcmDecoder::~RtcmDecoder() = default;

void RtcmDecoder::SetApproximateTime(double gpsSeconds) {
    impl_->reference = gpsSeconds;
    impl_->referenceSource = "the approximate time given";
}

void RtcmDecoder::Feed(std::span<const unsigned char> bytes) {
    // In pieces: the framer then keeps a piece and a frame, whatever the caller's chunk.
    constexpr std::size_t kPiece = 4096;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        impl_->framer.Push(bytes.subspan(at, std::min(kPiece, bytes.size() - at)));
        while (const auto body = impl_->framer.Next()) {
            impl_->Handle(*body);
        }
    }
    impl_->counts.framing = impl_->framer.Counts();
}

void RtcmDecoder::Finish() {
    impl_->framer.Finish();
    while (const auto body = impl_->framer.Next()) {
        impl_->Handle(*body);
    }
    impl_->Emit();
    // Metadata that came after the last epoch, or in a stream without epochs.
    for (const auto& [station, metadata] : impl_->stations) {
        impl_->HandOnStation(station, impl_->Reference());
    }
    impl_->counts.framing = impl_->framer.Counts();
}

const DecodeCounts& RtcmDecoder::Counts() const {
    return impl_->counts;
}

DecoderCounts RtcmDecoder::CommonCounts() const {
    const DecodeCounts& c = impl_->counts;
    DecoderCounts common;
    common.frames = c.framing.frames;
    common.garbageBytes = c.framing.garbageBytes;
    DecoderCounts::Add(common.decoded, "RawObsBlock", c.epochs);
    DecoderCounts::Add(common.decoded, "RawEphBlock", c.gpsEphemerides);
    DecoderCounts::Add(common.decoded, "RawEphGloBlock", c.glonassEphemerides);
    DecoderCounts::Add(common.decoded, "PositionBlock", c.stationPositions);
    DecoderCounts::Add(common.decoded, "StationInfoBlock", c.stationInfos);
    DecoderCounts::Add(common.skipped, "other system", c.otherSystemMessages);
    DecoderCounts::Add(common.skipped, "unknown message", c.unknownMessages);
    DecoderCounts::Add(common.skipped, "no time reference", c.undatedMessages);
    DecoderCounts::Add(common.skipped, "repeated message", c.repeatedMessages);
    DecoderCounts::Add(common.skipped, "repeated signal", c.repeatedSignals);
    DecoderCounts::Add(common.skipped, "signal without a type", c.signalsSkipped);
    DecoderCounts::Add(common.skipped, "satellite without an identifier", c.satellitesSkipped);
    DecoderCounts::Add(common.skipped, "GLONASS phase without a channel", c.phasesWithoutChannel);
    DecoderCounts::Add(common.damaged, "bad checksum", c.framing.badChecksums);
    DecoderCounts::Add(common.damaged, "cut frame", c.framing.endCutFrames);
    DecoderCounts::Add(common.damaged, "frame cut short",
                       c.framing.cutFrames - c.framing.endCutFrames);
    DecoderCounts::Add(common.damaged, "field out of range", c.damagedMessages);
    DecoderCounts::Add(common.damaged, "too many messages in one epoch", c.overfullEpochMessages);
    DecoderCounts::Add(common.damaged, "date far from the stream", c.refusedDates);
    return common;
}

bool RtcmDecoder::HasTimeReference() const {
    return impl_->Reference().has_value();
}

std::string RtcmDecoder::TimeStatus() const {
    if (!impl_->reference) {
        return "no time reference: the stream gives times within the week or day only; give "
               "an approximate date";
    }
    return "full time from " + impl_->referenceSource;
}

void RtcmDecoder::Impl::Handle(std::span<const unsigned char> body) {
    const int number = detail::MessageNumber(body);
    ++counts.messages[number];
    const detail::MsmType msm = detail::MsmTypeOf(number);
    if (msm.kind != 0) {
        if (!IsCarried(msm.system)) {
            ++counts.otherSystemMessages;
            return;
        }
        if (msm.kind < 4) {
            ++counts.unknownMessages;
            return;
        }
        if (const auto message = detail::ReadMsm(body)) {
            HandleObservations(*message);
        } else {
            ++counts.damagedMessages;
        }
        return;
    }
    if ((number >= 1001 && number <= 1004) || (number >= 1009 && number <= 1012)) {
        if (const auto message = detail::ReadLegacyObservations(body)) {
            HandleObservations(*message);
        } else {
            ++counts.damagedMessages;
        }
        return;
    }
    if (number == 1019) {
        if (const auto eph = detail::ReadGpsEphemeris(body)) {
            HandleGpsEphemeris(*eph);
        } else {
            ++counts.damagedMessages;
        }
        return;
    }
    if (number == 1020) {
        if (const auto eph = detail::ReadGlonassEphemeris(body)) {
            HandleGlonassEphemeris(*eph);
        } else {
            ++counts.damagedMessages;
        }
        return;
    }
    if (number == 1005 || number == 1006) {
        if (const auto position = detail::ReadStationPosition(body)) {
            HandleStation(*position);
        } else {
            ++counts.damagedMessages;
        }
        return;
    }
    if (number == 1007 || number == 1008 || number == 1033) {
        if (const auto descriptors = detail::ReadStationDescriptors(body)) {
            HandleDescriptors(*descriptors);
        } else {
            ++counts.damagedMessages;
        }
        return;
    }
    ++counts.unknownMessages;
}

std::optional<double> RtcmDecoder::Impl::NearDay() const {
    if (pending) {
        return pending->time;
    }
    return Reference();
}

std::optional<MessageTime> RtcmDecoder::Impl::EpochTime(
    const detail::ObservationMessage& message) const {
    const double seconds = message.epochMs / 1000.0;
    const bool dayOnly = message.system == System::kGlonass && message.glonassDay < 0;
    const std::optional<double> near = dayOnly ? NearDay() : NearWeek();
    if (!near) {
        return std::nullopt;
    }
    if (message.system == System::kGps) {
        return MessageTime{NearestInstant(seconds, kSecondsPerWeek, *near), false};
    }
    const double offset = GpsMinusGlonass(*near);  // GPS - GLONASS time
    if (!dayOnly) {
        return MessageTime{NearestInstant(message.glonassDay * kSecondsPerDay + seconds + offset,
                                          kSecondsPerWeek, *near),
                           false};
    }
    return MessageTime{NearestInstant(seconds + offset, kSecondsPerDay, *near), true};
}

bool RtcmDecoder::Impl::HandedOn(double time) const {
    return std::any_of(recentEpochs.begin(), recentEpochs.end(),
                       [time](double epoch) { return std::abs(epoch - time) <= kSameInstant; });
}

void RtcmDecoder::Impl::HandleObservations(const detail::ObservationMessage& message) {
    const std::optional<MessageTime> dated = EpochTime(message);
    if (!dated) {
        ++counts.undatedMessages;
        return;
    }
    const double time = dated->time;
    if (pending && pending->dayOnly && !dated->dayOnly) {
        // Times of day placed against the approximate reference: the time of week of the
        // same instant gives their day.
        const double days = std::round((time - pending->time) / kSecondsPerDay);
        if (std::abs(time - pending->time - days * kSecondsPerDay) <= kSameInstant) {
            pending->time = time;
        }
    }
    if (pending && std::abs(pending->time - time) > kSameInstant) {
        Emit();
    }
    if (!pending) {
        if (HandedOn(time)) {
            ++counts.repeatedMessages;
            return;
        }
        if (lastEpoch && time < *lastEpoch) {
            ++counts.backwardEpochs;
        }
        pending.emplace();
        pending->satellites.reserve(kMaxSatellites);
        pending->time = time;
        pending->station = message.station;
    }
    if (pending->messages >= kMaxMessagesPerEpoch) {
        ++counts.overfullEpochMessages;
        return;
    }
    ++pending->messages;
    if (!dated->dayOnly) {
        pending->dayOnly = false;
        streamTime = pending->time;
    }
    for (const detail::SatelliteValues& satellite : message.satellites) {
        AddSatellite(message, satellite);
    }
}

void RtcmDecoder::Impl::AddSatellite(const detail::ObservationMessage& message,
                                     const detail::SatelliteValues& satellite) {
    const int id = SatelliteId(message.system, satellite.number);
    if (id == 0) {
        ++counts.satellitesSkipped;
        return;
    }
    std::optional<int> channel = satellite.channel;
    if (message.system == System::kGlonass) {
        if (channel) {
            glonassChannels[satellite.number] = *channel;
        } else if (const auto known = glonassChannels.find(satellite.number);
                   known != glonassChannels.end()) {
            channel = known->second;
        }
    }
    const bool legacy = detail::MsmTypeOf(message.messageNumber).kind == 0;
    // The satellite's entry in the epoch: an earlier message of the instant may hold it.
    auto entry = std::find_if(pending->satellites.begin(), pending->satellites.end(),
                              [&](const PendingSatellite& held) { return held.id == id; });
    if (entry == pending->satellites.end()) {
        PendingSatellite& added = pending->satellites.emplace_back();  // built in place
        added.id = id;
        added.frequencyId = channel ? FrequencyIdOfChannel(*channel) : 0;
        entry = pending->satellites.end() - 1;
    } else if (channel && entry->frequencyId == 0) {
        entry->frequencyId = FrequencyIdOfChannel(*channel);
    }
    // One signal per band: the one the signal table ranks first.
    const SignalTable& table = SignalTable::Builtin();
    const detail::SignalValues* chosen[kBandCount] = {};
    ObsType chosenType[kBandCount] = {};
    BandChoice choice;
    for (const detail::SignalValues& signal : satellite.signals) {
        const ObsType type = table.TypeOf(message.system, signal.code);
        const FreqType band = RawObsBlock::GetFreqTypeFromObsType(type);
        if (type == kObsUnset || band < 0 || band >= kBandCount) {
            ++counts.signalsSkipped;
            continue;
        }
        if (chosen[band] != nullptr) {
            ++counts.signalsSkipped;  // the one of the two the table ranks lower
        }
        if (choice.Offer(band, table.Rank(message.system, signal.code))) {
            chosen[band] = &signal;
            chosenType[band] = type;
        }
    }
    for (int band = 0; band < kBandCount; ++band) {
        if (chosen[band] == nullptr) {
            continue;
        }
        if (entry->HoldsBand(static_cast<FreqType>(band))) {
            ++counts.repeatedSignals;  // the epoch has it from an earlier message
            continue;
        }
        const detail::SignalValues& signal = *chosen[band];
        PendingSignal value;
        value.type = chosenType[band];
        value.band = static_cast<FreqType>(band);
        value.code = signal.pseudorange;
        value.snr = signal.cnr;
        const std::uint32_t key = SignalKey(id, signal.code);
        if (signal.lockKnown) {
            // Loss of lock: the lock time fell, or did not grow with the time since the last
            // epoch (tracked since then, it would have left its step). A saturated
            // indicator has no end to its step.
            const auto previous = lockMs.find(key);
            if (previous != lockMs.end()) {
                const double grown =
                    previous->second.lockMs + (pending->time - previous->second.time) * 1000.0;
                if (signal.lockMs < previous->second.lockMs ||
                    (signal.lockLimitMs >= 0 && grown >= static_cast<double>(signal.lockLimitMs))) {
                    value.lli |= 1;
                }
            }
            lockMs[key] = LockSeen{signal.lockMs, pending->time};
        }
        if (signal.halfCycle) {
            value.lli |= 2;
        }
        const std::optional<double> frequency =
            SignalTable::CarrierFrequency(message.system, signal.code, channel);
        if (!frequency) {
            if (signal.phaseRange || signal.rangeRate) {
                ++counts.phasesWithoutChannel;
            }
        } else {
            const double wavelength = detail::kSpeedOfLight / *frequency;
            if (signal.phaseRange) {
                double cycles = *signal.phaseRange / wavelength;
                if (legacy && signal.pseudorange) {
                    // The legacy messages send phase minus code, which the sender steps by
                    // 1500 cycles when it outgrows its field; keep it continuous.
                    const double code = *signal.pseudorange / wavelength;
                    double offset = cycles - code;
                    const auto before = legacyOffset.find(key);
                    if (before != legacyOffset.end() && (value.lli & 1) == 0) {
                        offset = NearestInstant(offset, 1500.0, before->second);
                    }
                    legacyOffset[key] = offset;
                    cycles = code + offset;
                }
                value.phase = cycles;
            }
            if (signal.rangeRate) {
                value.doppler = -*signal.rangeRate / wavelength;
            }
        }
        entry->Add(value);
    }
}

void RtcmDecoder::Impl::Emit() {
    if (!pending) {
        return;
    }
    const PendingEpoch epoch = std::move(*pending);
    pending.reset();
    const double time = epoch.time;
    lastEpoch = time;
    recentEpochs.push_back(time);
    if (recentEpochs.size() > kRecentEpochs) {
        recentEpochs.pop_front();
    }

    assembler.Clear();
    for (const PendingSatellite& satellite : epoch.satellites) {
        for (const PendingSignal& signal : satellite.Signals()) {
            assembler.Use(signal.type);
        }
    }
    auto* block = new RawObsBlock();
    const double week = std::floor(time / kSecondsPerWeek);
    block->WeekWrite(static_cast<int>(week));
    block->SecWrite(time - week * kSecondsPerWeek);
    block->SetStationID(epoch.station);
    assembler.WriteTypes(*block);
    int index = 0;
    for (const PendingSatellite& satellite : epoch.satellites) {
        if (index >= kMaxSatellites) {
            ++counts.satellitesSkipped;
            continue;
        }
        block->IdWrite(index, satellite.id);
        block->FreqIdWrite(index, satellite.frequencyId);
        for (const PendingSignal& signal : satellite.Signals()) {
            if (!assembler.Listed(signal.type)) {
                ++counts.signalsSkipped;
                continue;
            }
            block->LliWrite(index, signal.type, signal.lli);
            if (signal.code) {
                block->CodeWrite(index, signal.type, *signal.code);
            }
            if (signal.phase) {
                block->PhaseWrite(index, signal.type, *signal.phase);
            }
            if (signal.doppler) {
                block->DopplerWrite(index, signal.type, *signal.doppler);
            }
            if (signal.snr) {
                block->SNRWrite(index, signal.type, static_cast<float>(*signal.snr));
            }
        }
        ++index;
    }
    block->NumSatWrite(index);
    HandOnStation(epoch.station, time);
    ++counts.epochs;
    sink(block);
}

void RtcmDecoder::Impl::HandleGpsEphemeris(const detail::GpsEphemeris& eph) {
    if (SatelliteId(System::kGps, eph.prn) == 0) {
        ++counts.satellitesSkipped;  // a PRN the satellite identifiers cannot name
        return;
    }
    const std::optional<double> near = NearWeek();
    if (!near) {
        ++counts.undatedMessages;
        return;
    }
    const double nearWeek = std::floor(*near / kSecondsPerWeek);
    const int week = NearestWeek(eph.week10, static_cast<int>(nearWeek));
    KeplerData record = detail::ToKeplerData(eph, week);
    ++counts.gpsEphemerides;
    sink(new RawEphBlock(&record));
}

bool RtcmDecoder::Impl::PlausibleDate(double gpsSeconds) const {
    const std::optional<double> near = streamTime ? streamTime : Reference();
    if (near) {
        return std::abs(gpsSeconds - *near) <= kDateTolerance;
    }
    // A recording cannot come from the future; a slow host clock is allowed a day.
    return gpsSeconds <= HostGpsSeconds() + kSecondsPerDay;
}

void RtcmDecoder::Impl::HandleGlonassEphemeris(const detail::GlonassEphemeris& sent) {
    if (SatelliteId(System::kGlonass, sent.slot) == 0) {
        ++counts.satellitesSkipped;  // a slot the satellite identifiers cannot name
        return;
    }
    detail::GlonassEphemeris eph = sent;
    glonassChannels[eph.slot] = eph.channel;
    std::optional<double> dated;  // GPS seconds of tb on the ephemeris' own date
    if (eph.additionalAvailable != 0 && eph.n4 >= 1 && eph.nt >= 1 && eph.nt <= 1461) {
        const std::optional<double> intervalStart = GpsSecondsOfDate(1996 + 4 * (eph.n4 - 1), 1, 1);
        if (intervalStart) {
            const double utcMidnight = *intervalStart + (eph.nt - 1) * kSecondsPerDay;
            dated = utcMidnight + GpsMinusGlonass(utcMidnight) + eph.tb;
        }
    }
    if (dated && !PlausibleDate(*dated)) {
        ++counts.refusedDates;
        dated.reset();
        eph.additionalAvailable = 0;  // the record's date then comes from tb on the stream's day
    }
    if (!reference && dated) {
        reference = *dated;
        referenceSource = "the date of a GLONASS ephemeris";
    }
    const std::optional<double> near = NearDay();
    if (!near) {
        ++counts.undatedMessages;
        return;
    }
    const double offset = GpsMinusGlonass(*near);
    const double tb = dated ? *dated : NearestInstant(eph.tb + offset, kSecondsPerDay, *near);
    GlonassEph record = detail::ToGlonassEph(eph, tb);
    ++counts.glonassEphemerides;
    sink(new RawEphGloBlock(&record));
}

void RtcmDecoder::Impl::HandleStation(const detail::StationPosition& position) {
    auto* block = new PositionBlock();
    for (std::size_t axis = 0; axis < 3; ++axis) {
        block->position[axis] = position.ecef[axis];
    }
    block->positionValid = true;
    block->stationId = position.station;
    block->SetStationID(position.station);
    if (const std::optional<double> near = Reference()) {
        const double week = std::floor(*near / kSecondsPerWeek);
        block->week = static_cast<int>(week);
        block->seconds = *near - week * kSecondsPerWeek;
    }
    ++counts.stationPositions;
    sink(block);

    StationInfo& info = stations[position.station].info;
    SetText(info.markerNumber, std::to_string(position.station));
    for (std::size_t axis = 0; axis < 3; ++axis) {
        info.approxPosition[axis] = position.ecef[axis];
    }
    if (position.antennaHeight) {
        info.antennaDelta[0] = *position.antennaHeight;
    }
}

void RtcmDecoder::Impl::HandleDescriptors(const detail::StationDescriptors& descriptors) {
    StationInfo& info = stations[descriptors.station].info;
    SetText(info.markerNumber, std::to_string(descriptors.station));
    SetText(info.antennaType, descriptors.antennaDescriptor);
    SetText(info.antennaNumber, descriptors.antennaSerial);
    SetText(info.receiverType, descriptors.receiverType);
    SetText(info.receiverVersion, descriptors.receiverFirmware);
    SetText(info.receiverNumber, descriptors.receiverSerial);
}

void RtcmDecoder::Impl::HandOnStation(int station, std::optional<double> time) {
    const auto found = stations.find(station);
    if (found == stations.end()) {
        return;
    }
    StationMetadata& metadata = found->second;
    if (metadata.handedOn && SameInfo(*metadata.handedOn, metadata.info)) {
        return;
    }
    metadata.handedOn = metadata.info;
    auto* block = new StationInfoBlock(&metadata.info);
    block->SetStationID(station);
    if (time) {
        const double week = std::floor(*time / kSecondsPerWeek);
        block->SetTime(static_cast<int>(week), *time - week * kSecondsPerWeek);
    }
    ++counts.stationInfos;
    sink(block);
}

}  // namespace gn::rtcm
