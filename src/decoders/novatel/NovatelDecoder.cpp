/*
 * Turns a NovAtel binary byte stream into observation, ephemeris, position and satellite view
 * blocks for a sink. Feed passes bytes to Frame, which finds frames, checks their CRC and gives
 * each whole one to Handle; Handle dispatches on the message id, and the handler reads the body,
 * checks and dates it, then passes a block to HandOn. Rows of a range message are first gathered
 * by satellite, one signal per band, and then written as one epoch. Lock times, GLONASS channels
 * and signal strengths outlive a message, so messages have to be handled in stream order. Finish
 * comes after the last Feed and settles the bytes still held.
 */
#include "GnDecoder/decoders/novatel/NovatelDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "GnDecoder/gnss/Calendar.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/gnss/EpochAssembler.h"
#include "GnDecoder/gnss/GpsLnav.h"
#include "GnDecoder/gnss/SignalTable.h"
#include "GnDecoder/navigation/IonoRawBlock.h"
#include "GnDecoder/navigation/RawAlmBlock.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/navigation/UTCTimeBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "GnDecoder/status/PositionBlock.h"
#include "GnDecoder/status/SatEpochBlock.h"
#include "decoders/novatel/NovatelMessages.h"

namespace gn::novatel {

namespace {

using detail::Bytes;

constexpr double kSpeedOfLight = 299792458.0;
constexpr int kMaxSatellites = RawObsBlock::kMaxSatellites;
constexpr int kIdCount = 65;  // satellite identifiers 0 to 64
// A lock time that grew this much less than the time elapsed still counts as continuous: the
// compressed form gives it in 1/32 s.
constexpr double kLockTolerance = 0.1;
// 7 * 86400 * 1000: a millisecond field runs from 0 to 604799999, so a value equal to this is
// already refused.
constexpr std::uint32_t kMillisecondsPerWeek = 604800000;
constexpr std::size_t kMessageIds = 256;

// One signal of one satellite while an epoch is being gathered. The phase stays empty without
// phase lock or without a known carrier frequency, and Emit then writes the code, Doppler and
// strength without it.
struct PendingSignal {
    ObsType type = kObsUnset;
    std::optional<double> code;
    std::optional<double> phase;
    double doppler = 0.0;
    double snr = 0.0;
    // Bits as in the RINEX loss of lock indicator: 1 for lock lost since the signal's previous
    // epoch, 2 for a possible half-cycle ambiguity.
    int lli = 0;
};

struct PendingSatellite {
    int id = 0;
    // 0 means not set yet; AddRow fills it from the first row of the satellite whose channel is
    // known.
    int frequencyId = 0;
    BandChoice choice;
    // Indexed by band with at most one signal in each, so a second signal of a band either
    // replaces the first or is dropped.
    std::array<std::optional<PendingSignal>, kBandCount> bands;
};

// What a signal showed at its latest epoch.
struct LockState {
    // Seconds of continuous tracking as the receiver reported them, to be compared with the growth
    // of `time`, which is GPS time in seconds.
    double lockTime = 0.0;
    double time = 0.0;
    bool halfCycleAdded = false;
};

// Packs the three parts into separate bits: the signal type fills the low 5 (it is 0 to 31 by its
// mask), the PRN starts at bit 5 and the system at bit 16. PRN 12 with type 9 gives 12 * 32 + 9 =
// 393 below the system bits.
std::uint32_t SignalKey(System system, int prn, int signalType) {
    return static_cast<std::uint32_t>(system) << 16 | static_cast<std::uint32_t>(prn) << 5 |
           static_cast<std::uint32_t>(signalType);
}

// The satellite identifier of a PRN field: GPS PRN, or GLONASS slot + 37.
int IdOfPrn(System system, int prn) {
    if (system == System::kGlonass) {
        // PRN field 38 is slot 1. An identifier of 0 stands for no satellite, and callers test for
        // it before they index any array with the result.
        return SatelliteId(System::kGlonass, prn - kGlonassIdOffset);
    }
    return SatelliteId(system, prn);
}

}  // namespace

// The state that lasts between calls. It is built in place behind a unique_ptr and stays at one
// address, which the callback given to `lnav` relies on because it captures `this`.
struct GNDECODER_HIDDEN NovatelDecoder::Impl {
    Impl(Sink s, const DecoderOptions& o)
        : sink(std::move(s)),
          options(o),
          lnav([this](NotifyData* block) { HandOn(block->RegistryName(), block); }) {}

