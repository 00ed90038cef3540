/*
 * Checks the block that holds one epoch of satellite status in 24 slots, with lock-loss counts and
 * signal strengths for three frequencies. Tests write the public arrays and read them through
 * ASatEpochBlock, whose accessors take the slot first although the arrays are indexed by frequency
 * first. The stored satellite count does not limit these reads, but it decides how much Clone
 * copies. Assignment ignores the count and copies all slots, and several tests pin down that
 * difference.
 */
#include "GnDecoder/status/SatEpochBlock.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int kSlots = ASatEpochBlock::kSlots;
constexpr int kFrequencies = ASatEpochBlock::kFrequencies;

class SatEpochBlockTest : public ::testing::Test {
protected:
    void TearDown() override { block_->Release(); }

    // Gives every slot of every array a value derived from its slot and frequency.
    void FillAllSlots() {
        // Each value written is non-zero, so a filled slot can be told from an empty one. The loss
        // count encodes its position: frequency 2, slot 23 gives 200 + 23 + 1 = 224.
        for (int slot = 0; slot < kSlots; ++slot) {
            block_->ids[slot] = static_cast<unsigned char>(slot + 1);
            block_->elevations[slot] = static_cast<unsigned short>(1000 + slot);
            block_->azimuths[slot] = -2000 - slot;
            for (int frequency = 0; frequency < kFrequencies; ++frequency) {
                block_->lliCounts[frequency][slot] = 100 * frequency + slot + 1;
                block_->snrs[frequency][slot] = static_cast<unsigned char>(40 + frequency);
            }
        }
    }

    // block_ has to be declared before api_, which refers to it.
    SatEpochBlock* block_ = new SatEpochBlock();
    ASatEpochBlock& api_ = *block_;
};

// Every slot of `copy` from `first` on: as a new block has it.
void ExpectSlotsEmptyFrom(ASatEpochBlock& copy, int first) {
    for (int slot = first; slot < kSlots; ++slot) {
        EXPECT_EQ(copy.Id(slot), 0) << slot;
        EXPECT_EQ(copy.Elevation(slot), 0) << slot;
        EXPECT_EQ(copy.Azimuth(slot), 0) << slot;
        for (int frequency = 0; frequency < kFrequencies; ++frequency) {
            EXPECT_EQ(copy.LliCount(slot, frequency), 0) << slot;
            EXPECT_EQ(copy.Snr(slot, frequency), 0) << slot;
        }
    }
}

// Slots of `copy` below `count`: the same as `source`.
void ExpectSlotsCopiedBelow(ASatEpochBlock& copy, ASatEpochBlock& source, int count) {
    for (int slot = 0; slot < count; ++slot) {
        EXPECT_EQ(copy.Id(slot), source.Id(slot)) << slot;
        EXPECT_EQ(copy.Elevation(slot), source.Elevation(slot)) << slot;
        EXPECT_EQ(copy.Azimuth(slot), source.Azimuth(slot)) << slot;
        for (int frequency = 0; frequency < kFrequencies; ++frequency) {
            EXPECT_EQ(copy.LliCount(slot, frequency), source.LliCount(slot, frequency)) << slot;
            EXPECT_EQ(copy.Snr(slot, frequency), source.Snr(slot, frequency)) << slot;
        }
    }
}

// A new block already has the status 0x1100, while its count, times and slots are zero.
TEST_F(SatEpochBlockTest, FreshBlockIsEmpty) {
    EXPECT_EQ(api_.NumSat(), 0);
    EXPECT_EQ(api_.RefTime(), 0.0);
    EXPECT_EQ(api_.PDOP(), 0.0);
    EXPECT_EQ(api_.GetStatus(), 0x1100);
    EXPECT_EQ(api_.GetStationID(), 0);
    ExpectSlotsEmptyFrom(api_, 0);
}

// Read as signed, the bytes 200 and 255 would become -56 and -1, and the 16-bit 65535 would become
// -1. Azimuth is a signed field and keeps its minus sign.
TEST_F(SatEpochBlockTest, WidensUnsignedFieldsWithoutSignExtension) {
    block_->ids[4] = 200;
    block_->elevations[4] = 65535;
    block_->snrs[2][4] = 255;
    block_->azimuths[4] = -7;
    EXPECT_EQ(api_.Id(4), 200);
    EXPECT_EQ(api_.Elevation(4), 65535);
    EXPECT_EQ(api_.Snr(4, 2), 255);
    EXPECT_EQ(api_.Azimuth(4), -7);
}

TEST_F(SatEpochBlockTest, PerFrequencyArraysAreFrequencyMajor) {
    // A producer that writes the arrays as flat tables puts frequency f, slot s at f * 24 + s.
    int lli[kFrequencies * kSlots] = {};
    unsigned char snr[kFrequencies * kSlots] = {};
    // Frequency 1, slot 3 is flat index 27, and frequency 2, slot 5 is index 53. The accessors
    // take the same pairs the other way round, as (3, 1) and (5, 2).
    lli[1 * kSlots + 3] = 77;
    snr[2 * kSlots + 5] = 33;
    // The copies below take their length from the flat tables, so equal sizes keep them within the
    // block's arrays.
    static_assert(sizeof(lli) == sizeof(SatEpochBlock::lliCounts) &&
                  sizeof(snr) == sizeof(SatEpochBlock::snrs));
    std::memcpy(block_->lliCounts, lli, sizeof(lli));
    std::memcpy(block_->snrs, snr, sizeof(snr));
    EXPECT_EQ(api_.LliCount(3, 1), 77);
    EXPECT_EQ(api_.LliCount(1, 3), 0);
    EXPECT_EQ(api_.Snr(5, 2), 33);
    EXPECT_EQ(api_.Snr(2, 5), 0);
}

