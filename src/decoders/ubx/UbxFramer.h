// The framing of a UBX stream: frames (`B5 62`, class, id, length, payload, Fletcher checksum)
// found among NMEA sentences, comment lines and garbage, in chunks of any size.
//
// Next gives the frames in order; what lies between them is counted. A frame whose checksum
// fails counts as damage where a frame was due (at the start, after a frame, a sentence or a
// comment line); after other bytes it is a false sync in other traffic (binary protocols hold
// `B5 62` by chance), counted as garbage. Only its first byte is passed over, so that a false
// sync never swallows a true frame. After Finish, a frame not whole at the end is passed over byte
// by byte as well: a later frame found inside it shows that its length was beyond the data, else it
// is the last frame, cut by the end of the input.

#ifndef GNDECODER_DECODERS_UBX_UBXFRAMER_H_
#define GNDECODER_DECODERS_UBX_UBXFRAMER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gn::ubx::detail {

struct UbxFrame {
    int messageClass = 0;
    int id = 0;
    std::span<const unsigned char> payload;  // valid until the next Push or Next
};

struct UbxFramerCounts {
    std::uint64_t frames = 0;
    std::uint64_t garbageBytes = 0;       // bytes outside frames, sentences and lines included
    std::uint64_t nmeaSentences = 0;      // `$` lines
    std::uint64_t commentLines = 0;       // `#` lines
    std::uint64_t badChecksums = 0;       // frames whose checksum failed
    std::uint64_t lengthsBeyondData = 0;  // at the end, frames longer than what followed them
    std::uint64_t cutFrames = 0;          // the last frame, cut by the end of the input

    bool operator==(const UbxFramerCounts&) const = default;
};

// The 8-bit Fletcher checksum of UBX over `bytes`: CK_A in the low byte, CK_B in the high.
std::uint16_t UbxChecksum(std::span<const unsigned char> bytes);

class UbxFramer {
public:
    void Push(std::span<const unsigned char> bytes);
    // No more bytes will come: frames not whole are decided.
    void Finish();
    std::optional<UbxFrame> Next();
    const UbxFramerCounts& Counts() const { return counts_; }

private:
    enum class Found { kFrame, kSkipped, kWait };
    Found AtSync(UbxFrame& frame);
    Found AtLine(std::size_t limit, std::uint64_t& lines);
    void SkipGarbage();
    void PassOver(std::size_t bytes);

    std::vector<unsigned char> buffer_;
    std::size_t start_ = 0;
    bool finished_ = false;
    bool aligned_ = true;  // the next byte is where a frame is due
    // After Finish: where the first frame not whole since the last frame starts, and whether a
    // frame was due there.
    std::optional<std::size_t> notWhole_;
    bool notWholeAligned_ = false;
    UbxFramerCounts counts_;
};

}  // namespace gn::ubx::detail

#endif  // GNDECODER_DECODERS_UBX_UBXFRAMER_H_
