// The records of a file as the library loaded them: their fields and epochs read back through
// the block's interface.
//
// Thread-safety: blocks are created and released on the calling thread.

#ifndef GNDECODER_TOOLS_GNRECORD_RECORDBLOCKS_H_
#define GNDECODER_TOOLS_GNRECORD_RECORDBLOCKS_H_

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/framework/ADataBlock.h"

namespace gn::record {

// Every field the record carries, as the block reads it back.
nlohmann::ordered_json Fields(NotifyData& block, RecordClass kind);

struct SatelliteSample {
    int id = 0;
    int frequencyId = 0;
    double elevation = 0.0;  // degrees
    double azimuth = 0.0;    // degrees
    double snr = 0.0;        // of the first frequency
};

struct EpochSample {
    int week = 0;
    double seconds = 0.0;  // of week
    std::vector<SatelliteSample> satellites;

    double FullSeconds() const { return week * 604800.0 + seconds; }
};

// The epoch an observation record holds; nothing for other records.
std::optional<EpochSample> EpochOf(NotifyData& block, RecordClass kind);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_RECORDBLOCKS_H_
