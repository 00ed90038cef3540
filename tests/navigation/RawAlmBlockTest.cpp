/*
 * Checks how almanac data gets into an Almanac and a RawAlmBlock, and when it counts as valid. An
 * input record of type almanac is converted on the way in, with different results for the block's
 * constructor and for assignment to an Almanac, whereas an Almanac is copied unchanged. The block
 * tests then cover defaults, null input, Clone and both kinds of assignment. ExpectSame does most
 * of the comparing, and blocks made with new are given back with Release or Delete.
 */
#include "GnDecoder/navigation/RawAlmBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/TestHost.h"

namespace {

using gn::test::TestHost;

constexpr int kTypeCode = 0x110A;

// An input whose every value differs, so that a field taken from the wrong input shows.
almanac DistinctInput() {
    almanac in{};
    in.byte1 = 11;
    in.health = 0;
    in.word1 = 0xBEEF;
    // The largest 32-bit value has to arrive as 4294967295.0; a conversion through a signed type
    // would give -1.
    in.uint1 = 4294967295u;
    in.value1 = 1.5;
    in.value2 = 2.5;
    // The constructor squares this value: 5000 * 5000 = 25000000, which lies inside the range that
    // valid accepts. Together with health 0 it makes the constructed block valid.
    in.value3 = 5000.0;
    in.value4 = 2.0;
    in.value5 = -4.0;
    in.value6 = 6.5;
    in.value7 = 7.5;
    in.value8 = 8.5;
    in.value9 = 9.5;
    return in;
}

// An almanac whose every field differs.
Almanac DistinctAlmanac() {
    Almanac a;
    a.byte1 = 1;
    a.health = 2;
    a.real1 = 3.5;
    a.semiMajorAxis = 2.6e7;
    a.real3 = 5.5;
    a.real4 = 6.5;
    a.real5 = 7.5;
    a.real6 = 8.5;
    a.real7 = 9.5;
    a.real8 = 10.5;
    a.real9 = 11.5;
    a.real10 = 12.5;
    a.word1 = 13;
    return a;
}

// Compares field by field, since padding bytes may differ between equal records. The base type as
// parameter lets an Almanac, a block or a plain AlmanacData be passed.
void ExpectSame(const AlmanacData& actual, const AlmanacData& expected) {
    EXPECT_EQ(actual.byte1, expected.byte1);
    EXPECT_EQ(actual.health, expected.health);
    EXPECT_EQ(actual.real1, expected.real1);
    EXPECT_EQ(actual.semiMajorAxis, expected.semiMajorAxis);
    EXPECT_EQ(actual.real3, expected.real3);
    EXPECT_EQ(actual.real4, expected.real4);
    EXPECT_EQ(actual.real5, expected.real5);
    EXPECT_EQ(actual.real6, expected.real6);
    EXPECT_EQ(actual.real7, expected.real7);
    EXPECT_EQ(actual.real8, expected.real8);
    EXPECT_EQ(actual.real9, expected.real9);
    EXPECT_EQ(actual.real10, expected.real10);
    EXPECT_EQ(actual.word1, expected.word1);
}

TEST(Almanac, DefaultIsAllZero) {
    const Almanac a;
    AlmanacData zero;
    std::memset(&zero, 0, sizeof zero);
    ExpectSame(a, zero);
    EXPECT_EQ(a.valid(), 0);
}

// The two conversions from an input record, field by field.
TEST(Almanac, ConversionsFollowTheirTables) {
    struct Row {
        const char* field;
        // A pointer to member lets one loop read the same field from the block and from the
        // assigned Almanac, which share the AlmanacData base.
        double AlmanacData::*stored;
        double fromConstructor;
        double fromAssignment;
    };
    // The two conversions differ in three rows. The constructor squares the axis and takes real9
    // and real10 as given, while assignment keeps the axis as given and scales the other two by
    // 1e-9, so 2.0 becomes 2e-9.
    const Row rows[] = {
        {"real1", &AlmanacData::real1, 1.5, 1.5},
        {"semiMajorAxis", &AlmanacData::semiMajorAxis, 25000000.0, 5000.0},
        {"real3", &AlmanacData::real3, 6.5, 6.5},
        {"real4", &AlmanacData::real4, 7.5, 7.5},
        {"real5", &AlmanacData::real5, 8.5, 8.5},
        {"real6", &AlmanacData::real6, 4294967295.0, 4294967295.0},
        {"real7", &AlmanacData::real7, 2.5, 2.5},
        {"real8", &AlmanacData::real8, 9.5, 9.5},
        {"real9", &AlmanacData::real9, 2.0, 2e-9},
        {"real10", &AlmanacData::real10, -4.0, -4e-9},
    };
    const almanac input = DistinctInput();
    auto* block = new RawAlmBlock(&input);
    // The target starts with other values in every field, so one that the assignment left out
    // would keep its old value and show.
    Almanac assigned = DistinctAlmanac();
    assigned = input;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        EXPECT_EQ(block->*row.stored, row.fromConstructor);
        EXPECT_EQ(assigned.*row.stored, row.fromAssignment);
    }
    for (const AlmanacData* converted :
         {static_cast<const AlmanacData*>(block), static_cast<const AlmanacData*>(&assigned)}) {
        EXPECT_EQ(converted->byte1, 11);
        EXPECT_EQ(converted->health, 0);
        EXPECT_EQ(converted->word1, 0xBEEF);
    }
    // The same input is valid in one form only: the squared axis 25000000 is in range, the
    // unsquared 5000 far below it.
    EXPECT_EQ(block->valid(), 1);
    EXPECT_EQ(assigned.valid(), 0);
    block->Release();
}

