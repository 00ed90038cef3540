// What only the GPS ephemeris block has: the packed Kepler record, the ignore-local-time flag
// that no record carries, and the offsets of its stored layout. What it shares with the
// GLONASS block is tested over both in EphemerisBlockTest.cpp.

#include "GnDecoder/navigation/RawEphBlock.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "GnDecoder/framework/SOArchive.h"
#include "navigation/EphemerisRecords.h"
#include "support/RecordBytes.h"
#include "support/TestHost.h"

namespace {

using Kind = gn::test::GpsEphemeris;
using gn::test::Bytes;
using gn::test::ObjectBytes;
using gn::test::ReadAt;
using gn::test::TestHost;

// Fixes the traits argument to the GPS kind, so the tests below can pass just a block.
Bytes StoredRecord(RawEphBlock& block) {
    return gn::test::StoredRecord<Kind>(block);
}

TEST(KeplerData, DefaultIsAllZero) {
    const KeplerData record;
    EXPECT_EQ(ObjectBytes(record), Bytes(sizeof(KeplerData), 0));
}

TEST(KeplerParam, AssignmentCopiesTheWholeRecord) {
    KeplerParam source;
    // The step of 7 shares no factor with 256, so no value repeats within 256 bytes (1, 8, 15,
    // ..., 253, then 4). A copy that is shifted or stops early therefore shows in the comparison.
    for (std::size_t i = 0; i < sizeof source.bytes; ++i) {
        source.bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    KeplerParam target{};
    target = source;
    EXPECT_EQ(ObjectBytes(target), ObjectBytes(source));
}

TEST(RawEphBlock, IgnoreLocalTimeStartsFalseAndIsStored) {
    auto* block = new RawEphBlock();
    EXPECT_FALSE(block->GetIgnoreLocalTime());
    block->SetIgnoreLocalTime(true);
    EXPECT_TRUE(block->GetIgnoreLocalTime());
    block->Release();
}

TEST(RawEphBlock, StoredLayoutOffsets) {
    auto* block = Kind::DistinctBlock();
    const Bytes bytes = StoredRecord(*block);
    // Offsets count from the start of the record, and the fields are packed without padding: the
    // int at 178 ends at 182, where a double begins, and the double at 206 ends at 214, where the
    // station id begins.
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

// Source and target start with opposite flags, so a load that carried the flag would turn the
// target's false into true.
TEST(RawEphBlock, TheFlagIsNotPartOfTheRecord) {
    auto* source = Kind::DistinctBlock();  // flag set
    Bytes bytes = StoredRecord(*source);
    auto* target = new RawEphBlock();
    target->SetIgnoreLocalTime(false);
    // The archive works directly on the vector's memory, so bytes has to outlive it.
    SOArchive archive(bytes.data(), Kind::kRecordSize, SOArchive::kLoad);
    EXPECT_EQ(target->Serialize(archive), 1);
    EXPECT_FALSE(target->GetIgnoreLocalTime());
    source->Release();
    target->Release();
}

TEST(RawEphBlock, WritesThroughGetKeplerReachTheNextStore) {
    auto* block = new RawEphBlock();
    // The offsets read below are the ones StoredLayoutOffsets pins for these two fields, which
    // shows that GetKepler hands out the block's own record and not a copy.
    block->GetKepler()->real21 = 42.5;
    block->GetKepler()->int7 = -5;
    const Bytes bytes = StoredRecord(*block);
    EXPECT_EQ(ReadAt<double>(bytes, 182), 42.5);
    EXPECT_EQ(ReadAt<std::int32_t>(bytes, 202), -5);
    block->Release();
}

TEST(RawEphBlock, CloneCarriesTheFlag) {
    struct Case {
        int status;
        int stationId;
        bool flag;
    };
    // The status is the one value a clone does not take over: 7 in the first case comes back as
    // the type code, while station id, flag and record are kept.
    const Case cases[] = {{7, 3, true}, {Kind::kTypeCode, -8, false}};
    TestHost host;
    for (const Case& c : cases) {
        const KeplerData record = Kind::DistinctRecord();
        auto* block = new RawEphBlock(&record);
        block->SetStatus(c.status);
        block->SetStationID(c.stationId);
        block->SetIgnoreLocalTime(c.flag);
        auto* copy = dynamic_cast<RawEphBlock*>(block->Clone());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetStatus(), Kind::kTypeCode);
        EXPECT_EQ(copy->GetStationID(), c.stationId);
        EXPECT_EQ(copy->GetIgnoreLocalTime(), c.flag);
        EXPECT_EQ(ObjectBytes(*copy->GetKepler()), ObjectBytes(record));
        copy->Release();
        block->Release();
    }
    EXPECT_TRUE(host.AllReleased());
}

TEST(RawEphBlock, InterfaceAssignmentLeavesTheFlag) {
    auto* source = Kind::DistinctBlock();
    auto* target = new RawEphBlock();
    // The left side has the static type ARawEphBlock, so only the interface's assignment is
    // selected. The target keeps its starting false although the source's flag is true.
    ARawEphBlock& interface = *target;
    interface = *source;  // NOLINT(cppcoreguidelines-slicing): the interface part on purpose
    EXPECT_FALSE(target->GetIgnoreLocalTime());
    source->Release();
    target->Release();
}

}  // namespace
