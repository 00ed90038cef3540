/*
 * Checks the two position blocks, PositionBlock and PositionVelBlock, through the interfaces their
 * readers use. Tests write the public fields the way a producer would and read them back through
 * the accessors, which hide position, covariance and velocity behind validity flags. The typed
 * suite runs the shared behaviour once per block type; the plain tests after it cover velocity and
 * clock, which PositionVelBlock adds. Blocks are created with new and given up with Release,
 * clones included.
 */
#include "GnDecoder/status/PositionBlock.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "GnDecoder/status/PositionVelBlock.h"

namespace {

// Position blocks are released, never deleted through APositionBlock; APositionVelBlock and the
// concrete blocks have public destructors.
static_assert(!std::is_destructible_v<APositionBlock>);
static_assert(std::is_destructible_v<APositionVelBlock>);
static_assert(std::is_destructible_v<PositionBlock> && std::is_destructible_v<PositionVelBlock>);

// What both position blocks share, read through APositionBlock.
template <typename Block>
class PositionBlocks : public ::testing::Test {
protected:
    // api_ is bound to *block_ when the fixture is built, so block_ has to be declared first.
    Block* block_ = new Block();
    APositionBlock& api_ = *block_;

    // Release takes the place of delete, which does not compile through APositionBlock.
    void TearDown() override { block_->Release(); }
};

using BlockTypes = ::testing::Types<PositionBlock, PositionVelBlock>;
// Each TYPED_TEST below runs once per listed type. The fixture is a dependent base class there,
// which is why its members are reached through this->.
TYPED_TEST_SUITE(PositionBlocks, BlockTypes);

// Fills every field of the solution record with a distinct value.
void FillSolution(PositionBlockBase& solution) {
    // Creator, quality, processing type, status and station id get 3, 4, 5, 6 and 7, so an
    // accessor that returns a neighbouring field is noticed. Later tests compare with these
    // numbers.
    solution.seconds = 86400.5;
    solution.week = 1500;
    for (int i = 0; i < 3; ++i) {
        solution.position[i] = 100.0 + i;
    }
    for (int i = 0; i < 6; ++i) {
        solution.covariance[i] = 0.5 + i;
    }
    solution.creator = static_cast<APositionBlock::Creator>(3);
    solution.quality = static_cast<APositionBlock::Quality>(4);
    solution.processingType = static_cast<APositionBlock::ProcessingType>(5);
    solution.positionValid = true;
    solution.covarianceValid = true;
    solution.processingOk = true;
    solution.status = 6;
    solution.stationId = 7;
}

// Both blocks need a valid position and covariance. Only the pointers of `actual` are tested for
// null before they are indexed, so `expected` has to be filled beforehand, as FillSolution does.
void ExpectSameSolution(APositionBlock& actual, APositionBlock& expected) {
    EXPECT_EQ(actual.Week(), expected.Week());
    EXPECT_EQ(actual.Sec(), expected.Sec());
    EXPECT_EQ(actual.RSec(), expected.RSec());
    ASSERT_NE(actual.Pos(), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(actual.Pos()[i], expected.Pos()[i]);
    }
    ASSERT_NE(actual.Covariance(), nullptr);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(actual.Covariance()[i], expected.Covariance()[i]);
    }
    EXPECT_EQ(actual.GetCreator(), expected.GetCreator());
    EXPECT_EQ(actual.GetQuality(), expected.GetQuality());
    EXPECT_EQ(actual.GetProcessingType(), expected.GetProcessingType());
    EXPECT_EQ(actual.ProcessingOK(), expected.ProcessingOK());
    EXPECT_EQ(actual.GetStatus(), expected.GetStatus());
    EXPECT_EQ(actual.GetStationID(), expected.GetStationID());
}

// Without a flag the arrays are not served at all: a reader gets a null pointer, not zeros. The
// status of a new block is 2000, so zero cannot be taken as the sign of an untouched block.
TYPED_TEST(PositionBlocks, FreshBlockHasNothingValid) {
    EXPECT_EQ(this->api_.Pos(), nullptr);
    EXPECT_EQ(this->api_.Covariance(), nullptr);
    EXPECT_FALSE(this->api_.ProcessingOK());
    EXPECT_EQ(this->api_.GetCreator(), APositionBlock::CreatorUnknown);
    EXPECT_EQ(this->api_.GetQuality(), APositionBlock::QualityUnknown);
    EXPECT_EQ(this->api_.GetProcessingType(), APositionBlock::ProcessingTypeUnknown);
    EXPECT_EQ(this->api_.GetStatus(), 2000);
    EXPECT_EQ(this->api_.Week(), 0);
    EXPECT_EQ(this->api_.RSec(), 0.0);
}

