// Fuzz target for the RTCM 3 decoder. For any bytes:
//   - decoding never reads outside the input and never changes it;
//   - the bytes fed in chunks (sizes taken from the input) give the same blocks and counts as
//     the bytes fed at once: framing does not depend on how the stream arrives;
//   - every frame it accepts is counted, and no more bytes are counted as garbage than came;
//   - every epoch it hands on holds at most 24 satellites, and every block with a byte format
//     stores a record that loads back into a fresh block and stores the same bytes again;
//   - the decoder's own memory stays bounded: a counting allocator measures the peak of what
//     it holds (the blocks it hands on included, the target's copies of them not) while it
//     decodes, which must stay below a fixed amount plus the input's size, however many
//     messages of one epoch, repeats or preamble bytes the input holds.
// Run it with inputs longer than 8 KB (scripts/run-fuzzers.sh gives it 256 KB): a bound on
// memory shows only on long inputs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "DecoderRun.h"
#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/formats/rtcm/RtcmDecoder.h"
#include "RecordProperties.h"

namespace {

// What the decoder itself may hold: the framer's piece and frame, the lock times of every
// signal, the message counts and one pending epoch, with room to spare.
constexpr std::size_t kDecoderBytes = 512 * 1024;

using gn::fuzz::Check;

struct Decoded {
    std::vector<std::vector<unsigned char>> records;  // stored records of the blocks, in order
    gn::rtcm::DecodeCounts counts;
};

std::vector<unsigned char> Record(NotifyData& block) {
    if (auto* epoch = dynamic_cast<RawObsBlock*>(&block)) {
        Check(epoch->NumSat() >= 0 && epoch->NumSat() <= 24, "an epoch holds 24 satellites");
        std::vector<unsigned char> record = gn::fuzz::StoredRecord(*epoch);
        gn::fuzz::CheckRoundTrip(*epoch, [] { return new RawObsBlock(); });
        return record;
    }
    if (auto* eph = dynamic_cast<RawEphBlock*>(&block)) {
        gn::fuzz::CheckRoundTrip(*eph, [] { return new RawEphBlock(); });
        return gn::fuzz::StoredRecord(*eph);
    }
    if (auto* eph = dynamic_cast<RawEphGloBlock*>(&block)) {
        gn::fuzz::CheckRoundTrip(*eph, [] { return new RawEphGloBlock(); });
        return gn::fuzz::StoredRecord(*eph);
    }
    return {0xFF};  // a block without a byte format (the station position)
}

Decoded Decode(const unsigned char* data, std::size_t size, std::size_t chunk) {
    Decoded decoded;
    decoded.records = gn::fuzz::RunDecoder(
        data, size, chunk, kDecoderBytes,
        [](gn::Decoder::Sink sink) {
            auto decoder = std::make_unique<gn::rtcm::RtcmDecoder>(std::move(sink));
            decoder->SetApproximateTime(1710 * 604800.0);
            return decoder;
        },
        Record, [&](const gn::rtcm::RtcmDecoder& decoder) { decoded.counts = decoder.Counts(); });
    return decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gn::fuzz::Input input(data, size);
    std::vector<unsigned char> bytes(data, data + size);
    const Decoded whole = Decode(bytes.data(), bytes.size(), bytes.size() + 1);
    const std::size_t chunk = size > 0 ? 1 + data[0] % 97 : 1;
    const Decoded pieces = Decode(bytes.data(), bytes.size(), chunk);
    Check(input.Unchanged() && std::equal(bytes.begin(), bytes.end(), data),
          "decoding leaves its input unchanged");
    Check(whole.records == pieces.records, "chunks give the same blocks");
    const gn::rtcm::FrameCounts& a = whole.counts.framing;
    const gn::rtcm::FrameCounts& b = pieces.counts.framing;
    Check(a.frames == b.frames && a.garbageBytes == b.garbageBytes &&
              a.badChecksums == b.badChecksums && a.cutFrames == b.cutFrames &&
              a.endCutFrames == b.endCutFrames,
          "chunks give the same frame counts");
    Check(a.endCutFrames <= 1 && a.endCutFrames <= a.cutFrames, "at most one frame cut by the end");
    Check(a.garbageBytes <= size, "no more garbage than bytes");
    std::uint64_t messages = 0;
    for (const auto& [number, count] : whole.counts.messages) {
        messages += count;
    }
    Check(messages == a.frames, "every accepted frame is counted by its message number");
    return 0;
}
