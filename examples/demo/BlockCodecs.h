// What the demo host knows of each block class, through the library's public interface only:
// which record class a block is, an empty block to load a record into, a fingerprint of the
// values a block reads back, and the satellite a navigation block belongs to.

#ifndef GNDECODER_EXAMPLES_DEMO_BLOCKCODECS_H_
#define GNDECODER_EXAMPLES_DEMO_BLOCKCODECS_H_

#include <cstdint>
#include <string_view>

#include "Constellation.h"
#include "GnDecoder/GnDecoder.h"

namespace gn::demo {

// The classes with a byte format.
enum class RecordClass { kRawObs, kQualityProcObs, kRawEph, kRawEphGlo, kNone };

std::string_view Name(RecordClass recordClass);

RecordClass ClassOf(NotifyData& block);

// A new, empty block of `recordClass` to load a record into; null for kNone.
NotifyData* NewEmptyBlock(RecordClass recordClass);

// A hash of every value the block's record carries, read through its interface: equal for a
// block and the block loaded back from its record.
std::uint64_t Fingerprint(NotifyData& block);

// The satellite a navigation block describes; 0 for blocks not tied to one satellite.
int SourceOf(NotifyData& block);

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_BLOCKCODECS_H_