    // Frames `bytes` from the start; the number of bytes framed (the rest may start a frame).
    std::size_t Frame(Bytes bytes);
    // Expects a whole frame whose CRC has matched; it does not check either again.
    void Handle(Bytes frame);
    void HandleRange(const detail::Header& header, bool compressed);
    void AddRow(const detail::RangeRow& row, bool compressed, double time,
                std::vector<PendingSatellite>& epoch);
    void Emit(const detail::Header& header, std::vector<PendingSatellite>& epoch);
    void HandleRawEphem(const detail::Header& header);
    void HandleGloEphemeris(const detail::Header& header);
    void HandlePosition(const detail::Header& header, bool xyz);
    void HandleSatVis(const detail::Header& header);
    // The header's GPS time in seconds since 1980-01-06, when its time status dates it.
    std::optional<double> HeaderTime(const detail::Header& header) const;
    // Where every block leaves the decoder, those built by `lnav` included. The count comes first,
    // and nothing here uses or deletes the block after the call, so from then on it belongs to the
    // sink.
    void HandOn(const std::string& name, NotifyData* block) {
        DecoderCounts::Add(decoded, name, 1);
        sink(block);
    }

    Sink sink;
    DecoderOptions options;
    GpsLnavDecoder lnav;
    // Has to stay declared before `assembler`, which is initialised from it.
    const SignalTable& table = SignalTable::Builtin();
    EpochAssembler assembler{table};
    NovatelStats stats;
    std::map<std::string, std::uint64_t> decoded;
    // Of stats.undated: the ephemerides without a time that a reference date would give.
    std::uint64_t unreferencedEphemerides = 0;
    // Of stats.garbageBytes: frames whose length reached beyond the data, whole frames after.
    std::uint64_t lengthsBeyondData = 0;
    // Bytes of a frame not yet complete. When not empty it starts with the first sync byte, since
    // Frame stops only there or at the end of the data.
    std::vector<unsigned char> pending;
    // This and the two vectors below are scratch space, cleared and refilled by each message that
    // uses them; as members they keep their capacity.
    std::vector<detail::RangeRow> rows;
    std::vector<PendingSatellite> satellites;
    std::vector<detail::SatelliteView> views;
    // Time of the latest range message accepted, including one that gave no block.
    std::optional<double> lastEpoch;
    // Keyed by SignalKey; an entry stays while its signal is absent, so the next row is compared
    // across the whole gap.
    std::unordered_map<std::uint32_t, LockState> locks;
    std::array<std::optional<int>, kIdCount> glonassChannels{};  // by identifier
    // The date number and the time of day of the ephemeris last handed on for each identifier, by
    // which a repeat is recognised.
    std::array<std::optional<std::pair<unsigned, double>>, kIdCount> glonassHandedOn{};
    // Signal strengths by identifier and frequency, written by Emit and read by HandleSatVis,
    // whose own message brings none.
    std::array<std::array<float, ASatEpochBlock::kFrequencies>, kIdCount> latestCno{};
};

NovatelDecoder::NovatelDecoder(Sink sink, const DecoderOptions& options)
    : impl_(std::make_unique<Impl>(std::move(sink), options)) {}

NovatelDecoder::~NovatelDecoder() = default;

// Accepts chunks cut anywhere. With nothing pending it frames the caller's bytes directly and
// copies just the tail: if a chunk of 1000 bytes ends in a frame begun at byte 900, the last 100
// are kept.
void NovatelDecoder::Feed(std::span<const unsigned char> bytes) {
    Impl& d = *impl_;
    if (d.pending.empty()) {
        const std::size_t used = d.Frame(bytes);
        d.pending.assign(bytes.begin() + static_cast<std::ptrdiff_t>(used), bytes.end());
        return;
    }
    // The cut frame can only be completed in contiguous memory, so the new bytes join the old ones
    // and framing starts again at the held sync byte.
    d.pending.insert(d.pending.end(), bytes.begin(), bytes.end());
    const std::size_t used = d.Frame(d.pending);
    d.pending.erase(d.pending.begin(), d.pending.begin() + static_cast<std::ptrdiff_t>(used));
}

void NovatelDecoder::Finish() {
    Impl& d = *impl_;
    // What is pending starts with a frame not whole. When whole frames follow its sync, its
    // length reached past the data (damage, as a failed CRC is where the data reaches): its
    // byte is garbage and framing goes on after it. Otherwise it is the frame the end cut.
    std::size_t at = 0;
    // Each pass drops one sync byte and tries the bytes after it. With 300 bytes pending and a
    // whole frame at 50 to 249, the first pass handles that frame; if another frame begins at 280
    // and is cut, `at` becomes 280 and the second pass counts it as the cut frame with 20 garbage
    // bytes.
    while (at < d.pending.size()) {
        const std::uint64_t framesBefore = d.stats.frames;
        const std::uint64_t garbageBefore = d.stats.garbageBytes;
        const std::size_t used = d.Frame(Bytes(d.pending).subspan(at + 1));
        if (d.stats.frames == framesBefore) {
            ++d.stats.cutFrames;
            // The trial run may have counted some of these bytes already, so the total is set from
            // the earlier figure rather than added to.
            d.stats.garbageBytes = garbageBefore + (d.pending.size() - at);
            break;
        }
        ++d.stats.garbageBytes;
        ++d.lengthsBeyondData;
        at += 1 + used;
    }
    d.pending.clear();
}

const NovatelStats& NovatelDecoder::Stats() const {
    return impl_->stats;
}

// Translates the decoder's own statistics into the counts shared between decoders. `skipped` takes
// what was whole but not used, `damaged` what failed a check of the frame or its fields.
DecoderCounts NovatelDecoder::CommonCounts() const {
    const NovatelStats& s = impl_->stats;
    const GpsLnavStats& lnav = impl_->lnav.Stats();
    DecoderCounts common;
    common.frames = s.frames;
    common.garbageBytes = s.garbageBytes;
    common.decoded = impl_->decoded;
    DecoderCounts::Add(common.skipped, "unknown message", s.unknownMessages);
    DecoderCounts::Add(common.skipped, "command response", s.responses);
    // Messages of an unknown time status are never dated; those a reference date would date
    // (--time) are told apart.
    DecoderCounts::Add(common.skipped, "unknown time", s.undated - impl_->unreferencedEphemerides);
    // Each of these was counted in `undated` as well, so the subtraction above cannot go below
    // zero and no message appears under both names.
    DecoderCounts::Add(common.skipped, "no time reference", impl_->unreferencedEphemerides);
    DecoderCounts::Add(common.skipped, "time not advancing", s.repeatedEpochs);
    DecoderCounts::Add(common.skipped, "other system", s.otherSystemRows);
    DecoderCounts::Add(common.skipped, "signal without a type", s.signalsWithoutType);
    DecoderCounts::Add(common.skipped, "repeated signal", s.repeatedSignals);
    DecoderCounts::Add(common.skipped, "satellite without an identifier", s.satellitesSkipped);
    DecoderCounts::Add(common.skipped, "GLONASS phase without a channel", s.phasesWithoutChannel);
    DecoderCounts::Add(common.skipped, "repeated ephemeris", s.repeatedEphemerides);
    DecoderCounts::Add(common.skipped, "epoch without GPS or GLONASS", s.emptyEpochs);
    DecoderCounts::Add(common.skipped, "subframes of different issues", lnav.iodMismatches);
    // Navigation bits that fail their own checks are the radio link's, not the log's: the
    // frame that carried them was whole. They are left out and counted, as every decoder does.
    DecoderCounts::Add(common.skipped, "GPS subframe with a parity error", lnav.parityErrors);
    DecoderCounts::Add(common.skipped, "GPS subframe malformed", lnav.malformed);
    DecoderCounts::Add(common.damaged, "bad checksum", s.badChecksums);
    DecoderCounts::Add(common.damaged, "bad header length", s.badHeaders);
    DecoderCounts::Add(common.damaged, "length beyond the data", impl_->lengthsBeyondData);
    DecoderCounts::Add(common.damaged, "cut frame", s.cutFrames);
    DecoderCounts::Add(common.damaged, "field out of range", s.damagedMessages);
    return common;
}

// Walks the buffer and resynchronises after errors. A candidate that fails costs one byte, not its
// claimed length, because the length may itself be wrong and a real frame may start inside it.
std::size_t NovatelDecoder::Impl::Frame(Bytes bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        // The byte at `at` is not a sync byte, so the search result lies beyond it and the loop
        // always advances.
        if (bytes[at] != detail::kSync1) {
            const void* found = std::memchr(bytes.data() + at, detail::kSync1, bytes.size() - at);
            const std::size_t next =
                found == nullptr ? bytes.size()
                                 : static_cast<std::size_t>(
                                       static_cast<const unsigned char*>(found) - bytes.data());
            stats.garbageBytes += next - at;
            at = next;
            continue;
        }
        std::size_t length = 0;
        const detail::FrameStart start = detail::FindFrame(bytes.subspan(at), length);
        // Too few bytes to tell the length yet; the caller keeps everything from here and tries
        // again with more.
        if (start == detail::FrameStart::kIncomplete) {
            return at;
        }
        if (start == detail::FrameStart::kNone || start == detail::FrameStart::kBadHeader) {
            // A wrong third byte is ordinary garbage, while a header length below the minimum is
            // counted apart; both move on by one byte.
            stats.badHeaders += start == detail::FrameStart::kBadHeader ? 1 : 0;
            ++stats.garbageBytes;
            ++at;
            continue;
        }
        // The length is known but the frame is not all here. Nothing is counted, since the same
        // bytes will be framed again.
        if (bytes.size() - at < length) {
            return at;
        }
        const Bytes frame = bytes.subspan(at, length);
        // The CRC covers the frame from its first sync byte up to the four CRC bytes, which are
        // stored lowest byte first.
        const std::size_t checked = length - detail::kCrcLength;
        const std::uint32_t sent = static_cast<std::uint32_t>(frame[checked]) |
                                   static_cast<std::uint32_t>(frame[checked + 1]) << 8 |
                                   static_cast<std::uint32_t>(frame[checked + 2]) << 16 |
                                   static_cast<std::uint32_t>(frame[checked + 3]) << 24;
        if (detail::Crc32(frame.first(checked)) != sent) {
            ++stats.badChecksums;
            ++stats.garbageBytes;
            ++at;
            continue;
        }
        ++stats.frames;
        // The frame is a view into the caller's buffer, so handlers must be done with it on
        // return; Feed erases those bytes afterwards.
        Handle(frame);
        at += length;
    }
    return at;
}

