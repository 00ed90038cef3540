// What only the GLONASS ephemeris block has: the tightly packed record with its flag bit, the
// offsets of its stored layout and its copy constructor. What it shares with the GPS block is
// tested over both in EphemerisBlockTest.cpp.

#include "GnDecoder/navigation/RawEphGloBlock.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "GnDecoder/framework/SOArchive.h"
#include "navigation/EphemerisRecords.h"
#include "support/RecordBytes.h"
#include "support/TestHost.h"

namespace {

using Kind = gn::test::GlonassEphemeris;
using gn::test::Bytes;
using gn::test::ReadAt;
using gn::test::TestHost;
using gn::test::WriteAt;

// Fixes the traits argument to the GLONASS kind, like its GPS counterpart.
Bytes StoredRecord(RawEphGloBlock& block) {
    return gn::test::StoredRecord<Kind>(block);
}

TEST(GlonassEph, DefaultIsZeroExceptByte1) {
    EXPECT_EQ(Kind::FieldBytes(GlonassEph()), Kind::DefaultFieldBytes());
}

TEST(GlonassEph, Flag1IsTheLowestBitOfTheByteAfterByte5) {
    GlonassEph e;
    // Clears the whole object, including the unnamed bits beside flag1 and the one byte that the
    // constructor leaves non-zero, so that the byte comparison below is exact. The cast to void*
    // keeps compilers from warning about memset on a class with a constructor.
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.flag1 = 1;
    Bytes bytes(sizeof e);
    std::memcpy(bytes.data(), &e, sizeof e);
    Bytes expected(sizeof e, 0);
    // The position of a bit-field inside its byte is up to the compiler, so this pins it: setting
    // flag1 has to give 0x01 at byte 85, not 0x80.
    expected[85] = 0x01;
    EXPECT_EQ(bytes, expected);
}

TEST(RawEphGloBlock, StoredLayoutOffsets) {
    auto* block = Kind::DistinctBlock();
    const Bytes bytes = StoredRecord(*block);
    // Fields follow each other without padding, so many are unaligned: the 16-bit value at 104
    // ends at 106, where an int begins, and the byte at 122 is followed at once by a double at
    // 123.
    EXPECT_EQ(ReadAt<float>(bytes, 58), 7.125F);
    EXPECT_EQ(ReadAt<double>(bytes, 70), 10.0625);
    EXPECT_EQ(ReadAt<std::uint8_t>(bytes, 90), 14);
    EXPECT_EQ(ReadAt<std::uint8_t>(bytes, Kind::kFlagOffset), 1);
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

TEST(RawEphGloBlock, Flag1TakesTheLowestBitOfItsByte) {
    struct Case {
        std::uint8_t stored;
        int before;
        int loaded;
    };
    // The flag starts opposite to the expected result in each case, so a load that left it alone
    // would fail. Only bit 0 counts: 0xFE has all the other bits set and still loads as 0.
    const Case cases[] = {{0x00, 1, 0}, {0x01, 0, 1}, {0x02, 1, 0},
                          {0x03, 0, 1}, {0xFE, 1, 0}, {0xFF, 0, 1}};
    auto* source = Kind::DistinctBlock();
    Bytes stored = StoredRecord(*source);
    source->Release();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int{c.stored});
        // A fresh copy for each case, since the flag byte is overwritten in place.
        Bytes bytes = stored;
        WriteAt(bytes, Kind::kFlagOffset, c.stored);
        auto* block = new RawEphGloBlock();
        block->GetEph()->flag1 = c.before;
        SOArchive archive(bytes.data(), Kind::kRecordSize, SOArchive::kLoad);
        EXPECT_EQ(block->Serialize(archive), 1);
        EXPECT_EQ(block->flag1, c.loaded);
        EXPECT_EQ(block->byte5, 18);  // the neighbours are untouched by the bit
        EXPECT_EQ(block->uint1, 0xF0000019u);
        block->Release();
    }
}

// Writing through the pointer from GetEph has to change what the block stores next. The three
// fields cover a double, the single bit and the byte at 122 just before the first unaligned
// double.
TEST(RawEphGloBlock, WritesThroughGetEphReachTheNextStore) {
    auto* block = new RawEphGloBlock();
    block->GetEph()->real1 = 42.5;
    block->GetEph()->flag1 = 1;
    block->GetEph()->byte8 = 0x5A;
    const Bytes bytes = StoredRecord(*block);
    EXPECT_EQ(ReadAt<double>(bytes, 70), 42.5);
    EXPECT_EQ(ReadAt<std::uint8_t>(bytes, Kind::kFlagOffset), 1);
    EXPECT_EQ(ReadAt<std::uint8_t>(bytes, 122), 0x5A);
    block->Release();
}

// A record cut short keeps flag1 too: the bit is not cleared when its byte is missing.
TEST(RawEphGloBlock, TruncatedLoadKeepsFlag1) {
    // The stored flag is 0 and the target's is 1, so a load that touched the bit before finding
    // the record too short would show.
    auto* source = new RawEphGloBlock();  // flag1 0 in the stored bytes
    Bytes stored = StoredRecord(*source);
    source->Release();
    for (const gn::test::TruncationCase& c : Kind::kTruncationCases) {
        SCOPED_TRACE(c.length);
        auto* block = Kind::DistinctBlock();
        // Guards the premise: if DistinctBlock stopped setting the flag, the check after the load
        // would prove nothing.
        ASSERT_EQ(block->flag1, 1);
        // The buffer still holds the whole record; only the length given to the archive is cut,
        // and that length is the limit the load has to respect.
        SOArchive archive(stored.data(), c.length, SOArchive::kLoad);
        EXPECT_EQ(block->Serialize(archive), 0);
        EXPECT_EQ(block->flag1, 1);
        block->Release();
    }
}

// The source carries status 7 and station id 3, as the layout test shows, yet the copy reports the
// type code and station id 0. A GPS clone, by contrast, keeps its station id.
TEST(RawEphGloBlock, CopyConstructorTakesOnlyTheRecord) {
    TestHost host;
    auto* source = Kind::DistinctBlock();
    auto* copy = new RawEphGloBlock(*source);
    // The copy constructor has to register the new block as well; otherwise the host would count
    // one live block here and the two releases would not balance.
    EXPECT_EQ(host.Live("RawEphGloBlock"), 2);
    EXPECT_EQ(Kind::FieldBytes(*copy->GetEph()), Kind::FieldBytes(Kind::DistinctRecord()));
    EXPECT_EQ(copy->GetStatus(), Kind::kTypeCode);
    EXPECT_EQ(copy->GetStationID(), 0);
    copy->Release();
    source->Release();
    EXPECT_TRUE(host.AllReleased());
}

}  // namespace
