#include "GnDecoder/status/WAASData.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

const double kGroupTimes[4] = {990.0, 980.0, 970.0, 960.0};

class WAASDataTest : public ::testing::Test {
protected:
    void TearDown() override { block_->Release(); }

    WAASData* block_ = new WAASData(1000.0, 122, kGroupTimes);
    AWAASData& api_ = *block_;
};

void ExpectEntryUnset(AWAASData& block, int entry) {
    EXPECT_EQ(block.Id(entry), -1) << entry;
    EXPECT_EQ(block.Udre(entry), -1) << entry;
    EXPECT_EQ(block.DegF(entry), -1) << entry;
    EXPECT_EQ(block.Prc(entry), -1.0) << entry;
}

TEST_F(WAASDataTest, FreshBlockHoldsInitialValues) {
    EXPECT_EQ(api_.NumSat(), 0);
    EXPECT_EQ(api_.Message(), -1);
    EXPECT_EQ(api_.Working(), -1);
    EXPECT_EQ(api_.GetStationID(), -1);
    EXPECT_EQ(api_.GetStatus(), 0x1113);
    EXPECT_EQ(api_.Sat(), 122);
    EXPECT_EQ(api_.RSec(), 1000.0);
    EXPECT_EQ(api_.Sec(), 0.0);
    for (int entry = 0; entry < AWAASData::kCapacity; ++entry) {
        ExpectEntryUnset(api_, entry);
    }
}