// Counts the message, screens out what no handler may see, and dispatches. The checks come before
// the switch so that handlers can rely on milliseconds within the week and on a time the calendar
// can express.
void NovatelDecoder::Impl::Handle(Bytes frame) {
    const detail::Header header = detail::ReadHeader(frame);
    // Ids beyond the first kMessageIds seen are counted together, keeping memory bounded.
    const bool known = stats.messages.size() < kMessageIds || stats.messages.count(header.id) != 0;
    // Ids are read as unsigned 16-bit numbers, so -1 is free to hold the overflow count.
    ++stats.messages[known ? header.id : -1];
    if (header.shortHeader) {
        ++stats.shortHeaders;
    }
    // A response carries the id of the message it answers, so without this exit its body would be
    // read as that message's data.
    if (header.response) {
        ++stats.responses;
        return;
    }
    if (header.milliseconds >= kMillisecondsPerWeek ||
        !HasCivilDate(header.week * kSecondsPerWeek + header.milliseconds / 1000.0)) {
        ++stats.damagedMessages;  // beyond the week, or a time beyond the calendar
        return;
    }
    switch (header.id) {
        case detail::kRange:
            HandleRange(header, false);
            return;
        case detail::kRangeCmp:
            HandleRange(header, true);
            return;
        case detail::kRawEphem:
            HandleRawEphem(header);
            return;
        case detail::kGloEphemeris:
            HandleGloEphemeris(header);
            return;
        case detail::kBestPos:
            HandlePosition(header, false);
            return;
        case detail::kBestXyz:
            HandlePosition(header, true);
            return;
        case detail::kSatVis:
            HandleSatVis(header);
            return;
        default:
            // A whole frame of a type not read here; it has been counted under its id above and is
            // passed over.
            ++stats.unknownMessages;
            return;
    }
}

