// Fuzz target for the u-blox UBX decoder. For any bytes:
//   - decoding never reads outside the input and never changes it;
//   - the bytes fed in chunks (sizes taken from the input) give the same blocks and counts as
//     the bytes fed at once: framing does not depend on how the stream arrives;
//   - no more bytes are counted as garbage, nor framed, than came;
//   - every epoch it hands on holds at most 24 satellites, and every block with a byte format
//     stores a record that loads back into a fresh block and stores the same bytes again;
//   - the decoder's own memory stays bounded: a counting allocator measures the peak of what
//     it holds (the blocks it hands on included, the target's copies of them not) while it
//     decodes, which must stay below a fixed amount plus the input's size, whatever lengths
//     its frames claim and however many satellites, signals and subframes the input names.
// Run it with long inputs (scripts/run-fuzzers.sh gives it 256 KB): a bound on memory shows
// only on long inputs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "DecoderRun.h"
#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/decoders/ubx/UbxDecoder.h"
#include "RecordProperties.h"

namespace {

// What the decoder itself may hold: the framer's piece and the longest frame, the lock times
// of every signal, the subframes and strings the navigation decoders gather, one epoch's
// measurements and one solution, with room to spare.
constexpr std::size_t kDecoderBytes = 512 * 1024;

using gn::fuzz::Check;

struct Decoded {
    std::vector<std::vector<unsigned char>> records;  // stored records of the blocks, in order
    gn::DecoderCounts counts;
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
    if (auto* solution = dynamic_cast<PositionVelBlock*>(&block)) {
        // No byte format: its time, position and velocity, as they were handed on.
        const double values[] = {solution->seconds,     static_cast<double>(solution->week),
                                 solution->position[0], solution->position[1],
                                 solution->position[2], solution->velocity[0],
                                 solution->velocity[1], solution->velocity[2]};
        std::vector<unsigned char> bytes(sizeof values);
        std::memcpy(bytes.data(), values, sizeof values);
        return bytes;
    }
    if (auto* tracking = dynamic_cast<SatEpochBlock*>(&block)) {
        Check(tracking->NumSat() >= 0 && tracking->NumSat() <= 24, "tracking holds 24 slots");
        return {0xFE, static_cast<unsigned char>(tracking->NumSat())};
    }
    return {0xFF};  // almanac, ionosphere, UTC
}

Decoded Decode(const unsigned char* data, std::size_t size, std::size_t chunk) {
    Decoded decoded;
    decoded.records = gn::fuzz::RunDecoder(
        data, size, chunk, kDecoderBytes,
        [](gn::Decoder::Sink sink) {
            return std::make_unique<gn::ubx::UbxDecoder>(
                std::move(sink),
                gn::DecoderOptions{.referenceTime = Gps_Time(2024, 0.0), .useHostClock = false});
        },
        Record,
        [&](const gn::ubx::UbxDecoder& decoder) { decoded.counts = decoder.CommonCounts(); });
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
    Check(whole.counts.garbageBytes + 8 * whole.counts.frames <= size,
          "no more bytes framed or counted as garbage than came");
    return 0;
}
