#include "GnDecoder/navigation/RawEphGloBlock.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "GnDecoder/framework/SOArchive.h"
#include "support/RecordBytes.h"
#include "support/TestHost.h"

namespace {

using gn::test::Append;
using gn::test::Bytes;
using gn::test::ExpectLoad;
using gn::test::ReadAt;
using gn::test::TestHost;
using gn::test::WriteAt;

constexpr int kRecordSize = 147;
constexpr int kTypeCode = 0x1109;
constexpr std::size_t kFlagOffset = 95;

// A record whose every field holds a value of its own, so that a swapped pair shows.
GlonassEph DistinctRecord() {
    GlonassEph e;
    e.position[0] = 1.5;
    e.position[1] = -2.5;
    e.position[2] = 3.5;
    e.velocity[0] = 4.25;
    e.velocity[1] = -5.25;
    e.velocity[2] = 6.25;
    e.acceleration[0] = 7.125F;
    e.acceleration[1] = -8.125F;
    e.acceleration[2] = 9.125F;
    e.real1 = 10.0625;
    e.float1 = 11.5F;
    e.float2 = -12.5F;
    e.int1 = 13;
    e.byte1 = 14;
    e.byte2 = -15;
    e.byte3 = 16;
    e.byte4 = 17;
    e.byte5 = 18;
    e.flag1 = 1;
    e.uint1 = 0xF0000019u;
    e.uint2 = 20;
    e.word1 = 0xF015;
    e.int2 = -22;
    e.int3 = 23;
    e.byte6 = 24;
    e.byte7 = 25;
    e.word2 = 26;
    e.int4 = -27;
    e.byte8 = 28;
    e.real2 = 29.75;
    e.real3 = -30.75;
    return e;
}

// The record of `e` with station id and status, byte by byte, in stored order.
Bytes ExpectedRecord(const GlonassEph& e, int stationId, int status) {
    Bytes bytes = {0x09, 0x11, 0x00, 0x00, 0xE3, 0x52, 0x64, 0xF2, 0x01, 0x00};
    for (double v : {e.position[0], e.position[1], e.position[2], e.velocity[0], e.velocity[1],
                     e.velocity[2]}) {
        Append<double>(bytes, v);
    }
    for (float v : {e.acceleration[0], e.acceleration[1], e.acceleration[2]}) {
        Append<float>(bytes, v);
    }
    Append<double>(bytes, e.real1);
    Append<float>(bytes, e.float1);
    Append<float>(bytes, e.float2);
    Append<std::int32_t>(bytes, e.int1);
    Append<std::uint8_t>(bytes, e.byte1);
    Append<std::int8_t>(bytes, e.byte2);
    Append<std::uint8_t>(bytes, e.byte3);
    Append<std::uint8_t>(bytes, e.byte4);
    Append<std::uint8_t>(bytes, e.byte5);
    Append<std::uint8_t>(bytes, e.flag1);
    Append<std::uint32_t>(bytes, e.uint1);
    Append<std::uint32_t>(bytes, e.uint2);
    Append<std::uint16_t>(bytes, e.word1);
    Append<std::int32_t>(bytes, e.int2);
    Append<std::int32_t>(bytes, e.int3);
    Append<std::uint8_t>(bytes, e.byte6);
    Append<std::uint8_t>(bytes, e.byte7);
    Append<std::uint16_t>(bytes, e.word2);
    Append<std::int32_t>(bytes, e.int4);
    Append<std::uint8_t>(bytes, e.byte8);
    Append<double>(bytes, e.real2);
    Append<double>(bytes, e.real3);
    Append<std::int32_t>(bytes, stationId);
    Append<std::int32_t>(bytes, status);
    return bytes;
}

// The record's fields, as the record lays them out, without its padding: equal fields give
// equal bytes, and a field that moved gives a difference.
Bytes FieldBytes(const GlonassEph& e) {
    Bytes all = ExpectedRecord(e, 0, 0);
    return Bytes(all.begin() + 10, all.end() - 8);
}

// Everything a load may change, to compare before and after.
struct Snapshot {
    Bytes fields;
    int status;
    int stationId;