std::optional<double> NovatelDecoder::Impl::HeaderTime(const detail::Header& header) const {
    // Week 0 is treated as a clock not yet set, whatever the status says. For a dated header, week
    // 2200 and 345600000 ms give 2200 * 604800 + 345600 = 1330905600.
    if (header.timeStatus == detail::kTimeStatusUnknown || header.week == 0) {
        return std::nullopt;
    }
    return header.week * kSecondsPerWeek + header.milliseconds / 1000.0;
}

// Makes one epoch from a range message in either form; the two readers fill the same rows, and
// AddRow needs `compressed` only to resolve the phase.
void NovatelDecoder::Impl::HandleRange(const detail::Header& header, bool compressed) {
    const bool read =
        compressed ? detail::ReadRangeCmp(header.body, rows) : detail::ReadRange(header.body, rows);
    if (!read) {
        ++stats.damagedMessages;
        return;
    }
    const std::optional<double> time = HeaderTime(header);
    if (!time) {
        ++stats.undated;
        return;
    }
    // Epochs must move forward. A receiver that logs both forms sends the same epoch twice, and
    // the second is dropped here, before AddRow could touch the lock history.
    if (lastEpoch && *time <= *lastEpoch) {
        ++stats.repeatedEpochs;
        return;
    }
    satellites.clear();
    for (const detail::RangeRow& row : rows) {
        AddRow(row, compressed, *time, satellites);
    }
    // Set before the test for an empty epoch, so a second message for the same time counts as a
    // repeat in that case too.
    lastEpoch = *time;
    if (satellites.empty()) {
        ++stats.emptyEpochs;  // nothing of GPS or GLONASS: no block
        return;
    }
    Emit(header, satellites);
}

