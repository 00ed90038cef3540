/*
 * Checks that a block built from an IONOT record hands back its eight coefficients and its
 * received time, and that clones and assignments carry both. The tests build their input with
 * Record, which fixes the coefficients and leaves only the time to choose. Blocks on the stack
 * simply go out of scope, while those from new or Clone are given back with Release.
 */
#include "GnDecoder/navigation/IonoRawBlock.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

IONOT Record(unsigned int receivedTime) {
    return IONOT{{1.1e-8, 2.2e-8, -3.3e-8, 4.4e-8}, {5.5e4, 6.6e4, -7.7e4, 8.8e4}, receivedTime};
}

TEST(IonoRawBlock, ReturnsTheCoefficientsInOrder) {
    const IONOT record = Record(1000);
    IonoRawBlock block(&record);
    // Reading through the interface reference checks what callers see who know only AIonoRawBlock.
    AIonoRawBlock& view = block;
    EXPECT_EQ(view.a0(), 1.1e-8);
    EXPECT_EQ(view.a1(), 2.2e-8);
    EXPECT_EQ(view.a2(), -3.3e-8);
    EXPECT_EQ(view.a3(), 4.4e-8);
    EXPECT_EQ(view.b0(), 5.5e4);
    EXPECT_EQ(view.b1(), 6.6e4);
    EXPECT_EQ(view.b2(), -7.7e4);
    EXPECT_EQ(view.b3(), 8.8e4);
    EXPECT_EQ(view.GetStatus(), 0x1110);
    EXPECT_EQ(view.GetStationID(), 0);
}

TEST(IonoRawBlock, ReceivedTimeIsUnsignedAndSecIsSecondsOfWeek) {
    struct Case {
        unsigned int receivedTime;
        double rtime;
        double sec;
    };
    // Sec is the remainder by 604800, the seconds of a week, so 604800 itself gives 0. The largest
    // value is 7101 whole weeks plus 282495 seconds; read as signed it would be -1.
    const Case cases[] = {
        {0, 0.0, 0.0},
        {604799, 604799.0, 604799.0},
        {604800, 604800.0, 0.0},
        {1209599, 1209599.0, 604799.0},
        {4294967295u, 4294967295.0, 282495.0},
    };
    for (const Case& c : cases) {
        const IONOT record = Record(c.receivedTime);
        IonoRawBlock block(&record);
        EXPECT_EQ(block.Rtime(), c.rtime);
        EXPECT_EQ(block.RSec(), c.rtime);
        EXPECT_EQ(block.Sec(), c.sec) << c.receivedTime;
    }
}

// Status, station id and registration of copies and assignments: BlockOperationsTest.cpp.
TEST(IonoRawBlock, CloneKeepsParameters) {
    const IONOT record = Record(77);
    auto* block = new IonoRawBlock(&record);
    auto* copy = dynamic_cast<IonoRawBlock*>(block->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->b2(), -7.7e4);
    EXPECT_EQ(copy->Rtime(), 77.0);
    copy->Release();
    block->Release();
}

TEST(IonoRawBlock, AssignmentCopiesTheParameters) {
    const IONOT first = Record(1);
    IONOT second = Record(2);
    // Record gives both inputs the same coefficients, so one is changed to show that they are
    // copied too.
    second.alpha[0] = 9.0;
    IonoRawBlock target(&first);
    IonoRawBlock source(&second);
    target = source;
    EXPECT_EQ(target.a0(), 9.0);
    EXPECT_EQ(target.Rtime(), 2.0);
}

TEST(IonoRawBlock, NullRecordGivesZeros) {
    IonoRawBlock block(nullptr);
    EXPECT_EQ(block.a0(), 0.0);
    EXPECT_EQ(block.Rtime(), 0.0);
}

}  // namespace
