// The RTCM 3 encoder: the library's blocks in, RTCM 3 frames out, for a host that feeds a
// caster or a file another decoder reads.
//
// An observation epoch (RawObsBlock, or any ARawObsBlock) becomes MSM4 or MSM7 messages, GPS
// (1074/1077) before GLONASS (1084/1087), all but the last of the epoch with the
// multiple-message flag set; a system with more satellites and signals than one message's 64
// cells is split over several messages. A RawEphBlock becomes 1019, a RawEphGloBlock 1020 and
// a position block 1005. Values are rounded to the resolution of their fields; a value that
// does not fit its field is sent as not available. Loss of lock (bit 0 of the indicator)
// restarts the lock time the messages report, so a decoder sees the slip. GLONASS phases
// need the satellite's frequency channel (its frequency id): MSM7 carries it, MSM4 does not
// (a decoder then takes it from a 1020).
//
// Example:
//   gn::rtcm::RtcmEncoder encoder(gn::rtcm::RtcmEncoder::kMsm7);
//   std::vector<unsigned char> frames = encoder.Encode(*block);
//   write(fd, frames.data(), frames.size());
//
// Thread-safety: one encoder per output stream, used by one thread at a time (it remembers
// lock times between epochs).

#ifndef GNDECODER_RTCM_RTCMENCODER_H_
#define GNDECODER_RTCM_RTCMENCODER_H_

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "GnDecoder/Export.h"
#include "GnDecoder/GnDecoder.h"

namespace gn::rtcm {

class GNDECODER_EXPORT RtcmEncoder {
public:
    static constexpr int kMsm4 = 4;
    static constexpr int kMsm7 = 7;

    // `msm` 4 or 7 (any other value means 7); `station` is the reference station id sent in
    // the messages whose block carries none (0).
    explicit RtcmEncoder(int msm = kMsm7, int station = 0);

    // The frames of a block: observations, ephemerides and positions as above; nothing for
    // other blocks or an epoch without GPS or GLONASS satellites.
    std::vector<unsigned char> Encode(NotifyData& block);
    std::vector<unsigned char> EncodeEpoch(ARawObsBlock& epoch);
    std::vector<unsigned char> EncodeGpsEphemeris(ARawEphBlock& eph);
    std::vector<unsigned char> EncodeGlonassEphemeris(ARawEphGloBlock& eph);
    std::vector<unsigned char> EncodeStationPosition(APositionBlock& position);

    int Msm() const { return msm_; }

private:
    int msm_;
    int station_;
    // Lock start per (satellite id, signal type), GPS seconds.
    std::map<std::pair<int, int>, double> lockStart_;
};

}  // namespace gn::rtcm

#endif  // GNDECODER_RTCM_RTCMENCODER_H_