// Adds one row to its satellite. Rows that cannot be used return before the lock history changes;
// after that the lock state is updated, the values are taken, and last the band's place is
// contested.
void NovatelDecoder::Impl::AddRow(const detail::RangeRow& row, bool compressed, double time,
                                  std::vector<PendingSatellite>& epoch) {
    const detail::TrackingStatus status = detail::ReadTrackingStatus(row.status);
    // Checked before the values reach any comparison, as NaN makes each one false and would hide a
    // loss of lock. The row is dropped and the rest of the epoch kept.
    if (!std::isfinite(row.pseudorange) || !std::isfinite(row.adr) || !std::isfinite(row.doppler) ||
        !std::isfinite(row.cno) || !std::isfinite(row.lockTime)) {
        ++stats.damagedMessages;  // a value that is no number
        return;
    }
    if (!IsCarried(status.system)) {
        ++stats.otherSystemRows;
        return;
    }
    const int id = IdOfPrn(status.system, row.prn);
    if (id == 0) {
        ++stats.satellitesSkipped;
        return;
    }
    // Null when the pair has no RINEX code; the type is then unset and the row leaves below, so
    // later uses of `signal` have a real string.
    const char* signal = detail::RinexSignal(status.system, status.signalType);
    const ObsType type = signal != nullptr ? table.TypeOf(status.system, signal) : kObsUnset;
    const FreqType band = RawObsBlock::GetFreqTypeFromObsType(type);
    // The bounds on `band` matter because it indexes the satellite's array further down.
    if (type == kObsUnset || band < 0 || band >= kBandCount) {
        ++stats.signalsWithoutType;
        return;
    }
    std::optional<int> channel;
    if (status.system == System::kGlonass) {
        // The field holds the channel plus 7, so 8 means channel 1 and 0 means channel -7.
        const int given = row.glofreq - 7;
        if (IsGlonassChannel(given)) {
            channel = given;
            glonassChannels[static_cast<std::size_t>(id)] = given;
        } else {
            // Falls back on the channel last learnt for this satellite, from an earlier row or
            // from its ephemeris; it may still be empty.
            channel = glonassChannels[static_cast<std::size_t>(id)];
        }
    }

    // Loss of lock, from the tracking status and the lock time against the signal's latest
    // epoch.
    PendingSignal value;
    value.type = type;
    // While the parity is unknown the phase may be off by half a cycle.
    if (!status.parityKnown) {
        value.lli |= 2;
    }
    const std::uint32_t key = SignalKey(status.system, row.prn, status.signalType);
    const auto previous = locks.find(key);
    if (previous != locks.end()) {
        const LockState& before = previous->second;
        const double elapsed = time - before.time;
        // Three signs of a break: the half-cycle correction changed, the lock time fell, or it
        // grew less than the time elapsed. Over 30 s, a lock time going from 100 to 130 is
        // continuous, while 100 to 112 means tracking restarted in between. A saturated lock time
        // no longer grows, so the third test leaves it out.
        if (status.halfCycleAdded != before.halfCycleAdded || row.lockTime < before.lockTime ||
            (!row.lockSaturated && row.lockTime - before.lockTime < elapsed - kLockTolerance)) {
            value.lli |= 1;
        }
    }
    // Stored for each usable signal, also one that loses its band below, so its history is
    // complete should it be chosen later. A first appearance has nothing to compare with and sets
    // no flag.
    locks[key] = LockState{row.lockTime, time, status.halfCycleAdded};

    value.code = row.pseudorange;
    value.doppler = row.doppler;
    value.snr = row.cno;
    // Code, Doppler and strength are kept even when the phase is not.
    if (status.phaseLock) {
        // GLONASS signals on separate channels differ in frequency, so there is no answer for them
        // without a channel.
        const std::optional<double> frequency =
            SignalTable::CarrierFrequency(status.system, signal, channel);
        if (!frequency) {
            ++stats.phasesWithoutChannel;
        } else {
            const double adr = compressed ? detail::AdrOfCompressed(row.adr, row.pseudorange,
                                                                    kSpeedOfLight / *frequency)
                                          : row.adr;
            // The receiver's range count falls as the distance grows, which is why AdrOfCompressed
            // adds it to the pseudorange in cycles; the block's phase rises with distance, hence
            // the sign.
            value.phase = -adr;
        }
    }

    // Satellites stay in the order of their first rows, which is also their order in the block.
    auto entry = std::find_if(epoch.begin(), epoch.end(),
                              [id](const PendingSatellite& held) { return held.id == id; });
    if (entry == epoch.end()) {
        epoch.emplace_back();
        // Taken again after the insertion, which may have moved the storage.
        entry = epoch.end() - 1;
        entry->id = id;
    }
    if (channel && entry->frequencyId == 0) {
        entry->frequencyId = FrequencyIdOfChannel(*channel);
    }
    const auto slot = static_cast<std::size_t>(band);
    // A refused signal leaves the slot as it was. Whichever of the two signals goes, one repeat is
    // counted, here or just below.
    if (!entry->choice.Offer(band, table.Rank(status.system, signal))) {
        ++stats.repeatedSignals;
        return;
    }
    if (entry->bands[slot]) {
        ++stats.repeatedSignals;  // the signal the table ranks lower gives way
    }
    entry->bands[slot] = value;
}

