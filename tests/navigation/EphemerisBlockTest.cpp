// What the GPS and GLONASS ephemeris blocks share, tested once over both: construction,
// the stored record byte for byte, round trips, stores that do not fit, header checks,
// truncated loads, Clone and assignment. Each class's own file keeps what only it has.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "GnDecoder/framework/SOArchive.h"
#include "navigation/EphemerisRecords.h"
#include "support/EnvelopeCases.h"
#include "support/RecordBytes.h"
#include "support/TestHost.h"

namespace {

using gn::test::Bytes;
using gn::test::ExpectLoad;
using gn::test::StoredRecord;
using gn::test::TestHost;
using gn::test::WriteAt;

// The fixture holds no state. Whatever differs between the two classes, such as sizes, type codes,
// expected bytes and case tables, comes from the Kind type, so a test body must use only members
// that both kinds offer.
template <typename Kind>
class EphemerisBlock : public ::testing::Test {};

using EphemerisKinds = ::testing::Types<gn::test::GpsEphemeris, gn::test::GlonassEphemeris>;

class KindNames {
public:
    // The registry name replaces the type's index in the test name, as in
    // EphemerisBlock/RawEphBlock.DefaultsWithoutRecord, so a failure tells which class it belongs
    // to.
    template <typename Kind>
    static std::string GetName(int /*index*/) {
        return Kind::kRegistryName;
    }
};

TYPED_TEST_SUITE(EphemerisBlock, EphemerisKinds, KindNames);

TYPED_TEST(EphemerisBlock, DefaultsWithoutRecord) {
    using Kind = TypeParam;
    // The host has to exist before the block, or the registration made during construction would
    // not be among its calls.
    TestHost host;
    auto* block = new typename Kind::Block();
    EXPECT_EQ(host.Calls(), (std::vector<TestHost::Call>{{true, 0, Kind::kRegistryName}}));
    EXPECT_EQ(Kind::FieldBytes(*Kind::RecordOf(*block)), Kind::DefaultFieldBytes());
    EXPECT_EQ(block->GetStatus(), Kind::kTypeCode);
    EXPECT_EQ(block->GetStationID(), 0);
    EXPECT_EQ(block->Sec(), 0.0);
    EXPECT_EQ(block->RSec(), 0.0);
    EXPECT_EQ(block->BinarySize(), Kind::kBinarySize);
    EXPECT_EQ(block->Delete(), 1);
    EXPECT_TRUE(host.AllReleased());
}

TYPED_TEST(EphemerisBlock, CopiesTheGivenRecordAndKeepsNoPointer) {
    using Kind = TypeParam;
    typename Kind::Record record = Kind::DistinctRecord();
    auto* block = new typename Kind::Block(&record);
    // The caller's record is changed after construction. A block that had kept the pointer would
    // now show 0 here instead of its distinct value (101 for GPS, 13 for GLONASS).
    record.int1 = 0;
    EXPECT_EQ(Kind::FieldBytes(*Kind::RecordOf(*block)), Kind::FieldBytes(Kind::DistinctRecord()));
    // The block derives from its record type, and the accessor must return that very base part,
    // not a separate copy.
    EXPECT_EQ(static_cast<void*>(Kind::RecordOf(*block)),
              static_cast<typename Kind::Record*>(block));
    block->Release();
}

TYPED_TEST(EphemerisBlock, StoresTheRecordByteForByte) {
    using Kind = TypeParam;
    auto* block = Kind::DistinctBlock();
    // The 3 and 7 are the station id and the status that DistinctBlock sets. The expected bytes
    // are put together field by field in the test support, not by the block's own Serialize, so a
    // changed order or width shows.
    EXPECT_EQ(StoredRecord<Kind>(*block), Kind::ExpectedRecord(Kind::DistinctRecord(), 3, 7));
    block->Release();
}

TYPED_TEST(EphemerisBlock, RoundTripsEveryFieldStatusAndStationId) {
    using Kind = TypeParam;
    auto* source = Kind::DistinctBlock();
    Bytes bytes = StoredRecord<Kind>(*source);
    // The target starts with the type code as status and 0 as station id, so the 7 and 3 found
    // below can only come from the loaded bytes.
    auto* target = new typename Kind::Block();
    SOArchive archive(bytes.data(), Kind::kRecordSize, SOArchive::kLoad);
    EXPECT_EQ(target->Serialize(archive), 1);
    EXPECT_EQ(archive.cursor - archive.buffer, Kind::kRecordSize);
    EXPECT_EQ(Kind::FieldBytes(*Kind::RecordOf(*target)), Kind::FieldBytes(Kind::DistinctRecord()));
    EXPECT_EQ(target->GetStatus(), 7);
    EXPECT_EQ(target->GetStationID(), 3);
    source->Release();
    target->Release();
}

// A store returns 1 only when the whole record fits; what fits is still written, and nothing
// beyond it.
TYPED_TEST(EphemerisBlock, StoreFailsWhenTheRecordDoesNotFit) {
    using Kind = TypeParam;
    auto* block = Kind::DistinctBlock();
    const Bytes whole = Kind::ExpectedRecord(Kind::DistinctRecord(), 3, 7);
    // A field is written whole or not at all. In the GPS record the station id fills bytes 214 to
    // 217, so with room for 217 bytes the cursor stays at 214. A mode that is neither store nor
    // load, such as 2 or -1, gives 0 and writes nothing even with ample room.
    for (const gn::test::StoreCase& c : Kind::kStoreCases) {
        SCOPED_TRACE(testing::Message() << "room " << c.room << ", mode " << c.mode);
        // The 0xEE filling marks bytes never written. The last check below looks for it from the
        // cursor to the end, which would reveal part of a field that did not fit.
        Bytes bytes(static_cast<std::size_t>(c.room), 0xEE);
        SOArchive archive(bytes.data(), c.room, c.mode);
        EXPECT_EQ(block->Serialize(archive), c.result);
        EXPECT_EQ(archive.cursor - archive.buffer, c.cursor);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.cursor),
                  Bytes(whole.begin(), whole.begin() + c.cursor));
        EXPECT_EQ(Bytes(bytes.begin() + c.cursor, bytes.end()),
                  Bytes(bytes.size() - static_cast<std::size_t>(c.cursor), 0xEE));
    }
    block->Release();
}

