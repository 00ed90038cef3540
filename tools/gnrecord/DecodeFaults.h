// What makes a decoding of a stream fail, the same for every decoder (from-rtcm and decode):
// frames damaged inside the stream, messages that could not be decoded, and epochs that could
// not be dated. Bytes between frames (other protocols' traffic, NMEA, comment lines) are counted
// by the decoder and never fail a run; neither does the frame cut at the very end of the input,
// where a recording stopped, nor navigation bits that fail their own parity or Hamming code in
// a whole frame (the radio link's errors, routine as a satellite sets: skipped and counted).
//
// Thread-safety: pure functions.

#ifndef GNDECODER_TOOLS_GNRECORD_DECODEFAULTS_H_
#define GNDECODER_TOOLS_GNRECORD_DECODEFAULTS_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "GnDecoder/gnss/Decoder.h"
#include "GnDecoder/io/ByteSource.h"

namespace gn::record {

// The reason under which a decoder counts the frame cut by the end of its input (damaged).
inline constexpr const char* kCutFrameReason = "cut frame";
// The reason under which a decoder counts what it left out for lack of a full time, which a
// reference date (--time) would give (skipped).
inline constexpr const char* kUndatedReason = "no time reference";
// The reason under which a decoder counts a message whose receiver did not know the time (week
// 0, an unknown time status): never an epoch, whatever the reference date (skipped).
inline constexpr const char* kUnknownTimeReason = "unknown time";

// The frames and messages damaged inside the input: every damaged one but the frame cut at the
// very end and, of a live input that reconnected after `gaps` drops, one frame per drop (the
// frame the drop cut).
std::uint64_t DamagedInside(const DecoderCounts& counts, std::uint64_t gaps);
// What was left out for lack of a full time.
std::uint64_t Undated(const DecoderCounts& counts);
// Whether nothing could be dated: something was left out for lack of a time (a reference date
// or the receiver's own) and no epoch came.
bool NothingDated(const DecoderCounts& counts);
// Whether whole frames came but not one held a message the decoder reads (a foreign stream
// whose bytes happened to frame, or a stream of messages without a block): nothing decoded.
bool NothingDecoded(const DecoderCounts& counts);
// Why nothing could be dated: "no epoch could be dated: give --time YYYY/MM/DD", or, where only
// the receiver's unknown time left epochs out, that --time cannot date them.
std::string NothingDatedMessage(const DecoderCounts& counts);

// "INPUT -> OUT: N records, B bytes" for an output written, "INPUT: N records decoded, OUT not
// written" for one left as it was.
void PrintStored(const std::string& input, const std::string& out, std::uint64_t records,
                 std::uint64_t bytes, bool written, std::ostream& report);

// "gnrecord: NAME: no data from 2026-12-26 04:10:00 UTC for 3.2 s (REASON); reconnected after
// 2 tries" (or "; stopped before it was back").
void PrintGap(const std::string& name, const io::InputGap& gap, std::ostream& err);

// "decoded: ...", "skipped: ...", "damaged: ..." lines of the common counts, each reason with
// its count ("none" for an empty line).
void PrintDecoderCounts(const DecoderCounts& counts, std::ostream& out);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_DECODEFAULTS_H_