// Writes the gathered epoch in two passes: the first tells the assembler which types occur, the
// second writes the values, which are addressed by type and so follow the type list.
void NovatelDecoder::Impl::Emit(const detail::Header& header,
                                std::vector<PendingSatellite>& epoch) {
    assembler.Clear();
    for (const PendingSatellite& satellite : epoch) {
        for (const auto& signal : satellite.bands) {
            if (signal) {
                assembler.Use(signal->type);
            }
        }
    }
    auto* block = new RawObsBlock();
    block->WeekWrite(header.week);
    block->SecWrite(header.milliseconds / 1000.0);  // as given: never rebuilt from `time`
    assembler.WriteTypes(*block);
    int index = 0;
    for (const PendingSatellite& satellite : epoch) {
        // The satellites beyond the block's capacity are counted, not written.
        if (index >= kMaxSatellites) {
            ++stats.satellitesSkipped;
            continue;
        }
        block->IdWrite(index, satellite.id);
        block->FreqIdWrite(index, satellite.frequencyId);
        auto& cno = latestCno[static_cast<std::size_t>(satellite.id)];
        // Starts from zero so that a frequency not seen in this epoch does not keep its earlier
        // strength.
        cno.fill(0.0F);
        for (std::size_t band = 0; band < satellite.bands.size(); ++band) {
            const auto& signal = satellite.bands[band];
            // A type the assembler did not list has no place in the block, so its values and its
            // strength are left out.
            if (!signal || !assembler.Listed(signal->type)) {
                continue;
            }
            block->LliWrite(index, signal->type, signal->lli);
            if (signal->code) {
                block->CodeWrite(index, signal->type, *signal->code);
            }
            if (signal->phase) {
                block->PhaseWrite(index, signal->type, *signal->phase);
            }
            block->DopplerWrite(index, signal->type, signal->doppler);
            block->SNRWrite(index, signal->type, static_cast<float>(signal->snr));
            // Bands 0 and 1 share the first frequency, 2 and 3 the second, and the rest the third.
            // The lowest band with a strength wins: 45 in band 0 and 38 in band 1 leave 45.
            const std::size_t frequency = band < 2 ? 0 : (band < 4 ? 1 : 2);
            if (cno[frequency] == 0.0F) {
                cno[frequency] = static_cast<float>(signal->snr);
            }
        }
        ++index;
    }
    // `index` counts the satellites written, which can be fewer than those gathered.
    block->NumSatWrite(index);
    ++stats.epochs;
    HandOn("RawObsBlock", block);
}