// RSec is week * 604800 + seconds: 1500 * 604800 + 86400.5 = 907286400.5. Seconds outside the week
// and negative weeks go into the sum as they are, so week 1 with 700000 s gives 1304800. The sums
// are exact in a double, which allows EXPECT_EQ.
TYPED_TEST(PositionBlocks, TimeIsWeekTimesWeekLengthPlusSecondsUnnormalised) {
    struct Case {
        int week;
        double seconds;
        double rsec;
    };
    const Case cases[] = {
        {1500, 86400.5, 907286400.5}, {0, 0.0, 0.0},
        {1, 700000.0, 1304800.0},  // seconds past the week are kept
        {2, -1.5, 1209598.5},         {-1, 10.0, -604790.0},
    };
    for (const Case& c : cases) {
        this->block_->week = c.week;
        this->block_->seconds = c.seconds;
        EXPECT_EQ(this->api_.RSec(), c.rsec) << c.week << " " << c.seconds;
        EXPECT_EQ(this->api_.Sec(), c.seconds);
        EXPECT_EQ(this->api_.Week(), c.week);
    }
}

// The two flags work separately, so a covariance can be served while the position is not.
TYPED_TEST(PositionBlocks, ValidityFlagsGatePositionAndCovariance) {
    struct Case {
        bool positionValid;
        bool covarianceValid;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    FillSolution(*this->block_);
    for (const Case& c : cases) {
        this->block_->positionValid = c.positionValid;
        this->block_->covarianceValid = c.covarianceValid;
        // The accessor returns the block's own array, not a copy, so the pointer must not be used
        // after the block is released.
        EXPECT_EQ(this->api_.Pos(), c.positionValid ? this->block_->position : nullptr);
        EXPECT_EQ(this->api_.Covariance(), c.covarianceValid ? this->block_->covariance : nullptr);
    }
}

// The numbers pass through unchanged, with no mapping or range check between the field and the
// accessor.
TYPED_TEST(PositionBlocks, ClassificationValuesAreTheProducers) {
    FillSolution(*this->block_);
    EXPECT_EQ(this->api_.GetCreator(), 3);
    EXPECT_EQ(this->api_.GetQuality(), 4);
    EXPECT_EQ(this->api_.GetProcessingType(), 5);
    EXPECT_TRUE(this->api_.ProcessingOK());
}

TYPED_TEST(PositionBlocks, StatusAndStationIdAreFieldsOfTheSolution) {
    this->block_->status = 41;
    this->block_->stationId = 42;
    EXPECT_EQ(this->api_.GetStatus(), 41);
    EXPECT_EQ(this->api_.GetStationID(), 42);
    // The setters return the value just stored, not the one it replaces: 5 here, although the
    // status was 41.
    EXPECT_EQ(this->api_.SetStatus(5), 5);
    EXPECT_EQ(this->api_.SetStationID(6), 6);
    EXPECT_EQ(this->block_->status, 5);
    EXPECT_EQ(this->block_->stationId, 6);
}

TYPED_TEST(PositionBlocks, CloneIsExact) {
    FillSolution(*this->block_);
    // Clone returns a pointer to a base type. The cast gives null if the copy were of another
    // block type, so it also checks that the full type is kept.
    auto* copy = dynamic_cast<TypeParam*>(this->api_.Clone());
    ASSERT_NE(copy, nullptr);
    ExpectSameSolution(*copy, this->api_);
    EXPECT_EQ(copy->GetStatus(), 6);
    EXPECT_EQ(copy->GetStationID(), 7);
    // The clone belongs to the caller and needs a Release of its own.
    copy->Release();
}

TYPED_TEST(PositionBlocks, AssignmentCopiesTheWholeSolution) {
    FillSolution(*this->block_);
    // The target exists before the copy, so this exercises the assignment operator, not the copy
    // constructor.
    auto* target = new TypeParam();
    *target = *this->block_;
    ExpectSameSolution(*target, this->api_);
    target->Release();
}

TEST(PositionVelBlock, FreshBlockHasNoVelocityAndZeroClock) {
    auto* block = new PositionVelBlock();
    EXPECT_EQ(block->Velocity(), nullptr);
    // 99.0 is a marker: finding 0.0 afterwards proves that the query wrote to its argument even
    // though it returned 0.
    double value = 99.0;
    EXPECT_EQ(block->ClockOffset(value), 0);
    EXPECT_EQ(value, 0.0);
    value = 99.0;
    EXPECT_EQ(block->ClockDrift(value), 0);
    EXPECT_EQ(value, 0.0);
    block->Release();
}

// The return value alone tells whether the clock value is valid. The stored number is written in
// both cases, so a caller that ignores the result cannot tell an invalid value from a valid one.
TEST(PositionVelBlock, ClockQueriesAlwaysWriteTheStoredValue) {
    struct Case {
        bool valid;
        int result;
    };
    const Case cases[] = {{false, 0}, {true, 1}};
    auto* block = new PositionVelBlock();
    APositionVelBlock& api = *block;
    block->clockOffset = 1.5e-3;
    block->clockDrift = -2.25e-9;
    for (const Case& c : cases) {
        block->clockOffsetValid = c.valid;
        block->clockDriftValid = c.valid;
        double offset = 99.0;
        double drift = 99.0;
        EXPECT_EQ(api.ClockOffset(offset), c.result);
        EXPECT_EQ(offset, 1.5e-3);
        EXPECT_EQ(api.ClockDrift(drift), c.result);
        EXPECT_EQ(drift, -2.25e-9);
    }
    block->Release();
}

// Setting the offset flag must not make the drift valid.
TEST(PositionVelBlock, ClockFlagsAreIndependent) {
    auto* block = new PositionVelBlock();
    block->clockOffsetValid = true;
    double value = 0.0;
    EXPECT_EQ(block->ClockOffset(value), 1);
    EXPECT_EQ(block->ClockDrift(value), 0);
    block->Release();
}

TEST(PositionVelBlock, VelocityFollowsItsFlag) {
    auto* block = new PositionVelBlock();
    block->velocity[0] = 1.0;
    block->velocity[1] = -2.0;
    block->velocity[2] = 3.5;
    // The components are already stored, yet nothing is served until velocityValid is set.
    EXPECT_EQ(block->Velocity(), nullptr);
    block->velocityValid = true;
    // The same array is handed out, not a copy. ASSERT stops the test before a null pointer could
    // be indexed.
    ASSERT_EQ(block->Velocity(), block->velocity);
    EXPECT_EQ(block->Velocity()[1], -2.0);
    block->Release();
}

// Clone and assignment carry the velocity part as well as the solution record.
TEST(PositionVelBlock, CopiesCarryVelocityAndClock) {
    auto* block = new PositionVelBlock();
    FillSolution(*block);
    block->velocity[0] = 0.25;
    block->velocity[1] = 0.5;
    block->velocity[2] = 0.75;
    block->velocityValid = true;
    block->clockOffsetValid = true;
    block->clockDriftValid = true;
    block->clockOffset = 12.5;
    block->clockDrift = -0.125;

    // The clone and the assigned block are made by different paths and then have to pass the same
    // checks.
    auto* clone = dynamic_cast<PositionVelBlock*>(block->Clone());
    ASSERT_NE(clone, nullptr);
    auto* assigned = new PositionVelBlock();
    *assigned = *block;
    for (PositionVelBlock* copy : {clone, assigned}) {
        ExpectSameSolution(*copy, *block);
        // The velocity is served only if its flag was copied along with the numbers.
        ASSERT_NE(copy->Velocity(), nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(copy->Velocity()[i], block->velocity[i]);
        }
        double offset = 0.0;
        double drift = 0.0;
        EXPECT_EQ(copy->ClockOffset(offset), 1);
        EXPECT_EQ(copy->ClockDrift(drift), 1);
        EXPECT_EQ(offset, 12.5);
        EXPECT_EQ(drift, -0.125);
    }
    // Three separate blocks were created, and each is released once.
    assigned->Release();
    clone->Release();
    block->Release();
}

// PositionVelBlock is not derived from PositionBlock. Code that sorts blocks by dynamic_cast to
// PositionBlock misses it and has to ask for APositionVelBlock or the common APositionBlock.
TEST(PositionVelBlock, IsReachedAsAPositionBlock) {
    auto* block = new PositionVelBlock();
    APositionBlock* base = block;
    EXPECT_NE(dynamic_cast<APositionVelBlock*>(base), nullptr);
    EXPECT_EQ(dynamic_cast<PositionBlock*>(base), nullptr);
    block->Release();
}

}  // namespace
