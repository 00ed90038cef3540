// Fuzz target for the observation epoch reader (RawObsBlock::Serialize in load mode): any
// bytes, loaded into a block that holds an epoch, keep the properties of RecordProperties.h.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GnDecoder/observations/RawObsBlock.h"
#include "RecordProperties.h"
#include "SeedRecords.h"

namespace {

// A block holding a three-satellite epoch and a recorded mode, so that any change shows.
RawObsBlock* MakeLoading() {
    auto* block = new RawObsBlock();
    std::vector<unsigned char> seed = gn::fuzz::ObservationRecord(3, 2).Data();
    SOArchive archive(seed.data(), static_cast<int>(seed.size()), SOArchive::kLoad);
    gn::fuzz::Check(block->Serialize(archive) == 1, "the seed epoch loads");
    block->CodeWrite(1, ObsC1, 2.25e7);
    block->SetL2CsWithLegacyFallback(true);
    return block;
}

RawObsBlock* MakeFresh() {
    return new RawObsBlock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gn::fuzz::CheckRecordReader<RawObsBlock>(data, size, MakeLoading, MakeFresh);
    return 0;
}
