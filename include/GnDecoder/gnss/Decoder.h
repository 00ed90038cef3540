// The interface of every decoder of a stream into the library's blocks (RTCM 3, receiver
// protocols): it is fed the stream in chunks of any size, creates the blocks the stream
// carries and hands each to its sink, which then owns it (call Delete() when done), and
// reports what it decoded, skipped and found damaged in one structure, the same for all.
//
// Chunk boundaries never matter: the same bytes in chunks of any sizes give the same blocks,
// in the same order, and the same counts. Finish ends the stream: a decoder hands on what it
// still holds (an epoch being gathered) and counts an unfinished last frame as damaged.
//
// Example:
//   std::unique_ptr<gn::Decoder> decoder = ...;  // e.g. gn::rtcm::RtcmDecoder
//   while (read(fd, buffer, size) > 0) { decoder->Feed(chunk); }
//   decoder->Finish();
//   const gn::DecoderCounts counts = decoder->CommonCounts();
//
// Thread-safety: one decoder per stream, used by one thread at a time; the sink is called on
// the thread that calls Feed or Finish.

#ifndef GNDECODER_GNSS_DECODER_H_
#define GNDECODER_GNSS_DECODER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"

namespace gn {

// What a decoder did with its stream. Reasons are short English phrases ("bad checksum",
// "other system"); a reason appears once it has been counted.
struct DecoderCounts {
    std::uint64_t frames = 0;                      // frames (messages) whose check passed
    std::uint64_t garbageBytes = 0;                // bytes outside any accepted frame
    std::map<std::string, std::uint64_t> decoded;  // blocks handed on, by block class name
    std::map<std::string, std::uint64_t> skipped;  // whole, but not decoded, by reason
    std::map<std::string, std::uint64_t> damaged;  // broken or not believable, by reason

    std::uint64_t Decoded() const { return Sum(decoded); }
    std::uint64_t Skipped() const { return Sum(skipped); }
    std::uint64_t Damaged() const { return Sum(damaged); }
    // Adds `count` under `reason` of `into`; nothing when `count` is zero.
    static void Add(std::map<std::string, std::uint64_t>& into, const std::string& reason,
                    std::uint64_t count) {
        if (count != 0) {
            into[reason] += count;
        }
    }

    bool operator==(const DecoderCounts&) const = default;

private:
    static std::uint64_t Sum(const std::map<std::string, std::uint64_t>& counts) {
        std::uint64_t sum = 0;
        for (const auto& entry : counts) {
            sum += entry.second;
        }
        return sum;
    }
};

class GNDECODER_EXPORT Decoder {
public:
    // Takes each block created; the block is the sink's from then on.
    using Sink = std::function<void(NotifyData*)>;

    virtual ~Decoder();

    // The next chunk of the stream, of any size (empty included).
    virtual void Feed(std::span<const unsigned char> bytes) = 0;
    // The end of the stream.
    virtual void Finish() = 0;
    // What was decoded, skipped and found damaged so far.
    virtual DecoderCounts CommonCounts() const = 0;
};

}  // namespace gn

#endif  // GNDECODER_GNSS_DECODER_H_
