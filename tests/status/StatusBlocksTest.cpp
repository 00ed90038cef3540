// The behaviour every status block shares with the other blocks, and where each one differs:
// registration, type code, SetStatus result, station id, Clone rules, assignment, and the
// absence of a byte format.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "GnDecoder/framework/SOArchive.h"
#include "GnDecoder/status/MetTiltData.h"
#include "GnDecoder/status/PositionBlock.h"
#include "GnDecoder/status/PositionVelBlock.h"
#include "GnDecoder/status/SatAlmanacBlock.h"
#include "GnDecoder/status/SatEpochBlock.h"
#include "GnDecoder/status/VoltageBlock.h"
#include "GnDecoder/status/WAASData.h"
#include "GnDecoder/status/WeatherData.h"
#include "support/TestHost.h"

namespace {

using Call = gn::test::TestHost::Call;

struct BlockCase {
    std::string registryName;
    std::function<ADataBlock*()> make;
    // target = source, through the concrete class's operator=.
    std::function<void(ADataBlock& target, ADataBlock& source)> assign;
    int typeCode;
    bool setStatusReturnsValue;
    int initialStationId;
    bool cloneKeepsStatus;
    bool cloneKeepsStationId;
};

template <typename Block>
void Assign(ADataBlock& target, ADataBlock& source) {
    dynamic_cast<Block&>(target) = dynamic_cast<Block&>(source);
}

const double kGroupTimes[4] = {1.0, 2.0, 3.0, 4.0};

const BlockCase kCases[] = {
    {"PositionBlock", [] { return new PositionBlock(); }, Assign<PositionBlock>, 2000, true, 0,
     true, true},
    {"PositionVelBlock", [] { return new PositionVelBlock(); }, Assign<PositionVelBlock>, 2000,
     true, 0, true, true},
    {"SatEpochBlock", [] { return new SatEpochBlock(); }, Assign<SatEpochBlock>, 0x1100, true, 0,
     true, true},
    {"SatAlmanacBlock", [] { return new SatAlmanacBlock(); }, Assign<SatAlmanacBlock>, 0x1100,
     false, 0, true, true},
    {"WeatherData", [] { return new WeatherData(1.0, 2.0, 3.0, 4.0); }, Assign<WeatherData>, 0x1112,
     false, 0, false, true},
    {"MetTiltData", [] { return new MetTiltData(1.0, "cmd", "data"); }, Assign<MetTiltData>, 0x111A,
     false, 0, false, false},
    {"VoltageBlock", [] { return new VoltageBlock(); }, Assign<VoltageBlock>, 0x111C, false, 0,
     false, false},
    {"WAASData", [] { return new WAASData(10.0, 120, kGroupTimes); }, Assign<WAASData>, 0x1113,
     true, -1, false, true},
};

class StatusBlock : public ::testing::TestWithParam<BlockCase> {
protected:
    gn::test::TestHost host_;
};

TEST_P(StatusBlock, RegistersOnceUnderItsNameAndWithdrawsOnRelease) {
    ADataBlock* block = GetParam().make();
    EXPECT_EQ(host_.Calls(), (std::vector<Call>{{true, 0, GetParam().registryName}}));
    block->Release();
    EXPECT_EQ(host_.Calls(), (std::vector<Call>{{true, 0, GetParam().registryName},
                                                {false, 0, GetParam().registryName}}));
}

TEST_P(StatusBlock, DeleteDestroysAndReturnsOne) {
    ADataBlock* block = GetParam().make();
    EXPECT_EQ(block->Delete(), 1);
    EXPECT_TRUE(host_.AllReleased());
    EXPECT_EQ(host_.Calls().size(), 2U);
}

TEST_P(StatusBlock, StartsWithTypeCodeAndInitialStationId) {
    ADataBlock* block = GetParam().make();
    EXPECT_EQ(block->GetStatus(), GetParam().typeCode);
    EXPECT_EQ(block->GetStationID(), GetParam().initialStationId);
    block->Release();
}

TEST_P(StatusBlock, SetStatusStoresAndReturnsAsTheClassSays) {
    ADataBlock* block = GetParam().make();
    EXPECT_EQ(block->SetStatus(9), GetParam().setStatusReturnsValue ? 9 : 0);
    EXPECT_EQ(block->GetStatus(), 9);
    block->Release();
}

TEST_P(StatusBlock, SetStationIdStoresAndReturnsTheValue) {
    ADataBlock* block = GetParam().make();
    EXPECT_EQ(block->SetStationID(-3), -3);
    EXPECT_EQ(block->GetStationID(), -3);
    block->Release();
}

TEST_P(StatusBlock, CloneRegistersAndKeepsWhatTheClassSays) {
    ADataBlock* block = GetParam().make();
    block->SetStatus(7);
    block->SetStationID(3);
    auto* copy = dynamic_cast<ADataBlock*>(block->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(host_.Live(GetParam().registryName), 2);
    EXPECT_EQ(copy->GetStatus(), GetParam().cloneKeepsStatus ? 7 : GetParam().typeCode);
    EXPECT_EQ(copy->GetStationID(), GetParam().cloneKeepsStationId ? 3 : 0);
    EXPECT_EQ(block->GetStatus(), 7);
    EXPECT_EQ(block->GetStationID(), 3);
    copy->Release();
    block->Release();
    EXPECT_TRUE(host_.AllReleased());
}

TEST_P(StatusBlock, AssignmentCopiesStatusAndStationIdWithoutHostCalls) {
    ADataBlock* source = GetParam().make();
    ADataBlock* target = GetParam().make();
    source->SetStatus(11);
    source->SetStationID(12);
    host_.Clear();
    GetParam().assign(*target, *source);
    EXPECT_TRUE(host_.Calls().empty());
    EXPECT_EQ(target->GetStatus(), 11);
    EXPECT_EQ(target->GetStationID(), 12);
    target->Release();
    source->Release();
}

TEST_P(StatusBlock, HasNoByteFormatAndTouchesNothing) {
    ADataBlock* block = GetParam().make();
    block->SetStatus(21);
    block->SetStationID(22);
    std::array<unsigned char, 64> bytes{};
    bytes.fill(0xA5);
    for (const int mode : {SOArchive::kStore, SOArchive::kLoad}) {
        SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), mode);
        EXPECT_EQ(block->Serialize(archive), 0);
        EXPECT_EQ(archive.cursor, bytes.data());
        EXPECT_EQ(archive.size, static_cast<int>(bytes.size()));
        EXPECT_EQ(archive.mode, mode);
    }
    for (const unsigned char byte : bytes) {
        ASSERT_EQ(byte, 0xA5);
    }
    EXPECT_EQ(block->BinarySize(), 0);
    EXPECT_EQ(block->GetStatus(), 21);
    EXPECT_EQ(block->GetStationID(), 22);
    block->Release();
}

INSTANTIATE_TEST_SUITE_P(AllKinds, StatusBlock, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BlockCase>& info) {
                             return info.param.registryName;
                         });

}  // namespace
