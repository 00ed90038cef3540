// The NovAtel OEM4 to OEM7 binary decoder: a receiver's binary logs in, the library's blocks
// out (a gn::Decoder, gnss/Decoder.h).
//
// Frames: the long header (sync AA 44 12, its length in the header) and the short header
// (AA 44 13), the body, and the CRC-32 of header and body (reflected polynomial 0xEDB88320,
// initial value 0, little-endian). Frames are found among other traffic (ASCII logs and
// responses, NMEA, garbage), which is counted as garbage bytes; a frame whose CRC fails is
// damage, and the search goes on at the byte after its sync; a frame cut by the end of the
// input is counted at Finish.
//
// Logs read, each into blocks handed to the sink (which owns them from then on):
//   - RANGEB (43) and RANGECMPB (140): one RawObsBlock each, at the header's GPS week and
//     milliseconds as given (never rounded, the receiver clock offset not applied). Rows of
//     GPS and GLONASS only (others counted); the channel tracking status gives the system,
//     the signal type (mapped to a RINEX signal and through the signal table), phase lock
//     (no phase without it), parity known (unknown: loss-of-lock bit 1) and half cycle
//     added (a change of it between epochs: bit 0). Loss of lock (bit 0) also when the lock
//     time falls or grows less than the time elapsed since the signal's previous epoch; a
//     saturated lock time tells nothing. The compressed form's carrier phase is rebuilt
//     from its 32-bit value and the pseudorange (the phase rolls over every 8388608
//     cycles). GLONASS satellites carry their frequency channel (glofreq - 7, else the one
//     of the latest GLOEPHEMERIS of the slot); a GLONASS phase without a known channel is
//     counted and left out.
//   - RAWEPHEMB (41): its subframes 1 to 3 into a GpsLnavDecoder (RawEphBlock).
//   - GLOEPHEMERISB (723): a RawEphGloBlock, filled by the convention of EphemerisFields.h;
//     the same ephemeris again gives nothing.
//   - BESTPOSB (42) and BESTXYZB (241): a PositionBlock (ECEF WGS 84, the covariance of the
//     standard deviations given).
//   - SATVISB (48): a SatEpochBlock of the GPS and GLONASS satellites above the horizon
//     (degrees), with the C/N0 of the latest epoch.
// Other logs are counted and skipped.
//
// An epoch without a GPS or GLONASS satellite gives no block; it is counted.
//
// Time: a frame whose time status is UNKNOWN, or whose week is 0, dates nothing: its
// observations, positions and satellite views are counted and dropped. An epoch whose time
// does not advance past the epoch before it is counted and dropped.
//
// Example:
//   gn::novatel::NovatelDecoder decoder([&](NotifyData* block) { ...; block->Delete(); }, {});
//   decoder.Feed(bytes);
//   decoder.Finish();
//
// Thread-safety: one decoder per stream, used by one thread at a time; the sink is called on
// the thread that calls Feed or Finish.

#ifndef GNDECODER_DECODERS_NOVATEL_NOVATELDECODER_H_
#define GNDECODER_DECODERS_NOVATEL_NOVATELDECODER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "GnDecoder/Export.h"
#include "GnDecoder/decoders/DecoderOptions.h"
#include "GnDecoder/gnss/Decoder.h"

namespace gn::novatel {

// What the decoder read, beyond the counts common to every decoder.
struct NovatelStats {
    std::map<int, std::uint64_t> messages;   // whole frames per message id
    std::uint64_t shortHeaders = 0;          // whole frames with the short header
    std::uint64_t epochs = 0;                // RawObsBlock handed on
    std::uint64_t glonassEphemerides = 0;    // RawEphGloBlock handed on
    std::uint64_t positions = 0;             // PositionBlock handed on
    std::uint64_t satelliteViews = 0;        // SatEpochBlock handed on
    std::uint64_t undated = 0;               // messages of unknown time status or week 0
    std::uint64_t repeatedEpochs = 0;        // epochs not later than the one before
    std::uint64_t emptyEpochs = 0;           // epochs without a GPS or GLONASS satellite
    std::uint64_t otherSystemRows = 0;       // rows of Galileo, SBAS, QZSS, BeiDou, NavIC
    std::uint64_t signalsWithoutType = 0;    // rows of a signal the table drops
    std::uint64_t repeatedSignals = 0;       // a band a satellite's epoch already holds
    std::uint64_t satellitesSkipped = 0;     // numbers out of range, or beyond 24 per epoch
    std::uint64_t phasesWithoutChannel = 0;  // GLONASS phases left out for lack of a channel
    std::uint64_t repeatedEphemerides = 0;   // GLONASS ephemerides handed on before
    std::uint64_t damagedMessages = 0;       // counts beyond the body, fields out of range
    std::uint64_t responses = 0;             // command responses (binary)
    std::uint64_t unknownMessages = 0;       // logs this decoder does not read
    std::uint64_t badChecksums = 0;
    std::uint64_t badHeaders = 0;  // a long header's sync with a header length below 28
    std::uint64_t cutFrames = 0;
    std::uint64_t frames = 0;
    std::uint64_t garbageBytes = 0;
};

class GNDECODER_EXPORT NovatelDecoder final : public gn::Decoder {
public:
    NovatelDecoder(Sink sink, const DecoderOptions& options);
    ~NovatelDecoder() override;
    NovatelDecoder(const NovatelDecoder&) = delete;
    NovatelDecoder& operator=(const NovatelDecoder&) = delete;

    void Feed(std::span<const unsigned char> bytes) override;
    // The end of the stream: the bytes still pending are a cut frame (counted as damage,
    // their bytes as garbage).
    void Finish() override;
    DecoderCounts CommonCounts() const override;
    const NovatelStats& Stats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace gn::novatel

#endif  // GNDECODER_DECODERS_NOVATEL_NOVATELDECODER_H_
