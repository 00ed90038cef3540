// The framing of GREIS messages: id, length, body and check, found among other bytes.
//
// Any two id characters and three hex digits look like a header, so text among the messages
// (NMEA sentences, comment lines) holds false headers. A message whose check fails is damage
// when it starts where a message ended (after line ends at most) or at the start of the
// stream; after other bytes it is a false header among them, counted as garbage. A message
// cut by the end of the stream is likewise damage only where a message was due. At the end,
// a header whose length reaches past the last byte is passed over like a failed check, so
// that the messages after it are still framed: a message due there that they show too long
// is damage ("length beyond the data"), else it is the one the end cut. Every
// candidate costs the same whatever length it claims: the checks come from prefix sums, so
// garbage full of headers claiming the longest message is framed in linear time.
//
// Thread-safety: one framer per stream, used by one thread at a time.

#ifndef GNDECODER_DECODERS_JAVAD_GREISFRAMER_H_
#define GNDECODER_DECODERS_JAVAD_GREISFRAMER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "GnDecoder/gnss/Decoder.h"

namespace gn::javad::detail {

inline constexpr std::size_t kHeaderSize = 5;      // id[2], length[3]
inline constexpr std::size_t kMaxBodySize = 4095;  // three hex digits

// The GREIS check of `bytes`: each folded in by an 8-bit rotate left by 2 and an exclusive
// or, the result rotated once more.
unsigned char Checksum(std::span<const unsigned char> bytes);

// One whole message whose check passed: its id and its body without the check.
struct Message {
    char id[2];
    std::span<const unsigned char> body;
    bool text;  // a text message (hex check or none), else binary
};

class Framer {
public:
    using Handler = std::function<void(const Message&)>;

    // Frames what `bytes` completes, handing each whole message to `handle`; counts frames,
    // garbage and damage into `counts`.
    void Feed(std::span<const unsigned char> bytes, DecoderCounts& counts, const Handler& handle);
    // The end of the stream: frames what is pending to its last byte (see above).
    void Finish(DecoderCounts& counts, const Handler& handle);

private:
    static constexpr std::size_t kSliceSize = 16384;

    void FeedSlice(std::span<const unsigned char> bytes, DecoderCounts& counts,
                   const Handler& handle);
    void Append(std::span<const unsigned char> bytes);
    // Drops the first `count` bytes pending.
    void Drop(std::size_t count);
    // The check of the pending bytes from `begin` to before `end`, in constant time.
    unsigned char ChecksumOf(std::size_t begin, std::size_t end) const;
    // Whether the frame of `frameSize` bytes at `at` passes a check; fills `message`.
    bool Check(std::size_t at, std::size_t frameSize, Message& message) const;

    std::vector<unsigned char> pending_;
    // prefix_[i]: the exclusive or of the bytes before pending_[i] since the stream's start,
    // each turned back by its position; one more than the bytes pending.
    std::vector<unsigned char> prefix_{0};
    std::uint64_t consumed_ = 0;  // bytes of the stream dropped before pending_[0]
    bool aligned_ = true;         // the next byte is where a message is due
    bool finished_ = false;       // no more bytes come: headers reaching past them are passed over
    // After Finish: of the first header passed over since the last message, whether a message
    // was due there.
    std::optional<bool> notWholeAligned_;
};

}  // namespace gn::javad::detail

#endif  // GNDECODER_DECODERS_JAVAD_GREISFRAMER_H_
