// What a decoder (gnss/Decoder.h) makes of a stream fed in chunks of a given size, for the tests
// of every decoder: the same bytes in chunks of any sizes must give the same blocks and counts.
//
// Example:
//   const auto make = [](gn::Decoder::Sink sink) { return std::make_unique<Toy>(sink); };
//   const gn::test::Decoded whole = gn::test::DecodeInChunks(stream, 0, make);
//   for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
//       EXPECT_EQ(gn::test::DecodeInChunks(stream, chunk, make).records, whole.records);
//   }

#ifndef GNDECODER_TESTS_SUPPORT_DECODERCHUNKS_H_
#define GNDECODER_TESTS_SUPPORT_DECODERCHUNKS_H_

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "GnDecoder/framework/SOArchive.h"
#include "GnDecoder/gnss/Decoder.h"
#include "GnDecoder/observations/RawObsBlock.h"

namespace gn::test {

using Bytes = std::vector<unsigned char>;

// The record an epoch stores.
inline Bytes RecordOf(NotifyData& block) {
    auto& epoch = dynamic_cast<RawObsBlock&>(block);
    Bytes bytes(static_cast<std::size_t>(epoch.BinarySize()));
    SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    epoch.Serialize(archive);
    return bytes;
}

// What a decoder made of a stream.
struct Decoded {
    std::vector<Bytes> records;  // each epoch's record
    DecoderCounts counts;
};

// Feeds `stream` in chunks of `chunk` bytes (0: all at once), then an empty chunk, then ends
// it, into the decoder `make(sink)` returns; every block is deleted, each epoch's record kept.
template <typename MakeDecoder>
Decoded DecodeInChunks(const Bytes& stream, std::size_t chunk, MakeDecoder make) {
    Decoded result;
    std::unique_ptr<Decoder> decoder = make([&](NotifyData* block) {
        if (dynamic_cast<RawObsBlock*>(block) != nullptr) {
            result.records.push_back(RecordOf(*block));
        }
        block->Delete();
    });
    const std::size_t step = chunk == 0 ? stream.size() : chunk;
    for (std::size_t at = 0; at < stream.size(); at += step) {
        decoder->Feed(std::span(stream).subspan(at, std::min(step, stream.size() - at)));
    }
    decoder->Feed({});
    decoder->Finish();
    result.counts = decoder->CommonCounts();
    return result;
}

}  // namespace gn::test

#endif  // GNDECODER_TESTS_SUPPORT_DECODERCHUNKS_H_
