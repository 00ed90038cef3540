// One run of a stream decoder over a fuzz input, for the decoder fuzz targets: the bytes fed in
// pieces of a given size, every block the decoder hands on kept as a record, and the decoder's
// own memory measured by the counting allocator (CountingAllocator.h) and bounded.
//
// Example:
//   const auto records = gn::fuzz::RunDecoder(
//       data, size, chunk, kDecoderBytes,
//       [](gn::Decoder::Sink sink) { return std::make_unique<MyDecoder>(std::move(sink)); },
//       Record, [&](const MyDecoder& decoder) { counts = decoder.CommonCounts(); });

#ifndef GNDECODER_FUZZ_DECODERRUN_H_
#define GNDECODER_FUZZ_DECODERRUN_H_

#include <algorithm>
#include <cstddef>
#include <vector>

#include "CountingAllocator.h"
#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/gnss/Decoder.h"
#include "RecordProperties.h"

namespace gn::fuzz {

// Decodes `size` bytes fed in pieces of `chunk` with the decoder `make(sink)` returns, and
// returns `record(block)` of every block it handed on, in order. What the target itself
// allocates (the records, what `finish(decoder)` reads from the finished decoder) is not the
// decoder's; the decoder's peak must stay below `limit` plus the input's size.
template <typename Make, typename Record, typename Finish>
std::vector<std::vector<unsigned char>> RunDecoder(const unsigned char* data, std::size_t size,
                                                   std::size_t chunk, std::size_t limit, Make make,
                                                   Record record, Finish finish) {
    std::vector<std::vector<unsigned char>> records;
    ResetAllocationCount();
    {
        const Counting decoding(true);
        const auto decoder = make([&](NotifyData* block) {
            {
                const Counting checking(false);
                records.push_back(record(*block));
            }
            block->Delete();
        });
        for (std::size_t at = 0; at < size; at += chunk) {
            decoder->Feed({data + at, std::min(chunk, size - at)});
        }
        decoder->Finish();
        const Counting copying(false);
        finish(*decoder);
    }
    Check(PeakAllocatedBytes() <= limit + size, "the decoder's memory is bounded");
    return records;
}

}  // namespace gn::fuzz

#endif  // GNDECODER_FUZZ_DECODERRUN_H_
