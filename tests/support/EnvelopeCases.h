// The envelope cases every record loader is tested against, generated for one record format:
// accepted versions, versions too new, the type codes and checksums of every other class with
// a byte format, a flipped checksum byte, and headers cut short at each field. The envelope
// check itself, the record machinery and each block's Serialize walk the same table.

#ifndef GNDECODER_TESTS_SUPPORT_ENVELOPECASES_H_
#define GNDECODER_TESTS_SUPPORT_ENVELOPECASES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/framework/RecordFormat.h"
#include "support/RecordBytes.h"

namespace gn::test {

struct EnvelopeCase {
    std::string name;
    // The first bytes of the record; fewer than 10 when the header is cut short there.
    Bytes header;
    EnvelopeStatus status;
    // Where the cursor stands after the header: past the fields that could be read.
    std::ptrdiff_t cursor;

    bool Truncated() const { return header.size() < static_cast<std::size_t>(kEnvelopeHeaderSize); }
};

inline Bytes HeaderBytes(int typeCode, std::uint32_t checksum, std::uint16_t version) {
    RecordBuilder b;
    b.Header(typeCode, checksum, version);
    return b.data;
}

inline std::vector<EnvelopeCase> EnvelopeCases(const RecordFormat& format) {
    const std::uint16_t current = format.currentVersion;
    const auto next = static_cast<std::uint16_t>(current + 1);
    std::vector<EnvelopeCase> cases = {
        {"current version", HeaderBytes(format.typeCode, format.Checksum(), current),
         EnvelopeStatus::kAccepted, 10},
        {"version 0", HeaderBytes(format.typeCode, format.Checksum(), 0), EnvelopeStatus::kAccepted,
         10},
        {"version " + std::to_string(next), HeaderBytes(format.typeCode, format.Checksum(), next),
         EnvelopeStatus::kVersionTooNew, 10},
        {"version 0xFFFF is unsigned", HeaderBytes(format.typeCode, format.Checksum(), 0xFFFF),
         EnvelopeStatus::kVersionTooNew, 10},
    };
    Bytes flipped = HeaderBytes(format.typeCode, format.Checksum(), current);
    flipped[7] ^= 0x01;
    cases.push_back({"checksum byte flipped", flipped, EnvelopeStatus::kWrongChecksum, 10});
    for (const BlockClassInfo& row : kBlockClasses) {
        if (!row.record || row.record->format.typeCode == format.typeCode) {
            continue;
        }
        const RecordFormat& other = row.record->format;
        const std::string name(other.checksumName);
        cases.push_back({"type code of " + name,
                         HeaderBytes(other.typeCode, format.Checksum(), current),
                         EnvelopeStatus::kWrongTypeCode, 10});
        cases.push_back({"checksum of " + name,
                         HeaderBytes(format.typeCode, other.Checksum(), current),
                         EnvelopeStatus::kWrongChecksum, 10});
    }
    const Bytes whole = HeaderBytes(format.typeCode, format.Checksum(), current);
    struct Cut {
        std::size_t length;
        std::ptrdiff_t cursor;
    };
    // Each field is read by its own width: the 16-bit version may still fit after a cut
    // inside a wider field.
    for (const Cut cut :
         {Cut{0, 0}, Cut{3, 2}, Cut{4, 4}, Cut{5, 4}, Cut{6, 6}, Cut{7, 6}, Cut{8, 8}, Cut{9, 8}}) {
        cases.push_back({"header cut to " + std::to_string(cut.length) + " bytes",
                         Bytes(whole.begin(), whole.begin() + static_cast<long>(cut.length)),
                         EnvelopeStatus::kTruncated, cut.cursor});
    }
    return cases;
}

// The cases that refuse the record.
inline std::vector<EnvelopeCase> EnvelopeRefusals(const RecordFormat& format) {
    std::vector<EnvelopeCase> refusals;
    for (EnvelopeCase& c : EnvelopeCases(format)) {
        if (c.status != EnvelopeStatus::kAccepted) {
            refusals.push_back(std::move(c));
        }
    }
    return refusals;
}

// `record` with the case applied: its header replaced, or the record cut to the header's
// length.
inline Bytes WithEnvelope(const Bytes& record, const EnvelopeCase& c) {
    if (c.Truncated()) {
        return c.header;
    }
    Bytes bytes = record;
    std::copy(c.header.begin(), c.header.end(), bytes.begin());
    return bytes;
}

}  // namespace gn::test

#endif  // GNDECODER_TESTS_SUPPORT_ENVELOPECASES_H_