    explicit Snapshot(RawEphGloBlock& block)
        : fields(FieldBytes(*block.GetEph())),
          status(block.GetStatus()),
          stationId(block.GetStationID()) {}

    bool operator==(const Snapshot&) const = default;
};

// A block with distinct values everywhere (flag1 set), status 7 and station id 3.
RawEphGloBlock* DistinctBlock() {
    const GlonassEph record = DistinctRecord();
    auto* block = new RawEphGloBlock(&record);
    block->SetStatus(7);
    block->SetStationID(3);
    return block;
}

Bytes StoredRecord(RawEphGloBlock& block) {
    Bytes bytes(kRecordSize);
    SOArchive archive(bytes.data(), kRecordSize, SOArchive::kStore);
    EXPECT_EQ(block.Serialize(archive), 1);
    return bytes;
}

// Every field 0 except byte1, 255.
void ExpectDefaultRecord(const GlonassEph& e) {
    Bytes expected(kRecordSize - 10 - 8, 0);
    expected[90 - 10] = 255;
    EXPECT_EQ(FieldBytes(e), expected);
}

TEST(GlonassEph, DefaultIsZeroExceptByte1) {
    ExpectDefaultRecord(GlonassEph());
}

TEST(GlonassEph, Flag1IsTheLowestBitOfTheByteAfterByte5) {
    GlonassEph e;
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.flag1 = 1;
    Bytes bytes(sizeof e);
    std::memcpy(bytes.data(), &e, sizeof e);
    Bytes expected(sizeof e, 0);
    expected[85] = 0x01;
    EXPECT_EQ(bytes, expected);
}

TEST(RawEphGloBlock, DefaultsWithoutRecord) {
    TestHost host;
    auto* block = new RawEphGloBlock();
    EXPECT_EQ(host.Calls(), (std::vector<TestHost::Call>{{true, 0, "RawEphGloBlock"}}));
    ExpectDefaultRecord(*block->GetEph());
    EXPECT_EQ(block->GetStatus(), kTypeCode);
    EXPECT_EQ(block->GetStationID(), 0);
    EXPECT_EQ(block->Sec(), 0.0);
    EXPECT_EQ(block->RSec(), 0.0);
    EXPECT_EQ(block->BinarySize(), 170);
    EXPECT_EQ(block->Delete(), 1);
    EXPECT_TRUE(host.AllReleased());
}

TEST(RawEphGloBlock, CopiesTheGivenRecordAndKeepsNoPointer) {
    GlonassEph record = DistinctRecord();
    auto* block = new RawEphGloBlock(&record);
    record.int1 = 0;
    EXPECT_EQ(FieldBytes(*block->GetEph()), FieldBytes(DistinctRecord()));
    EXPECT_EQ(static_cast<void*>(block->GetEph()), static_cast<GlonassEph*>(block));
    block->Release();
}

TEST(RawEphGloBlock, SettersReturnTheValue) {
    auto* block = new RawEphGloBlock();
    EXPECT_EQ(block->SetStatus(7), 7);
    EXPECT_EQ(block->GetStatus(), 7);
    EXPECT_EQ(block->SetStationID(-3), -3);
    EXPECT_EQ(block->GetStationID(), -3);
    block->Release();
}

TEST(RawEphGloBlock, StoresTheRecordByteForByte) {
    auto* block = DistinctBlock();
    const Bytes bytes = StoredRecord(*block);
    EXPECT_EQ(bytes, ExpectedRecord(DistinctRecord(), 3, 7));
    // Spot checks at the offsets of the tightly packed layout.
    EXPECT_EQ(ReadAt<float>(bytes, 58), 7.125F);
    EXPECT_EQ(ReadAt<double>(bytes, 70), 10.0625);
    EXPECT_EQ(ReadAt<std::uint8_t>(bytes, 90), 14);
    EXPECT_EQ(ReadAt<std::uint8_t>(bytes, kFlagOffset), 1);
    EXPECT_EQ(ReadAt<std::uint32_t>(bytes, 96), 0xF0000019u);
    EXPECT_EQ(ReadAt<std::uint16_t>(bytes, 104), 0xF015);
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 106), -22);
    EXPECT_EQ(ReadAt<std::uint16_t>(bytes, 116), 26);
    EXPECT_EQ(ReadAt<std::uint8_t>(bytes, 122), 28);
    EXPECT_EQ(ReadAt<double>(bytes, 123), 29.75);
    EXPECT_EQ(ReadAt<double>(bytes, 131), -30.75);
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 139), 3);  // station id before status
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 143), 7);
    block->Release();
}

