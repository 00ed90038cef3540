#include "GnDecoder/navigation/RawEphBlock.h"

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
using gn::test::ObjectBytes;
using gn::test::ReadAt;
using gn::test::TestHost;
using gn::test::WriteAt;

constexpr int kRecordSize = 222;
constexpr int kTypeCode = 0x1108;

// A record whose every field holds a value of its own, so that a swapped pair shows.
KeplerData DistinctRecord() {
    KeplerData k;
    k.int1 = 101;
    k.int2 = -102;
    k.real1 = 1.25;
    k.real2 = 2.75;
    k.real3 = 4.25;
    k.real4 = 5.75;
    k.real5 = 7.25;
    k.real6 = 8.75;
    k.real7 = 10.25;
    k.real8 = 11.75;
    k.real9 = 13.25;
    k.real10 = 14.75;
    k.real11 = 16.25;
    k.real12 = 17.75;
    k.real13 = 19.25;
    k.real14 = 20.75;
    k.real15 = 22.25;
    k.real16 = 23.75;
    k.real17 = 25.25;
    k.real18 = 26.75;
    k.real19 = 28.25;
    k.real20 = 29.75;
    k.int3 = 103;
    k.real21 = -21.125;
    k.int4 = 104;
    k.int5 = 105;
    k.int6 = -106;
    k.int7 = 107;
    k.real22 = 22.0625;
    return k;
}

// The record of `k` with station id and status, byte by byte, in stored order.
Bytes ExpectedRecord(const KeplerData& k, int stationId, int status) {
    Bytes bytes = {0x08, 0x11, 0x00, 0x00, 0x55, 0x77, 0x27, 0x09, 0x01, 0x00};
    Append<std::int32_t>(bytes, k.int1);
    Append<std::int32_t>(bytes, k.int2);
    for (double real : {k.real1,  k.real2,  k.real3,  k.real4,  k.real5,  k.real6,  k.real7,
                        k.real8,  k.real9,  k.real10, k.real11, k.real12, k.real13, k.real14,
                        k.real15, k.real16, k.real17, k.real18, k.real19, k.real20}) {
        Append<double>(bytes, real);
    }
    Append<std::int32_t>(bytes, k.int3);
    Append<double>(bytes, k.real21);
    Append<std::int32_t>(bytes, k.int4);
    Append<std::int32_t>(bytes, k.int5);
    Append<std::int32_t>(bytes, k.int6);
    Append<std::int32_t>(bytes, k.int7);
    Append<double>(bytes, k.real22);
    Append<std::int32_t>(bytes, stationId);
    Append<std::int32_t>(bytes, status);
    return bytes;
}

// Everything a load may change, to compare before and after.
struct Snapshot {
    Bytes record;
    int status;
    int stationId;
    bool ignoreLocalTime;

    explicit Snapshot(RawEphBlock& block)
        : record(ObjectBytes(*block.GetKepler())),
          status(block.GetStatus()),
          stationId(block.GetStationID()),
          ignoreLocalTime(block.GetIgnoreLocalTime()) {}

    bool operator==(const Snapshot&) const = default;
};

// A block with distinct values everywhere, status 7, station id 3 and the flag set.
RawEphBlock* DistinctBlock() {
    const KeplerData record = DistinctRecord();
    auto* block = new RawEphBlock(&record);
    block->SetStatus(7);
    block->SetStationID(3);
    block->SetIgnoreLocalTime(true);
    return block;
}

Bytes StoredRecord(RawEphBlock& block) {
    Bytes bytes(kRecordSize);
    SOArchive archive(bytes.data(), kRecordSize, SOArchive::kStore);
    EXPECT_EQ(block.Serialize(archive), 1);
    return bytes;
}

TEST(KeplerData, DefaultIsAllZero) {
    const KeplerData record;
    EXPECT_EQ(ObjectBytes(record), Bytes(sizeof(KeplerData), 0));
}