TEST(Almanac, ValidNeedsHealthZeroAndTheAxisInRange) {
    struct Case {
        unsigned char health;
        double axis;
        int valid;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Both limits, 2e7 and 3e7, belong to the range, and the nextafter rows take the closest
    // double outside each. NaN must give 0 with either sign; since every comparison with NaN is
    // false, a test written as "not below and not above" would let it through.
    const Case cases[] = {
        {0, 2e7, 1},
        {0, 3e7, 1},
        {0, 2.5e7, 1},
        {0, std::nextafter(2e7, 0.0), 0},
        {0, std::nextafter(3e7, inf), 0},
        {0, 0.0, 0},
        {0, -2.5e7, 0},
        {0, nan, 0},
        {0, -nan, 0},
        {0, inf, 0},
        {1, 2.5e7, 0},
        {1, 2e7, 0},
        {255, 3e7, 0},
        {1, nan, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "health " << int{c.health} << ", axis " << c.axis);
        Almanac a;
        a.health = c.health;
        a.semiMajorAxis = c.axis;
        EXPECT_EQ(a.valid(), c.valid);
    }
}

TEST(Almanac, CopyAssignmentCopiesTheWholeRecord) {
    const Almanac source = DistinctAlmanac();
    Almanac target;
    target = source;
    ExpectSame(target, source);
    AlmanacData data;
    std::memset(&data, 0, sizeof data);
    // The target is the plain base type here, so the record must also survive a copy without the
    // Almanac part around it.
    data = source;
    ExpectSame(data, source);
}

TEST(RawAlmBlock, DefaultsWithoutRecord) {
    TestHost host;
    auto* block = new RawAlmBlock();
    EXPECT_EQ(host.Calls(), (std::vector<TestHost::Call>{{true, 0, "RawAlmBlock"}}));
    ExpectSame(*block, Almanac());
    EXPECT_EQ(block->valid(), 0);
    EXPECT_EQ(block->GetStatus(), kTypeCode);
    EXPECT_EQ(block->GetStationID(), 0);
    EXPECT_EQ(block->Sec(), 0.0);
    EXPECT_EQ(block->RSec(), 0.0);
    EXPECT_EQ(block->Delete(), 1);
    EXPECT_TRUE(host.AllReleased());
}

TEST(RawAlmBlock, NullInputRecordKeepsZeros) {
    // The cast selects the constructor for input records, because there is also one that takes a
    // pointer to an Almanac.
    auto* block = new RawAlmBlock(static_cast<const almanac*>(nullptr));
    ExpectSame(*block, Almanac());
    EXPECT_EQ(block->GetStatus(), kTypeCode);
    block->Release();
}

TEST(RawAlmBlock, CopiesAnAlmanacUnchanged) {
    const Almanac source = DistinctAlmanac();
    auto* block = new RawAlmBlock(&source);
    // The axis of 2.6e7 must come back as it is: an Almanac already holds converted values, and
    // squaring them again would spoil them.
    ExpectSame(*block, source);
    EXPECT_EQ(block->GetStatus(), kTypeCode);
    EXPECT_EQ(block->GetStationID(), 0);
    block->Release();
}

// Status, station id and registration of copies and assignments: BlockOperationsTest.cpp.
TEST(RawAlmBlock, CloneCarriesTheAlmanac) {
    const Almanac source = DistinctAlmanac();
    auto* block = new RawAlmBlock(&source);
    auto* copy = dynamic_cast<RawAlmBlock*>(block->Clone());
    ASSERT_NE(copy, nullptr);
    ExpectSame(*copy, source);
    copy->Release();
    block->Release();
}

TEST(RawAlmBlock, AssignmentCopiesTheAlmanac) {
    const Almanac data = DistinctAlmanac();
    auto* source = new RawAlmBlock(&data);
    auto* target = new RawAlmBlock();
    *target = *source;
    ExpectSame(*target, data);
    source->Release();
    target->Release();
}

TEST(RawAlmBlock, InterfaceAssignmentCopiesOnlyTheAlmanac) {
    const Almanac data = DistinctAlmanac();
    auto* source = new RawAlmBlock(&data);
    // A status other than the type code is needed here. With the default, source and target would
    // agree anyway, and the status check below could not tell whether it was copied.
    source->SetStatus(7);
    auto* target = new RawAlmBlock();
    ARawAlmBlock& interface = *target;
    interface = *source;  // NOLINT(cppcoreguidelines-slicing): the interface part on purpose
    ExpectSame(*target, data);
    EXPECT_EQ(target->GetStatus(), kTypeCode);
    source->Release();
    target->Release();
}

}  // namespace