TEST(RawEphGloBlock, RoundTripsEveryField) {
    auto* source = DistinctBlock();
    Bytes bytes = StoredRecord(*source);
    auto* target = new RawEphGloBlock();
    SOArchive archive(bytes.data(), kRecordSize, SOArchive::kLoad);
    EXPECT_EQ(target->Serialize(archive), 1);
    EXPECT_EQ(archive.cursor - archive.buffer, kRecordSize);
    EXPECT_TRUE(Snapshot(*target) == Snapshot(*source));
    EXPECT_EQ(target->GetStatus(), 7);
    EXPECT_EQ(target->GetStationID(), 3);
    source->Release();
    target->Release();
}

TEST(RawEphGloBlock, Flag1TakesTheLowestBitOfItsByte) {
    struct Case {
        std::uint8_t stored;
        int before;
        int loaded;
    };
    const Case cases[] = {{0x00, 1, 0}, {0x01, 0, 1}, {0x02, 1, 0},
                          {0x03, 0, 1}, {0xFE, 1, 0}, {0xFF, 0, 1}};
    auto* source = DistinctBlock();
    Bytes stored = StoredRecord(*source);
    source->Release();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int{c.stored});
        Bytes bytes = stored;
        WriteAt(bytes, kFlagOffset, c.stored);
        auto* block = new RawEphGloBlock();
        block->GetEph()->flag1 = c.before;
        SOArchive archive(bytes.data(), kRecordSize, SOArchive::kLoad);
        EXPECT_EQ(block->Serialize(archive), 1);
        EXPECT_EQ(block->flag1, c.loaded);
        EXPECT_EQ(block->byte5, 18);  // the neighbours are untouched by the bit
        EXPECT_EQ(block->uint1, 0xF0000019u);
        block->Release();
    }
}

TEST(RawEphGloBlock, WritesThroughGetEphReachTheNextStore) {
    auto* block = new RawEphGloBlock();
    block->GetEph()->real1 = 42.5;
    block->GetEph()->flag1 = 1;
    block->GetEph()->byte8 = 0x5A;
    const Bytes bytes = StoredRecord(*block);
    EXPECT_EQ(ReadAt<double>(bytes, 70), 42.5);
    EXPECT_EQ(ReadAt<std::uint8_t>(bytes, kFlagOffset), 1);
    EXPECT_EQ(ReadAt<std::uint8_t>(bytes, 122), 0x5A);
    block->Release();
}

// A store returns 1 only when the whole record fits; what fits is still written.
TEST(RawEphGloBlock, StoreFailsWhenTheRecordDoesNotFit) {
    struct Case {
        int room;
        int mode;
        int result;
        std::ptrdiff_t cursor;
    };
    const Case cases[] = {
        {0, SOArchive::kStore, 0, 0},     {10, SOArchive::kStore, 0, 10},
        {96, SOArchive::kStore, 0, 96},   {145, SOArchive::kStore, 0, 143},
        {146, SOArchive::kStore, 0, 143}, {147, SOArchive::kStore, 1, 147},
        {170, SOArchive::kStore, 1, 147}, {170, 2, 0, 0},
    };
    auto* block = DistinctBlock();
    const Bytes whole = ExpectedRecord(DistinctRecord(), 3, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << ", mode " << c.mode);
        Bytes bytes(static_cast<std::size_t>(c.room), 0xEE);
        SOArchive archive(bytes.data(), c.room, c.mode);
        EXPECT_EQ(block->Serialize(archive), c.result);
        EXPECT_EQ(archive.cursor - archive.buffer, c.cursor);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.cursor),
                  Bytes(whole.begin(), whole.begin() + c.cursor));
    }
    block->Release();
}

