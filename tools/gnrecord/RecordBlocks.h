// The records of a file as the library reads them: each one loaded into a fresh block of its
// class with Serialize, its fields read back through the block's interface.
//
// A record that the walk accepted is loaded once more by the library itself; a refusal, or a
// load that consumes other than the record's bytes, is a fault of that record.
//
// Thread-safety: blocks are created and released on the calling thread.

#ifndef GNDECODER_TOOLS_GNRECORD_RECORDBLOCKS_H_
#define GNDECODER_TOOLS_GNRECORD_RECORDBLOCKS_H_

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "GnDecoder/framework/ADataBlock.h"
#include "RecordReader.h"

namespace gn::record {

struct BlockDeleter {
    void operator()(NotifyData* block) const {
        if (block != nullptr) {
            block->Delete();
        }
    }
};
using BlockPtr = std::unique_ptr<NotifyData, BlockDeleter>;

struct Loaded {
    BlockPtr block;       // null when the record could not be loaded
    std::string problem;  // why, when block is null
};

// Loads `record` (found by Scan in `bytes`) into a new block of its class.
Loaded LoadBlock(std::span<unsigned char> bytes, const Record& record);

// Scan, then every record loaded by the library; the first record the library refuses becomes
// the fault and the walk ends there.
ScanResult CheckedScan(std::span<unsigned char> bytes);

// Every field the record carries, as the block reads it back.
nlohmann::ordered_json Fields(NotifyData& block, RecordKind kind);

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
std::optional<EpochSample> EpochOf(NotifyData& block, RecordKind kind);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_RECORDBLOCKS_H_
