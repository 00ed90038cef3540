/*
 * Checks how a UTC block takes its values from a UTCT record or from a bare leap second count, and
 * which of them it changes on the way in. Record supplies a base record; tests that need a special
 * case change a field before they construct the block. ExpectValues then compares the block with
 * the record it came from. Clone and assignment are checked the same way, against the record and
 * not against the source block.
 */
#include "GnDecoder/navigation/UTCTimeBlock.h"

#include <gtest/gtest.h>

namespace {

// The reference week of 1100 is high enough to be stored unchanged, and the received time is one
// second more than the 604800 of a week, so Sec and RSec differ for this record.
UTCT Record() {
    UTCT record{};
    record.offset = 1.5e-9;
    record.drift = -2.5e-15;
    record.referenceTime = 405504.0;
    record.referenceWeek = 1100;
    record.leapSeconds = 18;
    record.changeWeek = 137;
    record.changeDay = 7;
    record.changeLeapSeconds = 19;
    record.receivedTime = 604801;
    return record;
}

// Leaves out the reference week, the one value construction may change, so a test that cares about
// it has to check it separately.
void ExpectValues(UTCTimeBlock& block, const UTCT& record) {
    EXPECT_EQ(block.Offset(), record.offset);
    EXPECT_EQ(block.Drift(), record.drift);
    EXPECT_EQ(block.ReferenceTime(), record.referenceTime);
    EXPECT_EQ(block.LeapSeconds(), record.leapSeconds);
    EXPECT_EQ(block.ChangeLeapSeconds(), record.changeLeapSeconds);
    EXPECT_EQ(block.ChangeWeek(), record.changeWeek);
    EXPECT_EQ(block.ChangeDay(), record.changeDay);
    EXPECT_EQ(block.ReceivedTime(), record.receivedTime);
}

TEST(UTCTimeBlock, CopiesTheRecord) {
    const UTCT record = Record();
    UTCTimeBlock block(&record);
    ExpectValues(block, record);
    EXPECT_EQ(block.ReferenceWeek(), 1100);
    EXPECT_EQ(block.GetStatus(), 0x110B);
    EXPECT_EQ(block.GetStationID(), 0);
}

TEST(UTCTimeBlock, WidensOnlyTheReferenceWeekBelow1000) {
    struct Case {
        int received;
        int stored;
    };
    // A reference week below 1000 gets 1024 added: 999 becomes 2023 and -1 becomes 1023, while
    // 1000 is the first value kept. The change week receives the same inputs and stays as it came.
    const Case cases[] = {{999, 2023}, {1000, 1000}, {0, 1024}, {-1, 1023}, {2300, 2300}};
    for (const Case& c : cases) {
        UTCT record = Record();
        record.referenceWeek = c.received;
        record.changeWeek = c.received;
        UTCTimeBlock block(&record);
        EXPECT_EQ(block.ReferenceWeek(), c.stored) << c.received;
        EXPECT_EQ(block.ChangeWeek(), c.received);
    }
}

// With this constructor everything but the leap seconds is zero, and the status is still the type
// code.
TEST(UTCTimeBlock, FromLeapSecondsOnly) {
    UTCTimeBlock block(14);
    EXPECT_EQ(block.LeapSeconds(), 14);
    for (int value : {block.ReferenceWeek(), block.ChangeLeapSeconds(), block.ChangeWeek(),
                      block.ChangeDay(), block.ReceivedTime(), block.GetStationID()}) {
        EXPECT_EQ(value, 0);
    }
    for (double value :
         {block.Offset(), block.Drift(), block.ReferenceTime(), block.Sec(), block.RSec()}) {
        EXPECT_EQ(value, 0.0);
    }
    EXPECT_EQ(block.GetStatus(), 0x110B);
}

TEST(UTCTimeBlock, SecKeepsTheSignOfTheReceivedTime) {
    struct Case {
        int receivedTime;
        double sec;
        double rsec;
    };
    // Sec is the remainder after whole weeks of 604800 seconds and takes the sign of the received
    // time, as % does in C++: -604801 gives -1, not 604799. RSec returns the full value.
    const Case cases[] = {{604800, 0.0, 604800.0},
                          {-1, -1.0, -1.0},
                          {604801, 1.0, 604801.0},
                          {-604801, -1.0, -604801.0}};
    for (const Case& c : cases) {
        UTCT record = Record();
        record.receivedTime = c.receivedTime;
        UTCTimeBlock block(&record);
        EXPECT_EQ(block.Sec(), c.sec) << c.receivedTime;
        EXPECT_EQ(block.RSec(), c.rsec);
    }
}

// Status, station id and registration of the copy: BlockOperationsTest.cpp.
TEST(UTCTimeBlock, CloneIsExactAndDoesNotWidenAgain) {
    UTCT record = Record();
    // 500 is widened once, at construction, to 500 + 1024 = 1524, and the clone has to report that
    // same number.
    record.referenceWeek = 500;
    auto* block = new UTCTimeBlock(&record);
    auto* copy = dynamic_cast<UTCTimeBlock*>(block->Clone());
    ASSERT_NE(copy, nullptr);
    ExpectValues(*copy, record);
    EXPECT_EQ(copy->ReferenceWeek(), 1524);
    copy->Release();
    block->Release();
}

TEST(UTCTimeBlock, AssignmentCopiesEveryValue) {
    const UTCT record = Record();
    UTCTimeBlock source(&record);
    // The literal 0 is an exact match for the int constructor, so it is a leap second count and
    // not a null record pointer. The target starts with zeros, and every value compared below must
    // come from the assignment.
    UTCTimeBlock target(0);
    target = source;
    ExpectValues(target, record);
}

}  // namespace