TEST(RawEphGloBlock, LoadChecksTheHeader) {
    struct Case {
        const char* name;
        std::int32_t typeCode;
        std::uint32_t checksum;
        std::uint16_t version;
        int result;
        bool changes;
        std::ptrdiff_t cursor;
    };
    const Case cases[] = {
        {"version 1", kTypeCode, 0xF26452E3u, 1, 1, true, kRecordSize},
        {"version 0", kTypeCode, 0xF26452E3u, 0, 1, false, 10},
        {"version 2", kTypeCode, 0xF26452E3u, 2, 0, false, 10},
        {"version 0xFFFF", kTypeCode, 0xF26452E3u, 0xFFFF, 0, false, 10},
        {"GPS type code", 0x1108, 0xF26452E3u, 1, 0, false, 10},
        {"GPS checksum", kTypeCode, 0x09277755u, 1, 0, false, 10},
    };
    auto* source = new RawEphGloBlock();
    Bytes stored = StoredRecord(*source);
    source->Release();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = stored;
        WriteAt(bytes, 0, c.typeCode);
        WriteAt(bytes, 4, c.checksum);
        WriteAt(bytes, 8, c.version);
        auto* block = DistinctBlock();
        ExpectLoad<Snapshot>(*block, bytes, kRecordSize, c.result, c.cursor, c.changes);
        block->Release();
    }
}

// A record cut short anywhere is refused and the block keeps every value; flag1 is not cleared
// when its byte is missing.
TEST(RawEphGloBlock, TruncatedLoadFailsAndChangesNothing) {
    struct Case {
        int length;
        std::ptrdiff_t cursor;
    };
    const Case cases[] = {{0, 0},   {7, 6},   {9, 8},    {10, 10},  {33, 10},  {90, 10},
                          {95, 10}, {96, 10}, {122, 10}, {139, 10}, {143, 10}, {146, 10}};
    auto* source = new RawEphGloBlock();
    Bytes stored = StoredRecord(*source);
    source->Release();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        auto* block = DistinctBlock();
        ExpectLoad<Snapshot>(*block, stored, c.length, 0, c.cursor, false);
        EXPECT_EQ(block->flag1, 1);
        block->Release();
    }
}

TEST(RawEphGloBlock, CopyConstructorTakesOnlyTheRecord) {
    TestHost host;
    auto* source = DistinctBlock();
    auto* copy = new RawEphGloBlock(*source);
    EXPECT_EQ(host.Live("RawEphGloBlock"), 2);
    EXPECT_EQ(FieldBytes(*copy->GetEph()), FieldBytes(DistinctRecord()));
    EXPECT_EQ(copy->GetStatus(), kTypeCode);
    EXPECT_EQ(copy->GetStationID(), 0);
    copy->Release();
    source->Release();
    EXPECT_TRUE(host.AllReleased());
}

TEST(RawEphGloBlock, CloneCarriesStationIdButNotStatus) {
    TestHost host;
    auto* source = DistinctBlock();
    auto* copy = dynamic_cast<RawEphGloBlock*>(source->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(host.Live("RawEphGloBlock"), 2);
    EXPECT_EQ(FieldBytes(*copy->GetEph()), FieldBytes(DistinctRecord()));
    EXPECT_EQ(copy->GetStatus(), kTypeCode);
    EXPECT_EQ(copy->GetStationID(), 3);
    copy->Release();
    source->Release();
    EXPECT_TRUE(host.AllReleased());
}

TEST(RawEphGloBlock, AssignmentCopiesEverythingWithoutHostCalls) {
    TestHost host;
    auto* source = DistinctBlock();
    auto* target = new RawEphGloBlock();
    host.Clear();
    *target = *source;
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_TRUE(Snapshot(*target) == Snapshot(*source));
    source->Release();
    target->Release();
}

TEST(RawEphGloBlock, InterfaceAssignmentCopiesOnlyTheRecord) {
    auto* source = DistinctBlock();
    auto* target = new RawEphGloBlock();
    ARawEphGloBlock& interface = *target;
    interface = *source;  // NOLINT(cppcoreguidelines-slicing): the interface part on purpose
    EXPECT_EQ(FieldBytes(*target->GetEph()), FieldBytes(DistinctRecord()));
    EXPECT_EQ(target->GetStatus(), kTypeCode);
    EXPECT_EQ(target->GetStationID(), 0);
    source->Release();
    target->Release();
}

}  // namespace