// Passes the three raw subframes to `lnav`, which builds the ephemeris and returns it through
// HandOn; its own counts are fetched by CommonCounts.
void NovatelDecoder::Impl::HandleRawEphem(const detail::Header& header) {
    detail::RawEphem eph;
    if (!detail::ReadRawEphem(header.body, eph)) {
        ++stats.damagedMessages;
        return;
    }
    if (SatelliteId(System::kGps, eph.prn) == 0) {
        ++stats.satellitesSkipped;
        return;
    }
    // GPS subframes give the week modulo 1024, so a time from elsewhere has to settle which cycle
    // is meant. The header's time is preferred, then the reference time in the message if it has a
    // week and a valid date.
    WeekContext context;
    if (const std::optional<double> time = HeaderTime(header)) {
        context.receiverTime = *time;
    } else if (const double reference = eph.referenceWeek * kSecondsPerWeek + eph.referenceSeconds;
               eph.referenceWeek != 0 && HasCivilDate(reference)) {
        context.receiverTime = reference;
    }
    if (options.referenceTime) {
        context.referenceTime = options.referenceTime->secondsSinceGPS();
    }
    // With no receiver time, no reference date and no leave to use the host clock, the week would
    // be a guess, so the ephemeris is dropped and counted in both totals.
    if (!context.receiverTime && !context.referenceTime && !options.useHostClock) {
        ++stats.undated;
        ++unreferencedEphemerides;
        return;
    }
    for (const auto& subframe : eph.subframes) {
        lnav.AddSubframe(eph.prn, subframe, WordForm::kDataBits, context);
    }
}

// Converts the message's GPS-dated ephemeris to GLONASS day and time, then hands it on unless it
// repeats the satellite's latest.
void NovatelDecoder::Impl::HandleGloEphemeris(const detail::Header& header) {
    detail::GloEphemeris eph;
    if (!detail::ReadGloEphemeris(header.body, eph)) {
        ++stats.damagedMessages;
        return;
    }
    GlonassEphemerisFields& fields = eph.fields;
    const int id = SatelliteId(System::kGlonass, fields.slot);
    if (id == 0) {
        ++stats.satellitesSkipped;
        return;
    }
    // Checked before the conversions below, which need a week that is set and a time within it.
    if (!IsGlonassChannel(fields.channel) || eph.week == 0 ||
        eph.milliseconds >= kMillisecondsPerWeek ||
        !HasCivilDate(eph.week * kSecondsPerWeek + eph.milliseconds / 1000.0)) {
        ++stats.damagedMessages;
        return;
    }
    const Gps_Time reference(static_cast<unsigned short>(eph.week), eph.milliseconds / 1000.0);
    // GPS - UTC from the offset given (GLONASS - GPS time), else from the leap seconds known.
    // The offset is unsigned: the difference is taken wide enough for any value of it.
    const std::int64_t given =
        static_cast<std::int64_t>(kGlonassMinusUtc) - static_cast<std::int64_t>(eph.offset);
    // GLONASS time is UTC plus 10800 s, so an offset of 10782 gives 18 leap seconds. An offset of
    // 0 would give 10800, which is outside 0 to 60, and the known leap seconds are used instead.
    const int leapSeconds = given >= 0 && given <= 60 ? static_cast<int>(given)
                                                      : GpsMinusUtc(reference.secondsSinceGPS());
    const GlonassDay day = GlonassDayOf(reference, leapSeconds);
    // These three are not in the message in this form; the reader leaves them to be derived here
    // from the reference time.
    fields.n4 = day.n4;
    fields.dayOfFourYears = static_cast<unsigned>(day.dayOfFourYears);
    fields.tb = day.secondsOfDay;
    // Learnt before the repeat check, so range rows that lack a channel profit from a repeated
    // ephemeris too.
    glonassChannels[static_cast<std::size_t>(id)] = fields.channel;
    // A four-year cycle has at most 1461 days, so a factor of 1500 keeps dates distinct: cycle 8,
    // day 100 gives 12100.
    const auto date = static_cast<unsigned>(day.n4 * 1500 + day.dayOfFourYears);
    auto& handedOn = glonassHandedOn[static_cast<std::size_t>(id)];
    // Compared with the latest alone; an older ephemeris that returns after a newer one is handed
    // on again.
    if (handedOn && handedOn->first == date && handedOn->second == fields.tb) {
        ++stats.repeatedEphemerides;
        return;
    }
    handedOn = std::pair{date, fields.tb};
    GlonassEph record = ToGlonassEph(fields);
    ++stats.glonassEphemerides;
    HandOn("RawEphGloBlock", new RawEphGloBlock(&record));
}

