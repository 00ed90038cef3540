/*
 * Checks the block that serves elevation and azimuth by satellite number. Tests fill its public
 * arrays directly and read them through ASatAlmanacBlock, which answers zero for a number outside
 * 1 to 63. Copies are compared on the arrays themselves, since entry 0 cannot be read through the
 * accessors.
 */
#include "GnDecoder/status/SatAlmanacBlock.h"

#include <gtest/gtest.h>

namespace {

class SatAlmanacBlockTest : public ::testing::Test {
protected:
    void TearDown() override { block_->Release(); }

    // Entry n of each array gets a value of its own, entry 0 included.
    void FillAllEntries() {
        for (int n = 0; n < ASatAlmanacBlock::kEntries; ++n) {
            block_->elevations[n] = 0.5 + n;
            block_->azimuths[n] = -180.0 + n;
        }
    }

    // block_ comes before api_, which is bound to *block_.
    SatAlmanacBlock* block_ = new SatAlmanacBlock();
    ASatAlmanacBlock& api_ = *block_;
};

TEST_F(SatAlmanacBlockTest, FreshBlockServesZeros) {
    for (int n = 1; n < ASatAlmanacBlock::kEntries; ++n) {
        EXPECT_EQ(api_.Elevation(n), 0.0) << n;
        EXPECT_EQ(api_.Azimuth(n), 0.0) << n;
    }
    EXPECT_EQ(api_.Sec(), 0.0);
    EXPECT_EQ(api_.RSec(), 0.0);
}

// The satellite number is the array index: satellite 32 reads 32.5 and -148. Entry 0 holds 0.5 and
// -180, so the zeros expected for satellite 0 show that the number is refused, not that its entry
// is empty.
TEST_F(SatAlmanacBlockTest, ServesSatelliteNumbersOneToSixtyThree) {
    struct Case {
        int satellite;
        bool served;
    };
    const Case cases[] = {{0, false},  {1, true},   {32, true},    {63, true},
                          {64, false}, {-1, false}, {1000, false}, {-1000, false}};
    FillAllEntries();
    for (const Case& c : cases) {
        const double elevation = c.served ? 0.5 + c.satellite : 0.0;
        const double azimuth = c.served ? -180.0 + c.satellite : 0.0;
        EXPECT_EQ(api_.Elevation(c.satellite), elevation) << c.satellite;
        EXPECT_EQ(api_.Azimuth(c.satellite), azimuth) << c.satellite;
    }
}

TEST_F(SatAlmanacBlockTest, CloneAndAssignmentCopyBothArraysWhole) {
    FillAllEntries();
    api_.SetStatus(9);
    api_.SetStationID(4);
    auto* clone = dynamic_cast<SatAlmanacBlock*>(api_.Clone());
    ASSERT_NE(clone, nullptr);
    auto* assigned = new SatAlmanacBlock();
    *assigned = *block_;
    for (SatAlmanacBlock* copy : {clone, assigned}) {
        EXPECT_EQ(copy->GetStatus(), 9);
        EXPECT_EQ(copy->GetStationID(), 4);
        for (int n = 0; n < ASatAlmanacBlock::kEntries; ++n) {
            EXPECT_EQ(copy->elevations[n], block_->elevations[n]) << n;
            EXPECT_EQ(copy->azimuths[n], block_->azimuths[n]) << n;
        }
    }
    assigned->Release();
    clone->Release();
}

}  // namespace
