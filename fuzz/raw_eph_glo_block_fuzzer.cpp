// Fuzz target for the GLONASS ephemeris reader (RawEphGloBlock::Serialize in load mode).

#include <cstddef>
#include <cstdint>

#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "RecordProperties.h"

namespace {

// A block with a record, status and station id of its own, so that any change shows.
RawEphGloBlock* MakeLoading() {
    GlonassEph record;
    record.position[0] = 1.9e7;
    record.real1 = 1.5e-4;
    record.byte1 = 4;
    record.flag1 = 1;
    record.real3 = -4.0e-5;
    auto* block = new RawEphGloBlock(&record);
    block->SetStatus(77);
    block->SetStationID(-4);
    return block;
}

RawEphGloBlock* MakeFresh() {
    return new RawEphGloBlock();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gn::fuzz::CheckRecordReader<RawEphGloBlock>(data, size, MakeLoading, MakeFresh);
    return 0;
}
