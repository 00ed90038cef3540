// What the demo host knows of each block class, through the library's public interface only:
// a fingerprint of the values a block reads back, and the satellite a navigation block belongs
// to. Which record class a block is and loading a record back come from the library
// (gn::RecordClassOf, gn::LoadRecordBlock).

#ifndef GNDECODER_EXAMPLES_DEMO_BLOCKCODECS_H_
#define GNDECODER_EXAMPLES_DEMO_BLOCKCODECS_H_

#include <cstdint>

#include "Constellation.h"
#include "GnDecoder/GnDecoder.h"

namespace gn::demo {

// A hash of every value the block's record carries, read through its interface: equal for a
// block and the block loaded back from its record.
std::uint64_t Fingerprint(NotifyData& block);

// The satellite a navigation block describes; 0 for blocks not tied to one satellite.
int SourceOf(NotifyData& block);

}  // namespace gn::demo

#endif  // GNDECODER_EXAMPLES_DEMO_BLOCKCODECS_H_
