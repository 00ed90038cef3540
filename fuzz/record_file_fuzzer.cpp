// Fuzz target for the record tool's file reader. For any bytes, the walk reports records that
// lie back to back from the start of the file, inside it, and stops either at its end or at the
// fault it reports; every record it reports is one the library's own reader of that kind
// accepts, consuming exactly the record's length.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/observations/QualityProcObsBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "RecordProperties.h"
#include "RecordReader.h"

namespace {

using gn::fuzz::Check;
using gn::record::RecordKind;

// Loads one record into a fresh block of its kind; the bytes Serialize consumed, or -1 when it
// refused the record.
template <typename Block>
std::ptrdiff_t LoadedLength(std::vector<unsigned char> record) {
    gn::fuzz::BlockPtr<Block> block(new Block());
    SOArchive archive(record.data(), static_cast<int>(record.size()), SOArchive::kLoad);
    return block->Serialize(archive) == 1 ? archive.cursor - archive.buffer : -1;
}

std::ptrdiff_t LoadedLength(RecordKind kind, std::vector<unsigned char> record) {
    switch (kind) {
        case RecordKind::kRawObs:
            return LoadedLength<RawObsBlock>(std::move(record));
        case RecordKind::kQualityProcObs:
            return LoadedLength<QualityProcObsBlock>(std::move(record));
        case RecordKind::kRawEph:
            return LoadedLength<RawEphBlock>(std::move(record));
        case RecordKind::kRawEphGlo:
            return LoadedLength<RawEphGloBlock>(std::move(record));
    }
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gn::fuzz::Input input(data, size);
    if (!input.Fits()) {
        return 0;
    }
    std::vector<unsigned char> bytes(data, data + size);
    const gn::record::ScanResult scan = gn::record::Scan(bytes);
    Check(std::equal(bytes.begin(), bytes.end(), data), "a walk leaves the file unchanged");

    std::size_t next = 0;
    for (const gn::record::Record& record : scan.records) {
        Check(record.offset == next, "records lie back to back from the start");
        Check(record.length > 0 && record.length <= size - record.offset,
              "a record lies inside the file");
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(record.offset);
        const std::vector<unsigned char> recordBytes(
            first, first + static_cast<std::ptrdiff_t>(record.length));
        Check(LoadedLength(record.kind, recordBytes) == static_cast<std::ptrdiff_t>(record.length),
              "the library loads every record the walk reports, to its reported length");
        next = record.offset + record.length;
    }
    if (scan.fault) {
        Check(scan.fault->offset == next && next < size,
              "a fault is reported where the first unreadable record starts");
        Check(!scan.fault->reason.empty(), "a fault tells why");
    } else {
        Check(next == size, "a clean walk ends at the end of the file");
    }
    return 0;
}
