// Fuzz target for the quality-processed epoch reader (QualityProcObsBlock::Serialize in load
// mode). Its record is an observation record followed by a quality record, and the two fail
// differently: a refused observation record changes nothing, while a refused quality record
// after a good observation record keeps the loaded observation part and the results as they
// were. Which one happened is told by loading the same bytes with the observation reader alone
// into an identical block.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GnDecoder/observations/QualityProcObsBlock.h"
#include "RecordProperties.h"
#include "SeedRecords.h"

namespace {

using gn::fuzz::Check;

// A block holding a two-satellite epoch with results, so that any change shows.
QualityProcObsBlock* MakeLoading() {
    auto* block = new QualityProcObsBlock();
    gn::fuzz::Bytes seed = gn::fuzz::ObservationRecord(2, 2);
    seed.Append(gn::fuzz::QualityRecord(2, 3));
    std::vector<unsigned char> bytes = seed.Data();
    SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
    Check(block->Serialize(archive) == 1, "the seed epoch loads");
    for (unsigned char slot = 0; slot < 24; ++slot) {
        block->ambNL1W(slot, 0.5 + slot);
    }
    block->rcvClockW(-2.5e-4);
    return block;
}

QualityProcObsBlock* MakeFresh() {
    return new QualityProcObsBlock();
}

// Every result of every slot and the receiver clock, through the results interface.
std::vector<double> Results(QualityProcObsBlock& block) {
    std::vector<double> values;
    for (unsigned char slot = 0; slot < 24; ++slot) {
        values.insert(values.end(), {block.ambNW(slot), block.variNW(slot), block.chi2NW(slot),
                                     static_cast<double>(block.numNW(slot)), block.secsNW(slot),
                                     block.ambNC(slot), block.variNC(slot), block.ambNL1(slot),
                                     block.variNL1(slot)});
    }
    values.push_back(block.rcvClock());
    return values;
}

// The observation record that the block's observation part stores.
std::vector<unsigned char> ObservationPart(QualityProcObsBlock& block) {
    std::vector<unsigned char> buffer(static_cast<std::size_t>(block.RawObsBlock::BinarySize()));
    SOArchive archive(buffer.data(), static_cast<int>(buffer.size()), SOArchive::kStore);
    Check(block.RawObsBlock::Serialize(archive) == 1, "the observation part stores");
    return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gn::fuzz::Input input(data, size);
    if (!input.Fits()) {
        return 0;
    }
    gn::fuzz::BlockPtr<QualityProcObsBlock> block(MakeLoading());
    const std::vector<unsigned char> objectBefore = gn::fuzz::ObjectBytes(*block);
    const std::vector<double> resultsBefore = Results(*block);

    SOArchive archive = input.Archive();
    const int result = block->Serialize(archive);
    Check(input.Unchanged(), "a load leaves its input unchanged");
    Check(gn::fuzz::CursorInside(archive), "a load keeps the cursor inside the buffer");
    Check(result == 0 || result == 1, "a load returns 0 or 1");
    if (result == 1) {
        gn::fuzz::CheckRoundTrip(*block, MakeFresh);
        return 0;
    }

    gn::fuzz::BlockPtr<QualityProcObsBlock> twin(MakeLoading());
    SOArchive twinArchive = input.Archive();
    if (twin->RawObsBlock::Serialize(twinArchive) == 0) {
        Check(gn::fuzz::ObjectBytes(*block) == objectBefore,
              "a refused observation record leaves the block as it was");
        return 0;
    }
    Check(ObservationPart(*block) == ObservationPart(*twin),
          "a refused quality record keeps the loaded observation part");
    Check(Results(*block) == resultsBefore,
          "a refused quality record leaves the results as they were");
    return 0;
}