TEST_F(SatEpochBlockTest, ReadsOutsideTheTablesGiveZero) {
    FillAllSlots();
    struct Case {
        int slot;
        int frequency;
    };
    // Each index needs its own check. Slot 24 of frequency 0 would otherwise run on into slot 0 of
    // frequency 1 and return 101, which is why the tables are filled first.
    const Case cases[] = {{-1, 0}, {24, 0}, {1000, 1}, {0, -1}, {0, 3}, {23, 1000}, {-5, -5}};
    for (const Case& c : cases) {
        EXPECT_EQ(api_.LliCount(c.slot, c.frequency), 0) << c.slot << " " << c.frequency;
        EXPECT_EQ(api_.Snr(c.slot, c.frequency), 0) << c.slot << " " << c.frequency;
    }
    for (const int slot : {-1, 24, 25, 1 << 20}) {
        EXPECT_EQ(api_.Id(slot), 0) << slot;
        EXPECT_EQ(api_.Elevation(slot), 0) << slot;
        EXPECT_EQ(api_.Azimuth(slot), 0) << slot;
    }
    // The edges inside the tables are served.
    EXPECT_EQ(api_.LliCount(23, 2), 224);
    EXPECT_EQ(api_.LliCount(0, 0), 1);
}

// The reference time is served by RSec and RefTime; Sec stays zero, so it cannot be used to date
// this block.
TEST_F(SatEpochBlockTest, TimeIsTheReferenceTime) {
    block_->refTime = 345600.25;
    block_->pdop = 1.75;
    EXPECT_EQ(api_.RSec(), 345600.25);
    EXPECT_EQ(api_.RefTime(), 345600.25);
    EXPECT_EQ(api_.Sec(), 0.0);
    EXPECT_EQ(api_.PDOP(), 1.75);
}

// The count is neither clamped nor refused. A loop up to NumSat may therefore go past 24 slots,
// where the accessors return zero.
TEST_F(SatEpochBlockTest, SetNumSatStoresAnyCount) {
    for (const int count : {0, 5, 24, 25, -3}) {
        api_.SetNumSat(count);
        EXPECT_EQ(api_.NumSat(), count);
    }
}

// Clone copies the slots below the number of satellites (at most all 24) and leaves the
// others as a new block has them; the count itself is copied as stored.
TEST_F(SatEpochBlockTest, CloneCopiesOnlyTheSlotsInUse) {
    struct Case {
        int numSat;
        int copiedSlots;
    };
    // The number of slots copied is the count limited to 0 through 24: 30 copies 24, and -1 copies
    // none.
    const Case cases[] = {{0, 0}, {2, 2}, {23, 23}, {24, 24}, {30, 24}, {-1, 0}};
    // The source has all slots filled in each case, so a zero beyond the copied slots shows that
    // Clone left them out.
    FillAllSlots();
    block_->refTime = 12.5;
    block_->pdop = 2.5;
    api_.SetStationID(8);
    api_.SetStatus(9);
    for (const Case& c : cases) {
        api_.SetNumSat(c.numSat);
        auto* copy = dynamic_cast<SatEpochBlock*>(api_.Clone());
        ASSERT_NE(copy, nullptr);
        // The count is compared as stored: a clone of a block with 30 still says 30, although 24
        // slots were copied.
        EXPECT_EQ(copy->NumSat(), c.numSat);
        EXPECT_EQ(copy->RefTime(), 12.5);
        EXPECT_EQ(copy->PDOP(), 2.5);
        EXPECT_EQ(copy->GetStationID(), 8);
        EXPECT_EQ(copy->GetStatus(), 9);
        ExpectSlotsCopiedBelow(*copy, api_, c.copiedSlots);
        ExpectSlotsEmptyFrom(*copy, c.copiedSlots);
        copy->Release();
    }
}

TEST_F(SatEpochBlockTest, CloneAndAssignmentDifferBeyondTheCount) {
    api_.SetNumSat(2);
    block_->ids[0] = 5;
    block_->ids[1] = 9;
    // Slot 2 lies beyond the count of 2. Clone drops its id 12, assignment keeps it, so the two
    // are not interchangeable for a block whose count is set too low.
    block_->ids[2] = 12;
    auto* clone = dynamic_cast<SatEpochBlock*>(api_.Clone());
    ASSERT_NE(clone, nullptr);
    auto* assigned = new SatEpochBlock();
    *assigned = *block_;
    EXPECT_EQ(clone->Id(0), 5);
    EXPECT_EQ(clone->Id(1), 9);
    EXPECT_EQ(clone->Id(2), 0);
    EXPECT_EQ(assigned->Id(0), 5);
    EXPECT_EQ(assigned->Id(1), 9);
    EXPECT_EQ(assigned->Id(2), 12);
    assigned->Release();
    clone->Release();
}

TEST_F(SatEpochBlockTest, AssignmentCopiesEverySlotAndValue) {
    FillAllSlots();
    // With a count of 1, a copy that followed the count would leave slots 1 to 23 empty.
    api_.SetNumSat(1);
    block_->refTime = 3.0;
    block_->pdop = 4.0;
    api_.SetStatus(5);
    api_.SetStationID(6);
    auto* target = new SatEpochBlock();
    *target = *block_;
    EXPECT_EQ(target->NumSat(), 1);
    EXPECT_EQ(target->RefTime(), 3.0);
    EXPECT_EQ(target->PDOP(), 4.0);
    EXPECT_EQ(target->GetStatus(), 5);
    EXPECT_EQ(target->GetStationID(), 6);
    // All slots are compared, not just the one in use.
    ExpectSlotsCopiedBelow(*target, api_, kSlots);
    target->Release();
}

}  // namespace
