// RTCM 3 framing: finds whole, checked frames in a byte stream that arrives in pieces.
//
// A frame is the preamble 0xD3, six reserved zero bits, a 10-bit body length, the body (at
// most 1023 bytes, starting with the 12-bit message number) and a CRC-24Q over everything
// before it. A serial port or a socket delivers the stream in chunks of any size; the framer
// keeps what it has not yet used (at most one frame's worth) and resynchronises after
// garbage, a wrong checksum or a frame cut short by the next one, counting each. Its cost is
// linear in the stream, however many preamble bytes the garbage holds.
//
// Example:
//   gn::rtcm::RtcmFramer framer;
//   framer.Push(chunk);
//   while (auto body = framer.Next()) { Handle(*body); }
//   framer.Finish();          // end of stream: an incomplete last frame counts as cut
//   while (auto body = framer.Next()) { Handle(*body); }
//
// Thread-safety: one framer per stream, used by one thread at a time.

#ifndef GNDECODER_FORMATS_RTCM_RTCMFRAMER_H_
#define GNDECODER_FORMATS_RTCM_RTCMFRAMER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "GnDecoder/Export.h"

namespace gn::rtcm {

// The CRC-24Q of RTCM 3 (generator 0x1864CFB, initial value 0) over `bytes`.
GNDECODER_EXPORT std::uint32_t Crc24q(std::span<const unsigned char> bytes);

inline constexpr unsigned char kPreamble = 0xD3;
inline constexpr std::size_t kMaxBodyLength = 1023;
inline constexpr std::size_t kFrameOverhead = 6;  // preamble, length, CRC

struct FrameCounts {
    std::uint64_t frames = 0;        // whole frames with a correct checksum
    std::uint64_t garbageBytes = 0;  // bytes that belong to no accepted frame
    std::uint64_t badChecksums = 0;  // a complete frame whose CRC is wrong
    std::uint64_t cutFrames = 0;     // a frame that the next frame or the end of data cut short
    // Of cutFrames, the last frame, which the end of the data cut short (where a recording
    // stopped): 0 or 1. The others were cut short inside the stream: damage.
    std::uint64_t endCutFrames = 0;
};

class GNDECODER_EXPORT RtcmFramer {
public:
    // Appends a chunk of the stream.
    void Push(std::span<const unsigned char> bytes);
    // The body of the next accepted frame, valid until the next call of Push, Next or Finish;
    // nullopt when more bytes are needed.
    std::optional<std::span<const unsigned char>> Next();
    // Marks the end of the stream: what cannot become a whole frame any more is counted (an
    // unfinished frame as cut, the rest as garbage) once Next has returned what remains.
    void Finish();
    const FrameCounts& Counts() const { return counts_; }
    // Bytes kept for a frame that is not yet complete.
    std::size_t Pending() const { return buffer_.size() - start_; }

private:
    // Whether a whole frame with a correct checksum starts at `at`; nullopt: not decidable
    // before more bytes arrive.
    GNDECODER_HIDDEN std::optional<bool> ValidFrameAt(std::size_t at) const;
    // The CRC-24Q of `count` bytes of the buffer from `from`, at constant cost.
    GNDECODER_HIDDEN std::uint32_t CrcOf(std::size_t from, std::size_t count) const;
    // The CRC register after the buffer's first `end` bytes (run on from the bytes dropped).
    GNDECODER_HIDDEN std::uint32_t PrefixCrc(std::size_t end) const;
    GNDECODER_HIDDEN void MoveStart(std::size_t to);
    GNDECODER_HIDDEN void Compact();

    std::vector<unsigned char> buffer_;
    // prefixCrc_[k]: the CRC register after the buffer's first 8k bytes (run on from the bytes
    // already dropped), so that checking a candidate costs the same whatever its length.
    std::vector<std::uint32_t> prefixCrc_{0};
    std::size_t start_ = 0;
    // Inner candidates of the damaged candidate at start_ found invalid, up to this offset.
    std::size_t innerChecked_ = 0;
    bool finished_ = false;
    FrameCounts counts_;
};

}  // namespace gn::rtcm

#endif  // GNDECODER_FORMATS_RTCM_RTCMFRAMER_H_