TYPED_TEST(EphemerisBlock, StoreOrLoadWithoutBufferFails) {
    using Kind = TypeParam;
    auto* block = Kind::DistinctBlock();
    const typename Kind::Snapshot before(*block);
    for (const int mode : {SOArchive::kStore, SOArchive::kLoad}) {
        // The stated size is large enough for the whole record, so only the null buffer can cause
        // the failure.
        SOArchive archive(nullptr, Kind::kBinarySize, mode);
        EXPECT_EQ(block->Serialize(archive), 0);
        EXPECT_EQ(archive.cursor, nullptr);
    }
    EXPECT_TRUE(typename Kind::Snapshot(*block) == before);
    block->Release();
}

// Versions 0 and 1 of the class's own record are taken; version 0 has no payload and
// changes nothing.
TYPED_TEST(EphemerisBlock, LoadsVersions0And1) {
    using Kind = TypeParam;
    // The stored record comes from a block with default values, while each block that loads it
    // holds distinct ones. A load that takes effect is therefore visible, and so is one that
    // wrongly does.
    auto* source = new typename Kind::Block();
    Bytes stored = StoredRecord<Kind>(*source);
    source->Release();
    for (const std::uint16_t version : {1, 0}) {
        SCOPED_TRACE(version);
        Bytes bytes = stored;
        // The version is the 16-bit value at offset 8, behind the 4 bytes of the type code and the
        // 4 of the checksum.
        WriteAt(bytes, 8, version);
        auto* block = Kind::DistinctBlock();
        // Both versions must return 1. Version 1 reads the whole record and changes the block,
        // while version 0 ends at 10, right behind the header, with the block as it was.
        ExpectLoad<typename Kind::Snapshot>(*block, bytes, Kind::kRecordSize, 1,
                                            version == 1 ? Kind::kRecordSize : 10, version == 1);
        block->Release();
    }
}

