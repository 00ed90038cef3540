// Fuzz target for the GPS ephemeris reader (RawEphBlock::Serialize in load mode).

#include <cstddef>
#include <cstdint>

#include "GnDecoder/navigation/RawEphBlock.h"
#include "RecordProperties.h"

namespace {

// A block with a record, status, station id and flag of its own, so that any change shows.
RawEphBlock* MakeLoading() {
    KeplerData record;
    record.int1 = 17;
    record.real1 = 1.5e-3;
    record.real22 = -2.0e-9;
    record.int7 = 9;
    auto* block = new RawEphBlock(&record);
    block->SetStatus(77);
    block->SetStationID(-4);
    block->SetIgnoreLocalTime(true);
    return block;
}

RawEphBlock* MakeFresh() {
    return new RawEphBlock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gn::fuzz::CheckRecordReader<RawEphBlock>(data, size, MakeLoading, MakeFresh);
    return 0;
}
