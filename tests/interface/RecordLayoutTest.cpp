// The layouts that producers and consumers share with the library, fixed at compile time:
// size and offset of every field of every shared record. A change here breaks every stored
// record or every producer built against an earlier version.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "GnDecoder/framework/RecordFormat.h"
#include "GnDecoder/framework/SOArchive.h"
#include "GnDecoder/navigation/IonoRawBlock.h"
#include "GnDecoder/navigation/UTCTimeBlock.h"

namespace {

// The archive: four fields that the host and the library share.
static_assert(sizeof(SOArchive) == 32);
static_assert(offsetof(SOArchive, buffer) == 0 && offsetof(SOArchive, size) == 8 &&
              offsetof(SOArchive, cursor) == 16 && offsetof(SOArchive, mode) == 24);

static_assert(sizeof(IONOT) == 72);
static_assert(offsetof(IONOT, alpha) == 0 && offsetof(IONOT, beta) == 32 &&
              offsetof(IONOT, receivedTime) == 64);

static_assert(sizeof(UTCT) == 48);
static_assert(offsetof(UTCT, offset) == 0 && offsetof(UTCT, drift) == 8 &&
              offsetof(UTCT, referenceTime) == 16 && offsetof(UTCT, referenceWeek) == 24 &&
              offsetof(UTCT, leapSeconds) == 28 && offsetof(UTCT, changeWeek) == 32 &&
              offsetof(UTCT, changeDay) == 36 && offsetof(UTCT, changeLeapSeconds) == 40 &&
              offsetof(UTCT, receivedTime) == 44);

static_assert(gn::kEnvelopeHeaderSize == 10);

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
