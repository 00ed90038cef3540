// Fuzz target for the NovAtel binary decoder. For any bytes:
//   - decoding never reads outside the input and never changes it;
//   - the bytes fed in chunks (sizes taken from the input) give the same blocks and counts as
//     the bytes fed at once: framing does not depend on how the stream arrives;
//   - every frame it accepts is counted by its message id, and no more bytes are counted as
//     garbage than came;
//   - every epoch it hands on holds at most 24 satellites, and every block with a byte format
//     stores a record that loads back into a fresh block and stores the same bytes again;
//   - the decoder's own memory stays bounded: a counting allocator measures the peak of what
//     it holds (the blocks it hands on included, the target's copies of them not) while it
//     decodes, which must stay below a fixed amount plus the input's size, however many
//     frames, message ids, satellites or false sync bytes the input holds.
// Run it with long inputs (scripts/run-fuzzers.sh gives it 256 KB): a bound on memory shows
// only on long inputs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "DecoderRun.h"
#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/decoders/novatel/NovatelDecoder.h"
#include "RecordProperties.h"

namespace {

// What the decoder itself may hold: the pending bytes of one frame (at most 64 KiB of body),
// the rows of one log, the lock times of every GPS and GLONASS signal, the message counts
// and the navigation message decoder's subframes, with room to spare.
constexpr std::size_t kDecoderBytes = 512 * 1024;

using gn::fuzz::Check;

struct Decoded {
    std::vector<std::vector<unsigned char>> records;  // stored records of the blocks, in order
    gn::DecoderCounts counts;
    std::uint64_t messages = 0;  // frames counted by message id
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
    return {0xFF};  // a block without a byte format (position, satellite views)
}

Decoded Decode(const unsigned char* data, std::size_t size, std::size_t chunk) {
    Decoded decoded;
    decoded.records = gn::fuzz::RunDecoder(
        data, size, chunk, kDecoderBytes,
        [](gn::Decoder::Sink sink) {
            return std::make_unique<gn::novatel::NovatelDecoder>(std::move(sink),
                                                                 gn::DecoderOptions{});
        },
        Record,
        [&](const gn::novatel::NovatelDecoder& decoder) {
            decoded.counts = decoder.CommonCounts();
            for (const auto& [id, count] : decoder.Stats().messages) {
                decoded.messages += count;
            }
        });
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
    Check(whole.counts == pieces.counts, "chunks give the same counts");
    Check(whole.counts.garbageBytes <= size, "no more garbage than bytes");
    Check(whole.messages == whole.counts.frames, "every accepted frame is counted by its id");
    return 0;
}
