// The u-blox UBX decoder: a receiver's UBX output in, the library's blocks out (a gn::Decoder,
// gnss/Decoder.h).
//
// Framing: a frame is `B5 62`, class, id, the payload's length (little-endian), the payload and
// the two bytes of the 8-bit Fletcher checksum over class to payload. Frames are found among
// other traffic: NMEA sentences (`$...` lines) and comment lines (`#...`) are counted as
// skipped, any other byte as garbage; a frame whose checksum fails is damage, and the search
// goes on at the byte after its sync byte; a frame cut by the end of the input is counted as a
// cut frame.
//
// Messages read (others are counted as skipped):
//   - RXM-RAWX (02 15): one RawObsBlock per message, dated by its receiver time of week and
//     full week as given (never rounded). Pseudorange (m) where trkStat says it is valid,
//     carrier phase (cycles) where trkStat says it is valid, Doppler (Hz), C/N0 (dB-Hz).
//     Loss of lock (LLI bit 0) when the lock time falls or grows less than the time since the
//     signal's previous epoch (a lock time at its cap, 64500 ms, is no information), or when
//     the half-cycle-subtracted state changes; LLI bit 1 while the half cycle is unresolved.
//     GLONASS satellites carry their frequency channel (freqId - 7) as frequency id; a GLONASS
//     phase without a channel is counted and left out. sigId maps to the RINEX signal through
//     the signal table (GPS 0 1C, 3 2L, 4 2S, 6 5I, 7 5Q; GLONASS 0 1C, 2 2C).
//   - RXM-RAW (02 10, older receivers): one RawObsBlock per message, GPS L1 C/A, dated by its
//     time of week (ms) and full week. LLI bit 0 when the message's lli says so or mesQI is
//     below 6 (loss of lock likely), bit 1 from lli; the phase needs mesQI 5 or more, code and
//     Doppler 4 or more. It carries no lock time.
//   - RXM-SFRBX (02 13): GPS LNAV subframes (30-bit words with their parity) to a
//     GpsLnavDecoder, GLONASS strings to a GlonassStringDecoder: ephemerides, almanacs,
//     ionosphere and UTC blocks.
//   - RXM-SFRB (02 11): GPS subframes of 24-bit words (parity already removed) likewise.
//   - NAV-PVT (01 07), NAV-SOL (01 06), NAV-POSECEF (01 01), NAV-VELECEF (01 11): the receiver's
//     solution of one time of week gathered into one PositionVelBlock (ECEF position and
//     velocity).
//   - NAV-SAT (01 35) or NAV-SVINFO (01 30): a SatEpochBlock (elevation, azimuth, C/N0 of the
//     GPS and GLONASS satellites).
// Systems other than GPS and GLONASS (Galileo, BeiDou, QZSS, SBAS, ...) are counted as skipped.
//
// Time: RXM-RAWX and RXM-RAW give the full week; the navigation solutions and tracking
// messages take their week from NAV-SOL, NAV-PVT's date or the latest measurement; 10-bit
// weeks of the navigation messages are placed against the receiver's latest time, else the
// reference time of the options, else the host clock (when the options allow it). An epoch of
// week 0, or whose time does not advance past the epoch before it, is counted and dropped.
// Receiver clock offsets are not applied.
//
// Example:
//   gn::ubx::UbxDecoder decoder([&](NotifyData* block) { ...; block->Delete(); }, {});
//   decoder.Feed(bytes);
//   decoder.Finish();
//   const gn::DecoderCounts counts = decoder.CommonCounts();
//
// Thread-safety: one decoder per stream, used by one thread at a time; the sink is called on
// the thread that calls Feed or Finish.

#ifndef GNDECODER_DECODERS_UBX_UBXDECODER_H_
#define GNDECODER_DECODERS_UBX_UBXDECODER_H_

#include <cstdint>
#include <memory>
#include <span>

#include "GnDecoder/Export.h"
#include "GnDecoder/decoders/DecoderOptions.h"
#include "GnDecoder/gnss/Decoder.h"

namespace gn::ubx {

// What the UBX decoder read, beyond the counts common to every decoder.
struct UbxStats {
    std::uint64_t rawxEpochs = 0;            // RawObsBlock from RXM-RAWX
    std::uint64_t rawEpochs = 0;             // RawObsBlock from RXM-RAW
    std::uint64_t gpsSubframes = 0;          // handed to the LNAV decoder
    std::uint64_t glonassStrings = 0;        // handed to the GLONASS string decoder
    std::uint64_t solutions = 0;             // PositionVelBlock
    std::uint64_t trackingEpochs = 0;        // SatEpochBlock
    std::uint64_t otherSystemSignals = 0;    // measurements of Galileo, BeiDou, QZSS, SBAS, ...
    std::uint64_t phasesWithoutChannel = 0;  // GLONASS phases left out for lack of a channel
    std::uint64_t staleEpochs = 0;           // epochs whose time did not advance: dropped
    std::uint64_t undatedMessages = 0;       // week 0, or no week known yet: dropped

    bool operator==(const UbxStats&) const = default;
};

class GNDECODER_EXPORT UbxDecoder final : public gn::Decoder {
public:
    UbxDecoder(Sink sink, const DecoderOptions& options);
    ~UbxDecoder() override;
    UbxDecoder(const UbxDecoder&) = delete;
    UbxDecoder& operator=(const UbxDecoder&) = delete;

    void Feed(std::span<const unsigned char> bytes) override;
    // End of stream: frames what remains, counts a cut last frame and hands on the solution
    // still being gathered and the GLONASS ephemerides waiting for their string 5.
    void Finish() override;
    DecoderCounts CommonCounts() const override;
    const UbxStats& Stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gn::ubx

#endif  // GNDECODER_DECODERS_UBX_UBXDECODER_H_