// Every envelope refusal (another class's type code or checksum, a newer version, a header cut
// short) changes nothing.
TYPED_TEST(EphemerisBlock, EnvelopeRefusalsChangeNothing) {
    using Kind = TypeParam;
    auto* source = new typename Kind::Block();
    const Bytes stored = StoredRecord<Kind>(*source);
    source->Release();
    for (const gn::test::EnvelopeCase& c :
         gn::test::EnvelopeRefusals(gn::FirstFormat(Kind::kRecordClass))) {
        SCOPED_TRACE(c.name);
        Bytes bytes = gn::test::WithEnvelope(stored, c);
        auto* block = Kind::DistinctBlock();
        // The length is taken from the altered bytes, not from kRecordSize, because a case may
        // have cut the header short.
        ExpectLoad<typename Kind::Snapshot>(*block, bytes, static_cast<int>(bytes.size()), 0,
                                            c.cursor, false);
        block->Release();
    }
}

// A record cut short anywhere is refused and the block keeps every value. The cursor stands
// past the header fields that could be read, each by its own width.
TYPED_TEST(EphemerisBlock, TruncatedLoadFailsAndChangesNothing) {
    using Kind = TypeParam;
    auto* source = new typename Kind::Block();
    Bytes stored = StoredRecord<Kind>(*source);
    source->Release();
    // In the header these cases move the cursor in steps of two bytes: length 3 stops at 2, 7 at 6
    // and 9 at 8. Once the header is complete, the cursor stays at 10 however much of the payload
    // is there, even when one byte is missing (221 of 222 for GPS), so no payload field is taken
    // singly.
    for (const gn::test::TruncationCase& c : Kind::kTruncationCases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length);
        auto* block = Kind::DistinctBlock();
        ExpectLoad<typename Kind::Snapshot>(*block, stored, c.length, 0, c.cursor, false);
        block->Release();
    }
}

TYPED_TEST(EphemerisBlock, CloneCarriesRecordAndStationIdButNotStatus) {
    using Kind = TypeParam;
    TestHost host;
    auto* source = Kind::DistinctBlock();
    // The cast checks that the clone has the full block type, and the assertion stops the test
    // before a null copy is used.
    auto* copy = dynamic_cast<typename Kind::Block*>(source->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(host.Live(Kind::kRegistryName), 2);
    EXPECT_EQ(Kind::FieldBytes(*Kind::RecordOf(*copy)), Kind::FieldBytes(Kind::DistinctRecord()));
    // The source has status 7, but the clone starts with the type code like a newly built block.
    // Code that needs the status in a copy has to set it or use assignment, which does carry it.
    EXPECT_EQ(copy->GetStatus(), Kind::kTypeCode);
    EXPECT_EQ(copy->GetStationID(), 3);
    copy->Release();
    source->Release();
    EXPECT_TRUE(host.AllReleased());
}

TYPED_TEST(EphemerisBlock, AssignmentCopiesEverythingWithoutHostCalls) {
    using Kind = TypeParam;
    TestHost host;
    auto* source = Kind::DistinctBlock();
    auto* target = new typename Kind::Block();
    // Forgets the calls made while the two blocks were built, so that an empty list afterwards
    // speaks for the assignment alone.
    host.Clear();
    *target = *source;
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_TRUE(typename Kind::Snapshot(*target) == typename Kind::Snapshot(*source));
    source->Release();
    target->Release();
}

TYPED_TEST(EphemerisBlock, InterfaceAssignmentCopiesOnlyTheRecord) {
    using Kind = TypeParam;
    auto* source = Kind::DistinctBlock();
    auto* target = new typename Kind::Block();
    // The interface part on purpose: the interface class's assignment.
    auto& interface = static_cast<typename Kind::Interface&>(*target);
    // Only the interface's own assignment runs here, so the target keeps the status and station id
    // it was built with although the source has 7 and 3.
    interface = *source;  // NOLINT(cppcoreguidelines-slicing)
    EXPECT_EQ(Kind::FieldBytes(*Kind::RecordOf(*target)), Kind::FieldBytes(Kind::DistinctRecord()));
    EXPECT_EQ(target->GetStatus(), Kind::kTypeCode);
    EXPECT_EQ(target->GetStationID(), 0);
    source->Release();
    target->Release();
}

}  // namespace
