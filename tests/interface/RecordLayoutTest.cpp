// The layouts that producers and consumers share with the library. Size and offset of every
// field of every shared record are fixed by static_asserts in the record's own header, so
// every program that includes it checks them; this file adds what only a run can show.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "GnDecoder/framework/RecordFormat.h"
#include "GnDecoder/framework/SOArchive.h"
#include "GnDecoder/navigation/IonoRawBlock.h"
#include "GnDecoder/navigation/RawAlmBlock.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/navigation/UTCTimeBlock.h"
#include "GnDecoder/status/PositionBlock.h"
#include "GnDecoder/status/VoltageBlock.h"

namespace {

static_assert(gn::kEnvelopeHeaderSize == 10);

TEST(RecordLayout, GlonassFlagIsTheLowBitOfTheByteAfterByte5) {
    GlonassEph record;
    unsigned char bytes[sizeof(GlonassEph)];
    record.flag1 = 1;
    std::memcpy(bytes, &record, sizeof bytes);
    EXPECT_EQ(bytes[85] & 1u, 1u);
    record.flag1 = 0;
    std::memcpy(bytes, &record, sizeof bytes);
    EXPECT_EQ(bytes[85] & 1u, 0u);
}

TEST(RecordLayout, HeadersOfTheFourFormatsAreTheGivenBytes) {
    struct Case {
        const gn::RecordFormat* format;
        unsigned char bytes[10];
    };
    const Case cases[] = {
        {&gn::kRawObsBlockRecord, {0x06, 0x11, 0x00, 0x00, 0x13, 0x1E, 0xAF, 0xC0, 0x02, 0x00}},
        {&gn::kQualityProcObsBlockRecord,
         {0x16, 0x11, 0x00, 0x00, 0x9A, 0x93, 0x60, 0xC9, 0x03, 0x00}},
        {&gn::kRawEphBlockRecord, {0x08, 0x11, 0x00, 0x00, 0x55, 0x77, 0x27, 0x09, 0x01, 0x00}},
        {&gn::kRawEphGloBlockRecord, {0x09, 0x11, 0x00, 0x00, 0xE3, 0x52, 0x64, 0xF2, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        unsigned char header[10] = {};
        SOArchive archive(header, sizeof header, SOArchive::kStore);
        archive.Store(static_cast<std::int32_t>(c.format->typeCode))
            .Store(static_cast<std::uint32_t>(c.format->Checksum()))
            .Store(static_cast<std::uint16_t>(c.format->currentVersion));
        EXPECT_EQ(std::memcmp(header, c.bytes, sizeof header), 0) << c.format->checksumName;
    }
}

}  // namespace
