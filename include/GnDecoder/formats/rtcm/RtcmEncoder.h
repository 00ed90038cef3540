// The RTCM 3 encoder: the library's blocks in, RTCM 3 frames out, for a host that feeds a
// caster or a file another decoder reads.
//
// An observation epoch (RawObsBlock, or any ARawObsBlock) becomes MSM4 or MSM7 messages, GPS
// (1074/1077) before GLONASS (1084/1087), all but the last of the epoch with the
// multiple-message flag set; a system with more satellites and signals than one message's 64
// cells is split over several messages. One epoch per instant, as the RINEX writers have it
// (gn::EpochInstants): an epoch with the time of the epoch before (the quality-processed
// copy a record file keeps after each epoch) is counted, not sent again. Each band of a
// satellite is sent as the signal the RINEX writers give it (gn::EpochSignals), so a mixed
// L2C band keeps GPS 2X and GLONASS 2C. A RawEphBlock becomes 1019, a RawEphGloBlock 1020
// and a position block 1005.
//
// Phase: an MSM sends the phase as a range within about 1,171 m of the satellite's rough
// range, while a receiver's phase may be any number of cycles from its code. A phase that lies
// well within that field when its lock starts (as a phase decoded from RTCM 3, or one a
// receiver starts at its code) is sent as it is, and comes back unchanged within resolution.
// Any other phase is sent less a whole number of cycles, chosen when the lock starts so that
// the phase lands on the code and kept while the lock lasts; a decoded phase is then the
// original less a whole number of cycles constant over each arc, the ambiguity RINEX
// consumers expect per arc. When a phase no longer fits, the encoder chooses the offset
// again and restarts the lock time, so a decoder sees a new arc.
//
// Values are rounded to the resolution of their fields; a value that does not fit its field
// is sent as not available and counted (Counts), as are satellites of other systems, signals
// the messages have no identifier for and ephemerides or positions with a field out of range
// (not sent). Loss of lock (bit 0 of the indicator) restarts the lock time the messages
// report, so a decoder sees the slip. GLONASS phases need the satellite's frequency channel
// (its frequency id): MSM7 carries it, MSM4 does not (a decoder then takes it from a 1020).
// MSM4 has no Doppler field and no MSM a receiver clock offset: those are counted apart, as
// what the chosen messages carry.
//
// Example:
//   gn::rtcm::RtcmEncoder encoder(gn::rtcm::RtcmEncoder::kMsm7);
//   std::vector<unsigned char> frames = encoder.Encode(*block);
//   write(fd, frames.data(), frames.size());
//
// Thread-safety: one encoder per output stream, used by one thread at a time (it remembers
// lock times between epochs).

#ifndef GNDECODER_FORMATS_RTCM_RTCMENCODER_H_
#define GNDECODER_FORMATS_RTCM_RTCMENCODER_H_

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"
#include "GnDecoder/gnss/EpochSignals.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "GnDecoder/status/PositionBlock.h"

namespace gn::rtcm {

// What an encoder sent, left out and changed, summed over its blocks.
struct EncodeCounts {
    std::uint64_t epochs = 0;          // observation epochs sent
    std::uint64_t repeatedEpochs = 0;  // the instant of the epoch before: not sent again
    std::uint64_t emptyEpochs = 0;     // no GPS or GLONASS value: no message to send
    std::uint64_t phaseArcs = 0;       // locks restarted because the phase no longer fitted
    // Left out: values the messages have fields for but could not carry.
    std::uint64_t epochsLeftOut = 0;      // a station id beyond 4095
    std::uint64_t satellitesLeftOut = 0;  // of systems other than GPS and GLONASS
    std::uint64_t signalsLeftOut = 0;     // signal types without an MSM signal identifier
    std::uint64_t pseudorangesLeftOut = 0;
    std::uint64_t phasesLeftOut = 0;  // also GLONASS phases without a frequency channel
    std::uint64_t dopplersLeftOut = 0;
    std::uint64_t snrsLeftOut = 0;
    std::uint64_t ephemeridesLeftOut = 0;
    std::uint64_t positionsLeftOut = 0;
    // Not carried: MSM4 has no Doppler field, and no MSM a receiver clock offset.
    std::uint64_t dopplersNotCarried = 0;
    std::uint64_t clockOffsetsNotCarried = 0;

    std::uint64_t LeftOut() const {
        return epochsLeftOut + satellitesLeftOut + signalsLeftOut + pseudorangesLeftOut +
               phasesLeftOut + dopplersLeftOut + snrsLeftOut + ephemeridesLeftOut +
               positionsLeftOut;
    }
};

class GNDECODER_EXPORT RtcmEncoder {
public:
    static constexpr int kMsm4 = 4;
    static constexpr int kMsm7 = 7;
    // The largest reference station id the messages carry (12 bits).
    static constexpr int kMaxStation = 4095;

    // `msm` 4 or 7 (any other value means 7); `station` is the reference station id sent in
    // the messages whose block carries none (0).
    explicit RtcmEncoder(int msm = kMsm7, int station = 0);

    // The frames of a block: observations, ephemerides and positions as above; nothing for
    // other blocks, a repeated epoch, an epoch without GPS or GLONASS signals, or a block
    // left out (counted).
    std::vector<unsigned char> Encode(NotifyData& block);
    std::vector<unsigned char> EncodeEpoch(ARawObsBlock& epoch);
    std::vector<unsigned char> EncodeGpsEphemeris(ARawEphBlock& eph);
    std::vector<unsigned char> EncodeGlonassEphemeris(ARawEphGloBlock& eph);
    std::vector<unsigned char> EncodeStationPosition(APositionBlock& position);

    int Msm() const { return msm_; }
    const EncodeCounts& Counts() const { return counts_; }

private:
    // One signal's lock as the messages report it: its start (GPS seconds) and the whole
    // cycles subtracted from its phase.
    struct Arc {
        double start = 0.0;
        double offsetCycles = 0.0;
        bool offsetChosen = false;
    };

    int msm_;
    int station_;
    EncodeCounts counts_;
    gn::EpochInstants instants_;
    // Per (satellite id, signal type).
    std::map<std::pair<int, int>, Arc> arcs_;
};

}  // namespace gn::rtcm

#endif  // GNDECODER_FORMATS_RTCM_RTCMENCODER_H_