TEST(KeplerParam, AssignmentCopiesTheWholeRecord) {
    KeplerParam source;
    for (std::size_t i = 0; i < sizeof source.bytes; ++i) {
        source.bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    KeplerParam target{};
    target = source;
    EXPECT_EQ(ObjectBytes(target), ObjectBytes(source));
}

TEST(RawEphBlock, DefaultsWithoutRecord) {
    TestHost host;
    auto* block = new RawEphBlock();
    EXPECT_EQ(host.Calls(), (std::vector<TestHost::Call>{{true, 0, "RawEphBlock"}}));
    EXPECT_EQ(ObjectBytes(*block->GetKepler()), Bytes(sizeof(KeplerData), 0));
    EXPECT_EQ(block->GetStatus(), kTypeCode);
    EXPECT_EQ(block->GetStationID(), 0);
    EXPECT_FALSE(block->GetIgnoreLocalTime());
    EXPECT_EQ(block->Sec(), 0.0);
    EXPECT_EQ(block->RSec(), 0.0);
    EXPECT_EQ(block->BinarySize(), 242);
    EXPECT_EQ(block->Delete(), 1);
    EXPECT_TRUE(host.AllReleased());
}

TEST(RawEphBlock, CopiesTheGivenRecordAndKeepsNoPointer) {
    KeplerData record = DistinctRecord();
    const Bytes expected = ObjectBytes(record);
    auto* block = new RawEphBlock(&record);
    record.int1 = 0;
    EXPECT_EQ(ObjectBytes(*block->GetKepler()), expected);
    EXPECT_EQ(static_cast<void*>(block->GetKepler()), static_cast<KeplerData*>(block));
    block->Release();
}

TEST(RawEphBlock, SettersReturnTheValue) {
    auto* block = new RawEphBlock();
    EXPECT_EQ(block->SetStatus(7), 7);
    EXPECT_EQ(block->GetStatus(), 7);
    EXPECT_EQ(block->SetStationID(-3), -3);
    EXPECT_EQ(block->GetStationID(), -3);
    block->SetIgnoreLocalTime(true);
    EXPECT_TRUE(block->GetIgnoreLocalTime());
    block->Release();
}

TEST(RawEphBlock, StoresTheRecordByteForByte) {
    auto* block = DistinctBlock();
    const Bytes bytes = StoredRecord(*block);
    EXPECT_EQ(bytes, ExpectedRecord(DistinctRecord(), 3, 7));
    // Spot checks at the offsets of the layout.
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 10), 101);
    EXPECT_EQ(ReadAt<double>(bytes, 18), 1.25);
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 178), 103);
    EXPECT_EQ(ReadAt<double>(bytes, 182), -21.125);
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 202), 107);
    EXPECT_EQ(ReadAt<double>(bytes, 206), 22.0625);
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 214), 3);  // station id before status
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 218), 7);
    block->Release();
}

TEST(RawEphBlock, RoundTripsEveryFieldButNotTheFlag) {
    auto* source = DistinctBlock();
    Bytes bytes = StoredRecord(*source);
    auto* target = new RawEphBlock();
    target->SetIgnoreLocalTime(false);
    SOArchive archive(bytes.data(), kRecordSize, SOArchive::kLoad);
    EXPECT_EQ(target->Serialize(archive), 1);
    EXPECT_EQ(archive.cursor - archive.buffer, kRecordSize);
    EXPECT_EQ(ObjectBytes(*target->GetKepler()), ObjectBytes(DistinctRecord()));
    EXPECT_EQ(target->GetStatus(), 7);
    EXPECT_EQ(target->GetStationID(), 3);
    EXPECT_FALSE(target->GetIgnoreLocalTime());
    source->Release();
    target->Release();
}

TEST(RawEphBlock, WritesThroughGetKeplerReachTheNextStore) {
    auto* block = new RawEphBlock();
    block->GetKepler()->real21 = 42.5;
    block->GetKepler()->int7 = -5;
    const Bytes bytes = StoredRecord(*block);
    EXPECT_EQ(ReadAt<double>(bytes, 182), 42.5);
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 202), -5);
    block->Release();
}

// A store returns 1 only when the whole record fits; what fits is still written.
TEST(RawEphBlock, StoreFailsWhenTheRecordDoesNotFit) {
    struct Case {
        int room;
        int mode;
        int result;
        std::ptrdiff_t cursor;  // bytes written
    };
    const Case cases[] = {
        {0, SOArchive::kStore, 0, 0},
        {9, SOArchive::kStore, 0, 8},
        {10, SOArchive::kStore, 0, 10},
        {217, SOArchive::kStore, 0, 214},
        {221, SOArchive::kStore, 0, 218},
        {222, SOArchive::kStore, 1, 222},
        {242, SOArchive::kStore, 1, 222},
        {242, 2, 0, 0},
        {242, -1, 0, 0},
    };
    auto* block = DistinctBlock();
    const Bytes whole = ExpectedRecord(DistinctRecord(), 3, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << ", mode " << c.mode);
        Bytes bytes(static_cast<std::size_t>(c.room), 0xEE);
        SOArchive archive(bytes.data(), c.room, c.mode);
        EXPECT_EQ(block->Serialize(archive), c.result);
        EXPECT_EQ(archive.cursor - archive.buffer, c.cursor);
        const Bytes written(bytes.begin(), bytes.begin() + c.cursor);
        EXPECT_EQ(written, Bytes(whole.begin(), whole.begin() + c.cursor));
        EXPECT_EQ(Bytes(bytes.begin() + c.cursor, bytes.end()),
                  Bytes(bytes.size() - static_cast<std::size_t>(c.cursor), 0xEE));
    }
    block->Release();
}