TEST_F(WAASDataTest, DelayUsesTheGroupOfTheEntry) {
    struct Case {
        int entry;
        double delay;
    };
    const Case cases[] = {
        {INT_MIN, 10.0}, {-1, 10.0}, {0, 10.0},  {12, 10.0}, {13, 20.0}, {25, 20.0},
        {26, 30.0},      {38, 30.0}, {39, 40.0}, {50, 40.0}, {51, 40.0}, {INT_MAX, 40.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(api_.GetDelay(c.entry), c.delay) << c.entry;
    }
}

TEST(WAASData, DelayIsNeitherAbsoluteNorClamped) {
    const double groupTimes[4] = {1010.0, 1000.0, -5.0, 2000.5};
    auto* block = new WAASData(1000.0, 1, groupTimes);
    EXPECT_EQ(block->GetDelay(0), -10.0);
    EXPECT_EQ(block->GetDelay(13), 0.0);
    EXPECT_EQ(block->GetDelay(26), 1005.0);
    EXPECT_EQ(block->GetDelay(39), -1000.5);
    block->Release();
}

TEST(WAASData, NullGroupTimesReadAsZero) {
    auto* block = new WAASData(50.0, 1, nullptr);
    for (const int entry : {0, 13, 26, 39}) {
        EXPECT_EQ(block->GetDelay(entry), 50.0) << entry;
    }
    block->Release();
}

TEST_F(WAASDataTest, AddAppendsInOrder) {
    block_->Add(7, 3, 1.25, 2);
    EXPECT_EQ(api_.NumSat(), 1);
    EXPECT_EQ(api_.Id(0), 7);
    EXPECT_EQ(api_.Udre(0), 3);
    EXPECT_EQ(api_.Prc(0), 1.25);
    EXPECT_EQ(api_.DegF(0), 2);
    ExpectEntryUnset(api_, 1);

    block_->Add(8, 4, -2.5, 5);
    EXPECT_EQ(api_.NumSat(), 2);
    EXPECT_EQ(api_.Id(1), 8);
    EXPECT_EQ(api_.Prc(1), -2.5);
    EXPECT_EQ(api_.Id(0), 7);
}

TEST_F(WAASDataTest, AddPastCapacityIsIgnored) {
    for (int i = 0; i < AWAASData::kCapacity + 3; ++i) {
        block_->Add(i, i + 100, i * 0.5, i + 200);
    }
    EXPECT_EQ(api_.NumSat(), AWAASData::kCapacity);
    EXPECT_EQ(api_.Id(50), 50);
    EXPECT_EQ(api_.Udre(50), 150);
    EXPECT_EQ(api_.Prc(50), 25.0);
    EXPECT_EQ(api_.DegF(50), 250);
    ExpectEntryUnset(api_, 51);
}

TEST_F(WAASDataTest, EntriesOutsideTheTableReadAsInitialValues) {
    for (int i = 0; i < AWAASData::kCapacity; ++i) {
        block_->Add(1, 2, 3.0, 4);
    }
    for (const int entry : {-1, 51, 52, 1000, INT_MIN, INT_MAX}) {
        ExpectEntryUnset(api_, entry);
    }
}

TEST_F(WAASDataTest, StatusValuesAreStored) {
    block_->SetMessage(2);
    block_->SetWorking(0);
    EXPECT_EQ(api_.Message(), 2);
    EXPECT_EQ(api_.Working(), 0);
}

TEST_F(WAASDataTest, CloneRebuildsFromTheEntriesWithAFreshStatus) {
    block_->SetMessage(2);
    block_->SetWorking(1);
    block_->Add(7, 3, 1.25, 2);
    block_->Add(9, 1, -0.5, 0);
    api_.SetStationID(4);
    api_.SetStatus(5);
    auto* copy = dynamic_cast<WAASData*>(api_.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetStatus(), 0x1113);
    EXPECT_EQ(copy->GetStationID(), 4);
    EXPECT_EQ(copy->Message(), 2);
    EXPECT_EQ(copy->Working(), 1);
    EXPECT_EQ(copy->Sat(), 122);
    EXPECT_EQ(copy->RSec(), 1000.0);
    EXPECT_EQ(copy->NumSat(), 2);
    for (const int entry : {0, 1}) {
        EXPECT_EQ(copy->Id(entry), api_.Id(entry));
        EXPECT_EQ(copy->Udre(entry), api_.Udre(entry));
        EXPECT_EQ(copy->Prc(entry), api_.Prc(entry));
        EXPECT_EQ(copy->DegF(entry), api_.DegF(entry));
    }
    ExpectEntryUnset(*copy, 2);
    for (const int entry : {0, 13, 26, 39}) {
        EXPECT_EQ(copy->GetDelay(entry), api_.GetDelay(entry));
    }
    copy->Release();
}

TEST_F(WAASDataTest, CloneOfAFullBlockKeepsEveryEntry) {
    for (int i = 0; i < AWAASData::kCapacity; ++i) {
        block_->Add(i, i, i, i);
    }
    auto* copy = dynamic_cast<WAASData*>(api_.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->NumSat(), AWAASData::kCapacity);
    EXPECT_EQ(copy->Id(50), 50);
    copy->Release();
}

TEST_F(WAASDataTest, AssignmentCopiesEveryField) {
    block_->SetMessage(2);
    block_->SetWorking(1);
    block_->Add(7, 3, 1.25, 2);
    api_.SetStationID(4);
    api_.SetStatus(5);
    const double otherGroups[4] = {0.0, 0.0, 0.0, 0.0};
    auto* target = new WAASData(1.0, 2, otherGroups);
    *target = *block_;
    EXPECT_EQ(target->GetStatus(), 5);
    EXPECT_EQ(target->GetStationID(), 4);
    EXPECT_EQ(target->Message(), 2);
    EXPECT_EQ(target->Working(), 1);
    EXPECT_EQ(target->Sat(), 122);
    EXPECT_EQ(target->RSec(), 1000.0);
    EXPECT_EQ(target->NumSat(), 1);
    EXPECT_EQ(target->Id(0), 7);
    EXPECT_EQ(target->Prc(0), 1.25);
    ExpectEntryUnset(*target, 1);
    EXPECT_EQ(target->GetDelay(39), 40.0);
    target->Release();
}

}  // namespace
