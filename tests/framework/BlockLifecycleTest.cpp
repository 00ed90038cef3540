// The lifecycle every block shares, shown on the ionosphere and UTC blocks: one announcement
// under the concrete class's name, one withdrawal, silent assignment.

#include <gtest/gtest.h>

#include "GnDecoder/framework/BlockClasses.h"
#include "GnDecoder/navigation/IonoRawBlock.h"
#include "GnDecoder/navigation/UTCTimeBlock.h"
#include "support/TestHost.h"

namespace {

using gn::test::PlainApp;
using gn::test::TestHost;
using Calls = std::vector<TestHost::Call>;

TEST(BlockLifecycle, EachBlockIsAnnouncedOnceUnderItsRegistryName) {
    TestHost host;
    IONOT iono{};
    ADataBlock* ionoBlock = new IonoRawBlock(&iono);
    ADataBlock* utcBlock = new UTCTimeBlock(18);
    EXPECT_EQ(host.Calls(), (Calls{{true, 0, "IonoBlock"}, {true, 0, "UTCTimeBlock"}}));
    host.Clear();
    ionoBlock->Release();
    EXPECT_EQ(utcBlock->Delete(), 1);
    EXPECT_EQ(host.Calls(), (Calls{{false, 0, "IonoBlock"}, {false, 0, "UTCTimeBlock"}}));
}

TEST(BlockLifecycle, BlocksWorkWithoutARegistry) {
    IONOT iono{};
    { IonoRawBlock withoutApplication(&iono); }
    PlainApp app;
    auto* block = new UTCTimeBlock(3);
    NotifyData* copy = block->Clone();
    EXPECT_EQ(copy->Delete(), 1);
    block->Release();
}

TEST(BlockLifecycle, TableHoldsTheTypeCodesAndNames) {
    EXPECT_EQ(gn::BlockClass("QualityProcObsBlock").typeCode, 0x1106);
    EXPECT_STREQ(gn::BlockClass("QualityProcObsBlock").registryName, "QualityProcessedObsBlock");
    EXPECT_EQ(gn::BlockClass("QualityProcObsBlock").interfaceRegistryName, nullptr);
    EXPECT_EQ(gn::BlockClass("PositionVelBlock").typeCode, 2000);
    EXPECT_EQ(gn::BlockClass("SatEpochBlock").typeCode, gn::BlockClass("SatAlmanacBlock").typeCode);
    EXPECT_STREQ(gn::BlockClass("IonoRawBlock").interfaceRegistryName, "AIonoBlock");
}

}  // namespace
