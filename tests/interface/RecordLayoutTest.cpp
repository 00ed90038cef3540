// The layouts that producers and consumers share with the library, fixed at compile time:
// size and offset of every field of every shared record. A change here breaks every stored
// record or every producer built against an earlier version.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// Ephemeris records: 4-byte packing, so doubles may start at a multiple of 4 only.
static_assert(sizeof(KeplerData) == 204);
static_assert(offsetof(KeplerData, int1) == 0 && offsetof(KeplerData, int2) == 4 &&
              offsetof(KeplerData, real1) == 8 && offsetof(KeplerData, real2) == 16 &&
              offsetof(KeplerData, real10) == 80 && offsetof(KeplerData, real19) == 152 &&
              offsetof(KeplerData, real20) == 160 && offsetof(KeplerData, int3) == 168 &&
              offsetof(KeplerData, real21) == 172 && offsetof(KeplerData, int4) == 180 &&
              offsetof(KeplerData, int5) == 184 && offsetof(KeplerData, int6) == 188 &&
              offsetof(KeplerData, int7) == 192 && offsetof(KeplerData, real22) == 196);
static_assert(sizeof(KeplerParam) == 268);

static_assert(sizeof(GlonassEph) == 136);
static_assert(offsetof(GlonassEph, position) == 0 && offsetof(GlonassEph, velocity) == 24 &&
              offsetof(GlonassEph, acceleration) == 48 && offsetof(GlonassEph, real1) == 60 &&
              offsetof(GlonassEph, float1) == 68 && offsetof(GlonassEph, float2) == 72 &&
              offsetof(GlonassEph, int1) == 76 && offsetof(GlonassEph, byte1) == 80 &&
              offsetof(GlonassEph, byte2) == 81 && offsetof(GlonassEph, byte3) == 82 &&
              offsetof(GlonassEph, byte4) == 83 && offsetof(GlonassEph, byte5) == 84 &&
              offsetof(GlonassEph, uint1) == 88 && offsetof(GlonassEph, uint2) == 92 &&
              offsetof(GlonassEph, word1) == 96 && offsetof(GlonassEph, int2) == 100 &&
              offsetof(GlonassEph, int3) == 104 && offsetof(GlonassEph, byte6) == 108 &&
              offsetof(GlonassEph, byte7) == 109 && offsetof(GlonassEph, word2) == 110 &&
              offsetof(GlonassEph, int4) == 112 && offsetof(GlonassEph, byte8) == 116 &&
              offsetof(GlonassEph, real2) == 120 && offsetof(GlonassEph, real3) == 128);

// Almanac records: natural alignment.
static_assert(sizeof(almanac) == 80);
static_assert(offsetof(almanac, byte1) == 0 && offsetof(almanac, health) == 1 &&
              offsetof(almanac, word1) == 2 && offsetof(almanac, uint1) == 4 &&
              offsetof(almanac, value1) == 8 && offsetof(almanac, value2) == 16 &&
              offsetof(almanac, value3) == 24 && offsetof(almanac, value4) == 32 &&
              offsetof(almanac, value5) == 40 && offsetof(almanac, value6) == 48 &&
              offsetof(almanac, value7) == 56 && offsetof(almanac, value8) == 64 &&
              offsetof(almanac, value9) == 72);

static_assert(sizeof(AlmanacData) == 96 && sizeof(Almanac) == sizeof(AlmanacData));
static_assert(offsetof(AlmanacData, byte1) == 0 && offsetof(AlmanacData, health) == 1 &&
              offsetof(AlmanacData, real1) == 8 && offsetof(AlmanacData, semiMajorAxis) == 16 &&
              offsetof(AlmanacData, real3) == 24 && offsetof(AlmanacData, real4) == 32 &&
              offsetof(AlmanacData, real5) == 40 && offsetof(AlmanacData, real6) == 48 &&
              offsetof(AlmanacData, real7) == 56 && offsetof(AlmanacData, real8) == 64 &&
              offsetof(AlmanacData, real9) == 72 && offsetof(AlmanacData, real10) == 80 &&
              offsetof(AlmanacData, word1) == 88);

// Status records: natural alignment.
static_assert(sizeof(Voltage_Data) == 784);
static_assert(offsetof(Voltage_Data, temperature) == 0 && offsetof(Voltage_Data, battery) == 4 &&
              offsetof(Voltage_Data, powerSupply) == 8 &&
              offsetof(Voltage_Data, externalPower) == 16 &&
              offsetof(Voltage_Data, internalPower) == 271 &&
              offsetof(Voltage_Data, currentSource) == 526);

static_assert(std::is_standard_layout_v<PositionBlockBase>);
static_assert(sizeof(PositionBlockBase) == 112);
static_assert(offsetof(PositionBlockBase, seconds) == 0 && offsetof(PositionBlockBase, week) == 8 &&
              offsetof(PositionBlockBase, position) == 16 &&
              offsetof(PositionBlockBase, covariance) == 40 &&
              offsetof(PositionBlockBase, creator) == 88 &&
              offsetof(PositionBlockBase, quality) == 92 &&
              offsetof(PositionBlockBase, processingType) == 96 &&
              offsetof(PositionBlockBase, positionValid) == 100 &&
              offsetof(PositionBlockBase, covarianceValid) == 101 &&
              offsetof(PositionBlockBase, processingOk) == 102 &&
              offsetof(PositionBlockBase, status) == 104 &&
              offsetof(PositionBlockBase, stationId) == 108);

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