TEST(RawEphBlock, StoreWithoutBufferFails) {
    auto* block = new RawEphBlock();
    SOArchive archive(nullptr, 242, SOArchive::kStore);
    EXPECT_EQ(block->Serialize(archive), 0);
    EXPECT_EQ(archive.cursor, nullptr);
    block->Release();
}

// Header variants: only versions 0 and 1 of this class's record are taken; version 0 has no
// payload and changes nothing.
TEST(RawEphBlock, LoadChecksTheHeader) {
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
        {"version 1", kTypeCode, 0x09277755u, 1, 1, true, kRecordSize},
        {"version 0", kTypeCode, 0x09277755u, 0, 1, false, 10},
        {"version 2", kTypeCode, 0x09277755u, 2, 0, false, 10},
        {"version 0xFFFF", kTypeCode, 0x09277755u, 0xFFFF, 0, false, 10},
        {"GLONASS type code", 0x1109, 0x09277755u, 1, 0, false, 10},
        {"observation type code", 0x1106, 0x09277755u, 1, 0, false, 10},
        {"GLONASS checksum", kTypeCode, 0xF26452E3u, 1, 0, false, 10},
    };
    auto* source = new RawEphBlock();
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

// A record cut short anywhere is refused and the block keeps every value, the flag included.
// The cursor stands past the header fields that could be read, each by its own width.
TEST(RawEphBlock, TruncatedLoadFailsAndChangesNothing) {
    struct Case {
        int length;
        std::ptrdiff_t cursor;
    };
    const Case cases[] = {{0, 0},   {3, 2},   {4, 4},    {8, 8},    {9, 8},    {10, 10},
                          {14, 10}, {17, 10}, {178, 10}, {213, 10}, {217, 10}, {221, 10}};
    auto* source = new RawEphBlock();
    Bytes stored = StoredRecord(*source);
    source->Release();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        auto* block = DistinctBlock();
        ExpectLoad<Snapshot>(*block, stored, c.length, 0, c.cursor, false);
        block->Release();
    }
}

TEST(RawEphBlock, LoadWithoutBufferFails) {
    auto* block = DistinctBlock();
    const Snapshot before(*block);
    SOArchive archive(nullptr, kRecordSize, SOArchive::kLoad);
    EXPECT_EQ(block->Serialize(archive), 0);
    EXPECT_TRUE(Snapshot(*block) == before);
    block->Release();
}

TEST(RawEphBlock, CloneCarriesStationIdAndFlagButNotStatus) {
    struct Case {
        int status;
        int stationId;
        bool flag;
    };
    const Case cases[] = {{7, 3, true}, {kTypeCode, -8, false}};
    TestHost host;
    for (const Case& c : cases) {
        const KeplerData record = DistinctRecord();
        auto* block = new RawEphBlock(&record);
        block->SetStatus(c.status);
        block->SetStationID(c.stationId);
        block->SetIgnoreLocalTime(c.flag);
        auto* copy = dynamic_cast<RawEphBlock*>(block->Clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetStatus(), kTypeCode);
        EXPECT_EQ(copy->GetStationID(), c.stationId);
        EXPECT_EQ(copy->GetIgnoreLocalTime(), c.flag);
        EXPECT_EQ(ObjectBytes(*copy->GetKepler()), ObjectBytes(record));
        EXPECT_EQ(host.Live("RawEphBlock"), 2);
        copy->Release();
        block->Release();
    }
    EXPECT_TRUE(host.AllReleased());
}

TEST(RawEphBlock, AssignmentCopiesEverythingWithoutHostCalls) {
    TestHost host;
    auto* source = DistinctBlock();
    auto* target = new RawEphBlock();
    host.Clear();
    *target = *source;
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_TRUE(Snapshot(*target) == Snapshot(*source));
    source->Release();
    target->Release();
}

TEST(RawEphBlock, InterfaceAssignmentCopiesOnlyTheRecord) {
    auto* source = DistinctBlock();
    auto* target = new RawEphBlock();
    ARawEphBlock& interface = *target;
    interface = *source;  // NOLINT(cppcoreguidelines-slicing): the interface part on purpose
    EXPECT_EQ(ObjectBytes(*target->GetKepler()), ObjectBytes(DistinctRecord()));
    EXPECT_EQ(target->GetStatus(), kTypeCode);
    EXPECT_EQ(target->GetStationID(), 0);
    EXPECT_FALSE(target->GetIgnoreLocalTime());
    source->Release();
    target->Release();
}

}  // namespace