// Both position messages fill the same Position, so from here on they differ only in the reader
// used.
void NovatelDecoder::Impl::HandlePosition(const detail::Header& header, bool xyz) {
    detail::Position position;
    const bool read = xyz ? detail::ReadBestXyz(header.body, position)
                          : detail::ReadBestPos(header.body, position);
    if (!read) {
        ++stats.damagedMessages;
        return;
    }
    const std::optional<double> time = HeaderTime(header);
    if (!time) {
        ++stats.undated;
        return;
    }
    auto* block = new PositionBlock();
    block->week = header.week;
    block->seconds = header.milliseconds / 1000.0;
    // Both copies take the size of the block's arrays, so the arrays in Position must match them
    // in element type and length.
    std::memcpy(block->position, position.ecef, sizeof block->position);
    std::memcpy(block->covariance, position.covariance, sizeof block->covariance);
    // Status 0 means a solution was computed. Other results are still handed on, with the three
    // flags false, so the sink has to look at these before using the coordinates.
    const bool computed = position.solutionStatus == 0;
    block->positionValid = computed;
    block->covarianceValid = computed;
    block->processingOk = computed;
    block->quality = static_cast<APositionBlock::Quality>(position.positionType);
    ++stats.positions;
    HandOn("PositionBlock", block);
}

// Lists the satellites in view with their angles, and adds the strengths that Emit last stored for
// them.
void NovatelDecoder::Impl::HandleSatVis(const detail::Header& header) {
    if (!detail::ReadSatVis(header.body, views)) {
        ++stats.damagedMessages;
        return;
    }
    const std::optional<double> time = HeaderTime(header);
    if (!time) {
        ++stats.undated;
        return;
    }
    auto* block = new SatEpochBlock();
    int slot = 0;
    for (const detail::SatelliteView& view : views) {
        // A GPS PRN is its own identifier; any other value is tried as a GLONASS slot with its
        // offset and gives 0 when it is none.
        const int id = view.prn >= 1 && view.prn <= kGpsMaxPrn
                           ? view.prn
                           : IdOfPrn(System::kGlonass, view.prn);
        // The ranges are written as negated tests so that NaN, for which each comparison is false,
        // is refused as well.
        if (id == 0 || !(view.elevation >= 0.0 && view.elevation <= 90.0) ||
            !(view.azimuth >= 0.0 && view.azimuth <= 360.0) || slot >= ASatEpochBlock::kSlots) {
            continue;
        }
        const auto s = static_cast<std::size_t>(slot);
        block->ids[s] = static_cast<unsigned char>(id);
        // Angles are rounded to whole degrees, so 45.5 becomes 46.
        block->elevations[s] = static_cast<unsigned short>(std::lround(view.elevation));
        block->azimuths[s] = static_cast<int>(std::lround(view.azimuth));
        for (std::size_t f = 0; f < ASatEpochBlock::kFrequencies; ++f) {
            block->snrs[f][s] =
                static_cast<unsigned char>(std::lround(latestCno[static_cast<std::size_t>(id)][f]));
        }
        // Advanced for accepted satellites only, so the filled slots have no gaps and `slot` ends
        // as their number.
        ++slot;
    }
    block->SetNumSat(slot);
    block->refTime = *time;
    ++stats.satelliteViews;
    HandOn("SatEpochBlock", block);
}

}  // namespace gn::novatel
