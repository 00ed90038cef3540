// Walks a record file: records back to back, each exactly the bytes one Serialize wrote.
//
// Every record is identified by its envelope header and checked the way the library loads it
// (type code, class-name checksum, version), then its length is worked out from its version
// and, for observation epochs, the satellite count it carries. An observation record directly
// followed by a quality header is one quality-processed epoch. The walk stops at the first
// record that cannot be read and tells where it starts and why; every record before it is kept.
//
// Thread-safety: pure functions over the caller's bytes.

#ifndef GNDECODER_TOOLS_GNRECORD_RECORDREADER_H_
#define GNDECODER_TOOLS_GNRECORD_RECORDREADER_H_

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "GnDecoder/framework/RecordFormat.h"

namespace gn::record {

enum class RecordKind { kRawObs, kQualityProcObs, kRawEph, kRawEphGlo };

struct KindInfo {
    RecordKind kind;
    std::string_view className;
    const RecordFormat* format;  // the format of the record's first header
};

inline constexpr std::array<KindInfo, 4> kKinds{{
    {RecordKind::kRawObs, "RawObsBlock", &kRawObsBlockRecord},
    {RecordKind::kQualityProcObs, "QualityProcObsBlock", &kRawObsBlockRecord},
    {RecordKind::kRawEph, "RawEphBlock", &kRawEphBlockRecord},
    {RecordKind::kRawEphGlo, "RawEphGloBlock", &kRawEphGloBlockRecord},
}};

const KindInfo& Info(RecordKind kind);

// The largest satellite count an epoch holds.
inline constexpr int kMaxSatellites = 24;

struct Record {
    std::size_t offset = 0;
    std::size_t length = 0;
    RecordKind kind = RecordKind::kRawObs;
    unsigned short version = 0;         // of the first header
    unsigned short qualityVersion = 0;  // of the quality header; quality-processed epochs only
    int satellites = 0;                 // the stored count of an epoch; 0 for ephemerides
};

struct Fault {
    std::size_t offset = 0;  // where the record that cannot be read starts
    std::string reason;
};

struct ScanResult {
    std::vector<Record> records;  // every record before the fault, in file order
    std::optional<Fault> fault;

    bool Clean() const { return !fault.has_value(); }
};

// Reads the one record at `offset`, which must lie inside `bytes`.
struct ReadResult {
    std::optional<Record> record;
    std::optional<Fault> fault;
};
ReadResult ReadRecord(std::span<unsigned char> bytes, std::size_t offset);

// Walks every record of a file.
ScanResult Scan(std::span<unsigned char> bytes);

// "RawObsBlock v2" or, for a quality-processed epoch, "QualityProcObsBlock v3 (obs v2)".
std::string KindAndVersion(const Record& record);

}  // namespace gn::record

#endif  // GNDECODER_TOOLS_GNRECORD_RECORDREADER_H_
