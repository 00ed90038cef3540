/*
 * Exercises an epoch of satellite observations held in fixed tables: 24 satellite slots, five
 * bands per slot and a list of up to five observation types. Writes reach a slot whatever the
 * satellite count says, while the typed reads hide slots at or past the count, so many tests write
 * first and raise or lower the count later to reveal or hide data. Observation types map to bands,
 * and types of one band share a value, a correction flag and the recorded mode of the first
 * writer. The same tables are also reached through compact byte-indexed accessors, which ignore
 * the count and record no mode. Later tests compare the ways to copy an epoch: cloning replays it
 * through the destination's virtual operations, assignment takes the tables whole, and
 * construction from another implementation takes a few header values.
 */
#include "GnDecoder/observations/RawObsBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "observations/ObsTestSupport.h"
#include "support/TestHost.h"

namespace {

using gn::test::FillEpoch;
using gn::test::ReadOut;

// Used as input, not as an expected result, because NaN compares unequal to itself and an equality
// check against it would fail.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Turns a plain integer into an observation type, so that tests can pass values with no named
// enumerator, such as -1, 20 or 255, as a caller with unchecked data might.
ObsType Type(int value) {
    return static_cast<ObsType>(value);
}

TEST(RawObsBlock, NewBlockHoldsResetValues) {
    gn::test::TestHost host;
    // Allocated with new because the test ends the object's life through Delete(). No delete
    // expression may follow: by then the host already counts the block as released.
    auto* block = new RawObsBlock();
    EXPECT_EQ(host.Live("RawObsBlock"), 1);
    EXPECT_EQ(block->NumSat(), 0);
    EXPECT_EQ(block->NumFreq(), 0);
    // The list has five entries whatever NumFreq() says. Unused ones hold kObsUnset, so a reader
    // that runs past the count meets a value belonging to no band.
    for (int entry = 0; entry < 5; ++entry) {
        EXPECT_EQ(block->AvailFreqTypes()[entry], gn::kObsUnset);
    }
    EXPECT_EQ(block->GetStatus(), 0x1106);
    EXPECT_EQ(block->GetStationID(), 0);
    EXPECT_EQ(block->Week(), 0);
    EXPECT_EQ(block->Sec(), 0.0);
    EXPECT_EQ(block->RSec(), 0.0);
    EXPECT_FALSE(block->UseL2CWithLegacyFallback());
    EXPECT_EQ(block->Delete(), 1);
    // One host call comes from creating the block and one from destroying it. The setters and
    // getters in between must not reach the host.
    EXPECT_EQ(host.Calls().size(), 2u);
    EXPECT_TRUE(host.AllReleased());
}

TEST(RawObsBlock, BandTable) {
    struct Case {
        int type;
        FreqType band;
    };
    // The cases sit on the edges of the runs: 2 and 3 share L2, 12 to 15 share L2C, 16 to 19 share
    // the fourth band, and the gap from 4 to 11 has none. Negative and large values must fall
    // through to FreqNone, since the result serves as a table index.
    const Case cases[] = {
        {0, FreqC1},   {1, FreqP1},    {2, FreqL2},    {3, FreqL2},     {4, FreqNone},
        {7, FreqNone}, {11, FreqNone}, {12, FreqL2C},  {15, FreqL2C},   {16, Freq4},
        {19, Freq4},   {20, FreqNone}, {-1, FreqNone}, {255, FreqNone}, {-1000, FreqNone},
    };
    RawObsBlock block;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(RawObsBlock::GetFreqTypeFromObsType(Type(c.type)), c.band);
        // The member function must agree with the static one, because the band value doubles as
        // the column in the per-band tables.
        EXPECT_EQ(block.GetArrayIndexOfObsType(Type(c.type)), c.band);
    }
}

TEST(RawObsBlock, ModeRecordsFirstWriter) {
    RawObsBlock block;
    // The count has to cover slot 0 before the reads below, otherwise they would return neutral
    // values and say nothing about the stored mode.
    block.NumSatWrite(1);
    // Inside the count, the first frequency's type is simply the first list entry, which is still
    // unset. This differs from a slot past the count, where the answer is ObsNone.
    EXPECT_EQ(block.GetObsTypeOfFreq1(0), gn::kObsUnset);
    EXPECT_EQ(block.ModeRead(0, ObsC1), ObsNone);
    block.CodeWrite(0, ObsP2, 1.0);
    block.PhaseWrite(0, Obs3, 2.0);
    // ObsP2 and Obs3 share the L2 band, so this replaces the code value 1.0 with 3.0. The mode
    // stays ObsP2, because a later writer changes the value but not the recorded type.
    block.CodeWrite(0, Obs3, 3.0);
    EXPECT_EQ(block.CodeRead(0, ObsP2), 3.0);
    EXPECT_EQ(block.PhaseRead(0, ObsP2), 2.0);
    EXPECT_EQ(block.ModeRead(0, Obs3), ObsP2);
    EXPECT_EQ(block.ModeRead(0, ObsP2), ObsP2);
    // Each of the five per-band writes records the mode.
    struct Case {
        const char* name;
        void (*write)(RawObsBlock&, ObsType);
    };
    const Case writes[] = {
        {"Lli", [](RawObsBlock& b, ObsType t) { b.LliWrite(0, t, 1); }},
        {"SNR", [](RawObsBlock& b, ObsType t) { b.SNRWrite(0, t, 1.0F); }},
        {"Code", [](RawObsBlock& b, ObsType t) { b.CodeWrite(0, t, 1.0); }},
        {"Phase", [](RawObsBlock& b, ObsType t) { b.PhaseWrite(0, t, 1.0); }},
        {"Doppler", [](RawObsBlock& b, ObsType t) { b.DopplerWrite(0, t, 1.0); }},
    };
    for (const Case& c : writes) {
        SCOPED_TRACE(c.name);
        // A fresh block per case matters: a mode left by the previous kind of write would make the
        // next one pass without recording anything itself.
        RawObsBlock fresh;
        fresh.NumSatWrite(1);
        c.write(fresh, Obs14);
        c.write(fresh, Obs12);
        EXPECT_EQ(fresh.ModeRead(0, Obs12), Obs14);
        EXPECT_EQ(fresh.ModeRead(0, ObsC1), ObsNone);
    }
}

TEST(RawObsBlock, WritesAddressEveryIndexWhateverTheCount) {
    RawObsBlock block;
    // The count is still 0 here. The value and its mode are stored anyway and show up once the
    // count reaches 4, which lets a decoder fill the slots first and publish the count last.
    block.CodeWrite(3, ObsC1, 2.0e7);
    EXPECT_EQ(block.CodeRead(3, ObsC1), 0.0);
    EXPECT_EQ(block.ModeRead(3, ObsC1), ObsNone);
    block.NumSatWrite(4);
    EXPECT_EQ(block.CodeRead(3, ObsC1), 2.0e7);
    EXPECT_EQ(block.ModeRead(3, ObsC1), ObsC1);
    block.NumSatWrite(3);
    EXPECT_EQ(block.CodeRead(3, ObsC1), 0.0);  // hidden, not cleared
    block.NumSatWrite(24);
    // Identifiers are kept in one byte, so 0x1FF (511) loses its ninth bit and reads back as 0xFF
    // (255). Index 23 is the last valid slot.
    block.IdWrite(23, 0x1FF);
    EXPECT_EQ(block.IdRead(23), 0xFF);
}

TEST(RawObsBlock, OutOfRangeWritesChangeNothing) {
    RawObsBlock block;
    // All 24 slots are filled so that a stray write to a neighbouring slot or band would alter a
    // visible value and show up when the two snapshots are compared.
    FillEpoch(block, 24);
    const std::vector<double> before = ReadOut(block);
    for (int i : {-1, 24, 1000}) {
        for (int t : {0, 5, 20, -1}) {
            if (i >= 0 && i < 24 && t == 0) {
                continue;
            }
            block.LliWrite(i, Type(t), 9);
            block.SNRWrite(i, Type(t), 9.0F);
            block.CodeWrite(i, Type(t), 9.0);
            block.PhaseWrite(i, Type(t), 9.0);
            block.DopplerWrite(i, Type(t), 9.0);
        }
        block.IdWrite(i, 9);
        block.EleWrite(i, 9.0);
        block.AziWrite(i, 9.0);
        block.SvFlagsWrite(i, 9);
        block.FreqIdWrite(i, 9);
    }
    // Here the satellite index is valid, so the type alone has to cause the rejection. A type
    // without a band has no column to write to, and CorrectedWrite reports that by returning
    // false.
    for (int t : {4, 5, 11, 20, -1, 255}) {
        block.LliWrite(0, Type(t), 9);
        block.CodeWrite(0, Type(t), 9.0);
        EXPECT_FALSE(block.CorrectedWrite(Type(t)));
        EXPECT_FALSE(block.IsCorrected(Type(t)));
    }
    EXPECT_EQ(ReadOut(block), before);
}

TEST(RawObsBlock, OutOfRangeReadsGiveNeutralValues) {
    RawObsBlock block;
    FillEpoch(block, 24);
    // Lowering the count from 24 to 3 leaves slots 3 to 23 filled but hidden. Index 3 and index 23
    // thus test the count check, while -1 and 24 test the bounds of the tables.
    block.NumSatWrite(3);
    struct Read {
        const char* name;
        double (*read)(RawObsBlock&, int, ObsType);
        double neutral;
    };
    // Lambdas without captures convert to plain function pointers, which lets reads with different
    // signatures and result types share one table. Results widen to double, exact for the integer
    // and float values used. Note that the neutral loss-of-lock value is 255 and not 0, so callers
    // can tell an absent slot from a stored zero.
    const Read reads[] = {
        {"FreqId", [](RawObsBlock& b, int i, ObsType) -> double { return b.FreqIdRead(i); }, 0},
        {"Id", [](RawObsBlock& b, int i, ObsType) -> double { return b.IdRead(i); }, 0},
        {"Ele", [](RawObsBlock& b, int i, ObsType) { return b.EleRead(i); }, 0},
        {"Azi", [](RawObsBlock& b, int i, ObsType) { return b.AziRead(i); }, 0},
        {"SvFlags", [](RawObsBlock& b, int i, ObsType) -> double { return b.SvFlags(i); }, 0},
        {"Mode", [](RawObsBlock& b, int i, ObsType t) -> double { return b.ModeRead(i, t); },
         ObsNone},
        {"Lli", [](RawObsBlock& b, int i, ObsType t) -> double { return b.LliRead(i, t); }, 255},
        {"SNR", [](RawObsBlock& b, int i, ObsType t) -> double { return b.SNRRead(i, t); }, 0},
        {"Code", [](RawObsBlock& b, int i, ObsType t) { return b.CodeRead(i, t); }, 0},
        {"Phase", [](RawObsBlock& b, int i, ObsType t) { return b.PhaseRead(i, t); }, 0},
        {"Doppler", [](RawObsBlock& b, int i, ObsType t) { return b.DopplerRead(i, t); }, 0},
        {"Freq1", [](RawObsBlock& b, int i, ObsType) -> double { return b.GetObsTypeOfFreq1(i); },
         ObsNone},
        {"Freq2", [](RawObsBlock& b, int i, ObsType) -> double { return b.GetObsTypeOfFreq2(i); },
         ObsNone},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.name);
        // Shows that slot 2 holds something other than the neutral value, without which the checks
        // after it would pass even if the read returned a constant.
        EXPECT_NE(r.read(block, 2, ObsC1), r.neutral);  // in range
        for (int i : {-1, 3, 23, 24}) {
            EXPECT_EQ(r.read(block, i, ObsC1), r.neutral) << i;
        }
    }
    // Only the reads that take an observation type are repeated with bandless types. The others
    // ignore that argument and would return the real data of slot 0.
    for (const Read& r : reads) {
        if (std::string(r.name) == "Mode" || std::string(r.name) == "Lli" ||
            std::string(r.name) == "SNR" || std::string(r.name) == "Code" ||
            std::string(r.name) == "Phase" || std::string(r.name) == "Doppler") {
            SCOPED_TRACE(r.name);
            for (int t : {5, 20, -1}) {
                EXPECT_EQ(r.read(block, 0, Type(t)), r.neutral) << t;
            }
        }
    }
    // The two Doppler reads by frequency ignore the count, not the table's end.
    EXPECT_EQ(block.DopplerReadOfFreq1(23), -1000.0 + 230.0);
    EXPECT_EQ(block.DopplerReadOfFreq1(24), 0.0);
    EXPECT_EQ(block.DopplerReadOfFreq1(-1), 0.0);
    // Slot 23 holds -1000 + 10 * 23 plus the band's offset. The offset is 2, that of L2, although
    // the fallback flag is set: L2C data past the count does not qualify, so the second frequency
    // resolves to L2, giving -768.
    EXPECT_EQ(block.DopplerReadOfFreq2(23), -1000.0 + 230.0 + 2);
    EXPECT_EQ(block.DopplerReadOfFreq2(24), 0.0);
}

TEST(RawObsBlock, CountsOutsideTheTables) {
    struct Case {
        int written;
        int satellites;
        int types;
    };
    // The two counts treat excess differently. A satellite count above 24 becomes 0, while a type
    // count above 5 is cut to 5, so 25 gives 0 satellites but 5 types. Negative values become 0
    // for both.
    const Case cases[] = {{25, 0, 5}, {24, 24, 5}, {-3, 0, 0}, {6, 6, 5}, {0, 0, 0}};
    const ObsType list[] = {ObsC1, ObsP1, ObsP2, Obs3, Obs12, Obs16, Obs17};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        RawObsBlock block;
        block.NumSatWrite(c.written);
        // The count passed may exceed the seven elements of the array. This relies on the block
        // copying no more than five entries, and any caller must supply at least that many when it
        // passes a larger count.
        block.AvailFreqTypesWrite(c.written, list);
        EXPECT_EQ(block.NumSat(), c.satellites);
        EXPECT_EQ(block.NumFreq(), c.types);
        for (int entry = 0; entry < 5; ++entry) {
            EXPECT_EQ(block.AvailFreqTypes()[entry], entry < c.types ? list[entry] : gn::kObsUnset);
        }
    }
    RawObsBlock block;
    block.AvailFreqTypesWrite(3, list);
    // Writes one entry, Obs12, over the first of three. The count drops to 1 but the list is not
    // wiped, so readers have to respect NumFreq().
    block.AvailFreqTypesWrite(1, list + 4);
    EXPECT_EQ(block.AvailFreqTypes()[0], Obs12);
    EXPECT_EQ(block.AvailFreqTypes()[1], ObsP1);  // later entries keep their contents
    // The compact setter follows the same rule as NumSatWrite: 30 is too many for the tables and
    // gives 0, not 24.
    block.numSatW(30);
    EXPECT_EQ(block.NumSat(), 0);
    block.numSatW(24);
    EXPECT_EQ(block.numSat(), 24);
}

TEST(RawObsBlock, L2CDataRule) {
    // The listed types and the written type are separate fields, because the rule needs both: an
    // L2C type must be listed, and the L2C band must hold a usable code or phase.
    struct Case {
        const char* name;
        std::vector<ObsType> list;
        ObsType writeType;  // ObsNone: nothing written
        double code;
        double phase;
        int satellite;
        bool expected;
    };
    // A value counts when it is neither zero nor NaN, and one of code and phase is enough: NaN
    // code with phase 1.0 qualifies, NaN code with phase 0.0 does not. Writing Obs14 while Obs12
    // is listed also qualifies, since both address the same band. The last case stores good data
    // in slot 2, but the count of 2 ends at slot 1.
    const Case cases[] = {
        {"no L2C type listed", {ObsC1, ObsP2}, Obs12, 5.0, 5.0, 0, false},
        {"listed, no data", {ObsC1, Obs13}, ObsNone, 0, 0, 0, false},
        {"code", {ObsC1, Obs13}, Obs13, 5.0, 0.0, 0, true},
        {"phase only", {ObsC1, Obs13}, Obs13, 0.0, 7.0, 0, true},
        {"same band other type", {Obs12}, Obs14, 5.0, 0.0, 0, true},
        {"NaN code, no phase", {Obs12}, Obs12, kNaN, 0.0, 0, false},
        {"NaN code, phase", {Obs12}, Obs12, kNaN, 1.0, 0, true},
        {"NaN both", {Obs12}, Obs12, kNaN, kNaN, 0, false},
        {"beyond the count", {ObsC1, Obs13}, Obs13, 5.0, 5.0, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawObsBlock block;
        block.AvailFreqTypesWrite(static_cast<int>(c.list.size()), c.list.data());
        if (c.writeType != ObsNone) {
            block.CodeWrite(c.satellite, c.writeType, c.code);
            block.PhaseWrite(c.satellite, c.writeType, c.phase);
        }
        block.NumSatWrite(2);
        EXPECT_EQ(block.L2CDataAvailable(c.satellite), c.expected);
        // Availability and use are separate questions. Data may be present, yet it is not used
        // until the fallback flag is set, after which the two answers agree.
        EXPECT_FALSE(block.IsL2CUsed(c.satellite));
        block.SetL2CsWithLegacyFallback(true);
        EXPECT_EQ(block.IsL2CUsed(c.satellite), c.expected);
    }
    // An L2C type past the count is not looked at.
    RawObsBlock block;
    const ObsType list[] = {ObsC1, ObsP2, Obs12};
    block.AvailFreqTypesWrite(3, list);
    block.CodeWrite(0, Obs12, 5.0);
    block.NumSatWrite(1);
    EXPECT_TRUE(block.L2CDataAvailable(0));
    // Shortening the list to two leaves Obs12 in the third entry and the code 5.0 in the band. The
    // answer still turns false, so neither leftover may be consulted.
    block.AvailFreqTypesWrite(2, list);
    EXPECT_FALSE(block.L2CDataAvailable(0));
}

// An epoch listing C1, P2 and an L2C type, with distinct values in the L2 and L2C bands.
class SecondFrequency : public ::testing::Test {
protected:
    // Runs before each test on a newly built fixture, so writes in one test do not reach the
    // other. No L2C value is stored although Obs13 is listed and the flag is on, which is the
    // state where the second frequency must fall back to L2.
    void SetUp() override {
        const ObsType list[] = {ObsC1, ObsP2, Obs13};
        block.AvailFreqTypesWrite(3, list);
        block.CodeWrite(0, ObsP2, 200.0);
        block.DopplerWrite(0, ObsP2, -2.0);
        block.NumSatWrite(1);
        block.SetL2CsWithLegacyFallback(true);
    }

    RawObsBlock block;
};

TEST_F(SecondFrequency, FallsBackToL2WithoutL2CData) {
    EXPECT_EQ(block.code2(0), 200.0);
    // The third compact group addresses L2 directly. It equals the second group here only because
    // that one has fallen back.
    EXPECT_EQ(block.code3(0), 200.0);
    EXPECT_EQ(block.GetObsTypeOfFreq2(0), ObsP2);
    EXPECT_EQ(block.DopplerReadOfFreq2(0), -2.0);
    // The target of code2W is decided by the data present at the time of the call. The first L2C
    // value therefore has to come through CodeWrite with an L2C type, since this call cannot
    // create it.
    block.code2W(0, 222.0);  // lands in L2 until L2C data exists
    EXPECT_EQ(block.CodeRead(0, ObsP2), 222.0);
    EXPECT_EQ(block.CodeRead(0, Obs13), 0.0);
}

TEST_F(SecondFrequency, UsesL2CWhenPresentAndFlagged) {
    block.CodeWrite(0, Obs13, 300.0);
    block.DopplerWrite(0, Obs13, -3.0);
    EXPECT_EQ(block.code2(0), 300.0);
    // With L2C in use the second and third groups part: code2 follows the L2C value 300.0, while
    // code3 stays on the L2 value 200.0.
    EXPECT_EQ(block.code3(0), 200.0);
    EXPECT_EQ(block.GetObsTypeOfFreq2(0), Obs13);
    EXPECT_EQ(block.DopplerReadOfFreq2(0), -3.0);
    // The code stored above already makes L2C available, so these three writes land in that band.
    // They are read back under Obs12, Obs15 and Obs14 to show that any type of the band reaches
    // the same value.
    block.phase2W(0, 1.5);
    block.snr2W(0, 33.0F);
    block.lli2W(0, 4);
    EXPECT_EQ(block.PhaseRead(0, Obs12), 1.5);
    EXPECT_EQ(block.SNRRead(0, Obs15), 33.0F);
    EXPECT_EQ(block.LliRead(0, Obs14), 4);
    EXPECT_EQ(block.PhaseRead(0, ObsP2), 0.0);
    // Clearing the flag reroutes the reads at once and leaves the L2C values in place. Code that
    // caches the chosen type must look it up again after such a change.
    block.SetL2CsWithLegacyFallback(false);
    EXPECT_EQ(block.code2(0), 200.0);
    EXPECT_EQ(block.GetObsTypeOfFreq2(0), ObsP2);
    EXPECT_FALSE(block.IsL2CUsed(0));
}

TEST(RawObsBlock, CompactWidths) {
    RawObsBlock block;
    // The typed setter accepts an int but the compact getter returns 16 bits, so 70000 reads as
    // 70000 - 65536 = 4464. The largest week that survives unchanged is 65535.
    block.WeekWrite(70000);
    EXPECT_EQ(block.week(), 4464);
    block.weekW(65535);
    EXPECT_EQ(block.Week(), 65535);
    block.flagsW(0x1234);
    EXPECT_EQ(block.flags(), 0x1234);
    block.LliWrite(0, ObsC1, 0x1FF);
    // Read while the satellite count is still 0: compact reads check the table bounds but not the
    // count, and the value is cut to its low eight bits.
    EXPECT_EQ(block.lli1(0), 0xFF);
    block.lli3W(0, 200);
    block.NumSatWrite(1);
    EXPECT_EQ(block.LliRead(0, ObsP2), 200);
    // The issue-of-data table is indexed by satellite identifier, not by slot. 64 is its last
    // valid index, so it needs 65 entries.
    block.iodeW(64, 0xAB);
    EXPECT_EQ(block.iode(64), 0xAB);
    block.recTimeW(12.5);
    EXPECT_EQ(block.Sec(), 12.5);
    block.refDelayW(0.5F);
    EXPECT_EQ(block.refDelay(), 0.5F);
    block.satIdW(5, 31);
    EXPECT_EQ(block.satId(5), 31);
}

TEST(RawObsBlock, CompactWritesRecordNoMode) {
    RawObsBlock block;
    block.NumSatWrite(3);
    // Compact writes store the value in the C1 band without noting which type supplied it. The
    // typed read still finds it, but the mode stays ObsNone, which decides later whether Clone
    // carries the value over.
    block.code1W(2, 5.0);
    block.snr1W(2, 44.0F);
    EXPECT_EQ(block.CodeRead(2, ObsC1), 5.0);
    EXPECT_EQ(block.code1(2), 5.0);
    EXPECT_EQ(block.snr1(2), 44.0F);
    EXPECT_EQ(block.ModeRead(2, ObsC1), ObsNone);
    block.dopplerW(2, 3.0F);
    block.DopplerWrite(2, ObsC1, 4.0);
    // The compact Doppler is not linked to the per-band Doppler table: it reads 0 after its own
    // setter and after a typed write alike. Use DopplerRead for real values.
    EXPECT_EQ(block.doppler(2), 0.0F);
    block.pointNoW("P17");
    EXPECT_STREQ(block.pointNo(), "");
}

TEST(RawObsBlock, CompactPositions) {
    RawObsBlock block;
    const double position[3] = {1.0, 2.0, 3.0};
    // The pointer overload stores three components and the indexed one replaces a single
    // component, so the slot ends as 1, 20, 3. The pointer returned by xecf(4) sees the later
    // change.
    block.xecfW(4, position);
    block.xecfW(4, 1, 20.0);
    EXPECT_EQ(block.xecf(4, 0), 1.0);
    EXPECT_EQ(block.xecf(4, 2), 3.0);
    EXPECT_EQ(block.xecf(4)[1], 20.0);
}

TEST(RawObsBlock, CompactOutOfRangeTouchesNothing) {
    RawObsBlock block;
    FillEpoch(block, 24);
    const std::vector<double> before = ReadOut(block);
    const double position[3] = {9.0, 9.0, 9.0};
    for (int i : {24, 25, 200, 255}) {
        // The compact index is an unsigned byte, so negative indices cannot occur and 24 to 255 is
        // the whole invalid range.
        const auto index = static_cast<unsigned char>(i);
        block.satIdW(index, 9);
        block.rawRangeW(index, 9.0);
        block.code1W(index, 9.0);
        block.code2W(index, 9.0);
        block.code3W(index, 9.0);
        block.phase1W(index, 9.0);
        block.phase2W(index, 9.0);
        block.phase3W(index, 9.0);
        block.lli1W(index, 9);
        block.lli2W(index, 9);
        block.lli3W(index, 9);
        block.snr1W(index, 9.0F);
        block.snr2W(index, 9.0F);
        block.snr3W(index, 9.0F);
        block.xecfW(index, 0, 9.0);
        block.xecfW(index, position);
        EXPECT_EQ(block.satId(index), 0);
        EXPECT_EQ(block.rawRange(index), 0.0);
        EXPECT_EQ(block.code1(index), 0.0);
        EXPECT_EQ(block.code2(index), 0.0);
        EXPECT_EQ(block.phase3(index), 0.0);
        // The compact loss-of-lock reads give 0 for a bad index, unlike LliRead, which gives 255.
        // The two interfaces cannot be swapped without checking this.
        EXPECT_EQ(block.lli2(index), 0);
        EXPECT_EQ(block.snr3(index), 0.0F);
        EXPECT_EQ(block.xecf(index, 1), 0.0);
        // For a bad index the pointer form still has to return three readable zeros and not null,
        // because callers index the result directly.
        EXPECT_EQ(block.xecf(index)[0], 0.0);
        EXPECT_EQ(block.xecf(index)[2], 0.0);
    }
    for (int k : {-1, 3, 100}) {
        block.xecfW(0, k, 9.0);
        EXPECT_EQ(block.xecf(0, k), 0.0);
    }
    // 65 is the first identifier outside the issue-of-data table. Such writes are dropped and such
    // reads give 0.
    for (int id : {65, 100, 255}) {
        block.iodeW(static_cast<unsigned char>(id), 9);
        EXPECT_EQ(block.iode(static_cast<unsigned char>(id)), 0);
    }
    EXPECT_EQ(ReadOut(block), before);
}

TEST(RawObsBlock, FullTime) {
    struct Case {
        double fullTime;
        int week;
        double seconds;
    };
    // Full time splits into a week of 604800 seconds, rounded down, and a remainder rounded to
    // five decimals. 0.015625 is 1562.5 steps of 0.00001 and goes up to 1563. One microsecond
    // before week 1500, the remainder 604799.999999 rounds to 604800.0 while the week stays 1499.
    // For -10.0 the week is -1 but the remainder keeps its sign, so it is not counted from the
    // start of that week.
    const Case cases[] = {
        {1500 * 604800.0 + 12.3456789, 1500, 12.34568},
        {0.015625, 0, 0.01563},                        // exactly half a step: goes up
        {1500 * 604800.0 - 0.000001, 1499, 604800.0},  // not renormalised
        {-10.0, -1, -10.0},
        {0.0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullTime);
        RawObsBlock block;
        block.RSecWrite(c.fullTime);
        EXPECT_EQ(block.Week(), c.week);
        // The tolerance absorbs binary representation error after the rounding. It is far smaller
        // than the 0.00001 step, so a missing or wrong rounding would still fail.
        EXPECT_NEAR(block.Sec(), c.seconds, 1e-9);
    }
    RawObsBlock block;
    block.RSecWrite(1500 * 604800.0 + 12.3456789);
    EXPECT_DOUBLE_EQ(block.RSec(), 1500 * 604800.0 + 12.34568);
    // RSec() yields 0 for week 400 and a combined time from week 401 on. The stored seconds are
    // untouched by the week change, so 401 * 604800 + 12.34568 = 242524812.34568 comes back.
    block.WeekWrite(400);
    EXPECT_EQ(block.RSec(), 0.0);
    block.WeekWrite(401);
    EXPECT_DOUBLE_EQ(block.RSec(), 401 * 604800.0 + 12.34568);
}

TEST(RawObsBlock, FullTimeOutsideTheWeekRange) {
    struct Case {
        double fullTime;
        int week;
    };
    // Converting a double that does not fit to int is undefined behaviour in C++, so the week must
    // be clamped before the cast. Too large gives the int maximum, too small the minimum, and NaN
    // gives 0.
    const Case cases[] = {
        {kNaN, 0},
        {std::numeric_limits<double>::infinity(), std::numeric_limits<int>::max()},
        {-std::numeric_limits<double>::infinity(), std::numeric_limits<int>::min()},
        {1e300, std::numeric_limits<int>::max()},
        {-1e300, std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullTime);
        RawObsBlock block;
        block.RSecWrite(c.fullTime);
        EXPECT_EQ(block.Week(), c.week);
    }
}

TEST(RawObsBlock, ClockErrorsWriteTheirArgument) {
    RawObsBlock block;
    // Pointers to members let one loop call the four queries, which share a signature.
    struct Query {
        const char* name;
        bool (RawObsBlock::*query)(double&) const;
    };
    const Query queries[] = {
        {"GpsC1", &RawObsBlock::ClockErrorGpsC1},
        {"GpsP1", &RawObsBlock::ClockErrorGpsP1},
        {"GlnC1", &RawObsBlock::ClockErrorGlnC1},
        {"GlnP1", &RawObsBlock::ClockErrorGlnP1},
    };
    for (const Query& q : queries) {
        SCOPED_TRACE(q.name);
        // Starts at a nonzero value so the check can tell a written 0.0 from an untouched
        // argument. The queries overwrite it even though they return false, so a caller cannot
        // keep a default there.
        double value = 5.0;
        EXPECT_FALSE((block.*q.query)(value));
        EXPECT_EQ(value, 0.0);
    }
}

TEST(RawObsBlock, CorrectedFlagsByBand) {
    RawObsBlock block;
    EXPECT_TRUE(block.CorrectedWrite(ObsP2));
    // The flag belongs to the band, so marking ObsP2 also marks Obs3. Obs5 has no band, and the
    // refused write is reported through the return value.
    EXPECT_TRUE(block.IsCorrected(Obs3));
    EXPECT_FALSE(block.IsCorrected(ObsC1));
    EXPECT_FALSE(block.CorrectedWrite(Obs5));
}

TEST(RawObsBlock, RemItemShiftsEveryTable) {
    RawObsBlock block;
    FillEpoch(block, 3);
    block.RemItem(0);
    // An ASSERT, because with a wrong count the loop below would only produce misleading follow-on
    // failures.
    ASSERT_EQ(block.NumSat(), 2);
    for (int i = 0; i < 2; ++i) {
        // After slot 0 is removed, slot i must hold what slot i + 1 held. For example, identifier
        // 10 + 1 = 11 is now in slot 0. The fill formulas mix in the slot number and, for the
        // per-band tables, the band: code under Obs12 for old slot 1 is 2.1e7 + 100 + 3.
        const int from = i + 1;
        SCOPED_TRACE(i);
        EXPECT_EQ(block.IdRead(i), 10 + from);
        EXPECT_EQ(block.EleRead(i), 10.0 + from);
        EXPECT_EQ(block.AziRead(i), 100.0 + from);
        EXPECT_EQ(block.SvFlags(i), from + 1);
        EXPECT_EQ(block.FreqIdRead(i), from - 7);
        EXPECT_EQ(block.rawRange(static_cast<unsigned char>(i)), 2.0e7 + from);
        EXPECT_EQ(block.xecf(static_cast<unsigned char>(i), 2), 3.0e6 + from);
        EXPECT_EQ(block.LliRead(i, Obs16), 4 + from);
        EXPECT_EQ(block.SNRRead(i, ObsP1), 41.0F);
        EXPECT_EQ(block.CodeRead(i, Obs12), 2.1e7 + 100.0 * from + 3);
        EXPECT_EQ(block.PhaseRead(i, ObsP2), 1.1e8 + 100.0 * from + 2);
        EXPECT_EQ(block.DopplerRead(i, ObsC1), -1000.0 + 10.0 * from);
        EXPECT_EQ(block.ModeRead(i, Obs17), Obs16);
    }
    // The issue of data is indexed by identifier and stays.
    EXPECT_EQ(block.iode(10), 100);
    // The entry that fell out keeps its values.
    block.NumSatWrite(3);
    EXPECT_EQ(block.IdRead(2), 12);
}

TEST(RawObsBlock, RemovalCases) {
    struct Case {
        const char* name;
        std::vector<int> ids;
        int remove;  // an id for Rem, or an index for RemItem
        bool byIndex;
        std::vector<int> expected;
    };
    // Stored identifiers are bytes, but Rem compares them with the full int it is given. Without
    // that, 256 would match 0 and -1 would match 255. An unknown identifier or an index outside
    // the count changes nothing, and of two equal identifiers the first one goes.
    const Case cases[] = {
        {"middle id", {5, 9, 12}, 9, false, {5, 12}},
        {"absent id", {5, 9, 12}, 7, false, {5, 9, 12}},
        {"id 256 never matches 0", {0, 9}, 256, false, {0, 9}},
        {"negative id", {255, 9}, -1, false, {255, 9}},
        {"duplicate: first only", {9, 4, 9}, 9, false, {4, 9}},
        {"last index", {5, 9, 12}, 2, true, {5, 9}},
        {"index 0", {5, 9, 12}, 0, true, {9, 12}},
        {"index past the count", {5, 9, 12}, 3, true, {5, 9, 12}},
        {"negative index", {5, 9, 12}, -1, true, {5, 9, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawObsBlock block;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            // Fills the slots before the count is set, which works because IdWrite does not look
            // at the count.
            block.IdWrite(static_cast<int>(i), c.ids[i]);
        }
        block.NumSatWrite(static_cast<int>(c.ids.size()));
        if (c.byIndex) {
            block.RemItem(c.remove);
        } else {
            block.Rem(c.remove);
        }
        std::vector<int> ids(static_cast<std::size_t>(block.NumSat()));
        for (std::size_t i = 0; i < ids.size(); ++i) {
            ids[i] = block.IdRead(static_cast<int>(i));
        }
        EXPECT_EQ(ids, c.expected);
    }
}

TEST(RawObsBlock, CleanRawObsBlockCases) {
    struct Case {
        const char* name;
        std::vector<ObsType> list;
        bool requireL2;
        bool emptied;
    };
    // An epoch is kept when C1 or P1 is among the first three list entries and, if L2 is required,
    // ObsP2 is too. The match is on the exact type: Obs3 shares the L2 band but does not satisfy
    // it. A wanted type in the fourth entry comes too late, as the second and last cases show.
    const Case cases[] = {
        {"C1 and P2 with L2 required", {ObsC1, Obs12, ObsP2}, true, false},
        {"P2 only in the fourth entry", {Obs12, ObsC1, ObsP1, ObsP2}, true, true},
        {"P1 without L2 required", {ObsP1}, false, false},
        {"P1 with L2 required", {ObsP1}, true, true},
        {"no list", {}, false, true},
        {"L2C does not count as P2", {ObsC1, Obs12, Obs3}, true, true},
        {"C1 in the fourth entry", {ObsP2, Obs3, Obs12, ObsC1}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawObsBlock block;
        FillEpoch(block, 4);
        block.IdWrite(2, 10);  // a duplicate id: both go
        // Replaces the list that FillEpoch wrote. Entries beyond the new count keep their old
        // types, so the case with just P1 also checks that the cleaning respects the count.
        block.AvailFreqTypesWrite(static_cast<int>(c.list.size()), c.list.data());
        RawObsBlock::CleanRawObsBlock(block, c.requireL2);
        EXPECT_EQ(block.NumSat(), c.emptied ? 0 : 4);
    }
}

// Records the order in which Clone(RawObsBlock*) reaches the destination's operations.
class RecordingBlock : public RawObsBlock {
public:
    // RefCount is a virtual base, so the most derived class must initialise it. The initialiser in
    // RawObsBlock is skipped when this class is built.
    RecordingBlock() : RefCount("RecordingBlock") {}

    std::vector<std::string> calls;

    // The base call is an argument of Log, so it runs before the name is recorded. The void
    // overrides use the comma operator and record the name first. Each override still forwards to
    // the base, so the destination ends up with real data as well as a log.
    int SetStationID(int id) override { return Log("SetStationID", RawObsBlock::SetStationID(id)); }
    void SecWrite(double v) override { Log("SecWrite"), RawObsBlock::SecWrite(v); }
    void WeekWrite(int v) override { Log("WeekWrite"), RawObsBlock::WeekWrite(v); }
    void AvailFreqTypesWrite(int n, const ObsType* l) override {
        Log("AvailFreqTypesWrite"), RawObsBlock::AvailFreqTypesWrite(n, l);
    }
    void ClockOffsetWrite(double v) override {
        Log("ClockOffsetWrite"), RawObsBlock::ClockOffsetWrite(v);
    }
    void GpsToGloOffsetWrite(double v) override {
        Log("GpsToGloOffsetWrite"), RawObsBlock::GpsToGloOffsetWrite(v);
    }
    void RaimInfoWrite(int v) override { Log("RaimInfoWrite"), RawObsBlock::RaimInfoWrite(v); }
    void EpoHeaderFlagsWrite(unsigned char v) override {
        Log("EpoHeaderFlagsWrite"), RawObsBlock::EpoHeaderFlagsWrite(v);
    }
    void flagsW(unsigned short v) override { Log("flagsW"), RawObsBlock::flagsW(v); }
    void refDelayW(float v) override { Log("refDelayW"), RawObsBlock::refDelayW(v); }
    bool CorrectedWrite(ObsType t) override {
        return Log("CorrectedWrite", RawObsBlock::CorrectedWrite(t));
    }
    void IdWrite(int i, int v) override { Log("IdWrite"), RawObsBlock::IdWrite(i, v); }
    void EleWrite(int i, double v) override { Log("EleWrite"), RawObsBlock::EleWrite(i, v); }
    void AziWrite(int i, double v) override { Log("AziWrite"), RawObsBlock::AziWrite(i, v); }
    void SvFlagsWrite(int i, unsigned char v) override {
        Log("SvFlagsWrite"), RawObsBlock::SvFlagsWrite(i, v);
    }
    void FreqIdWrite(int i, int v) override { Log("FreqIdWrite"), RawObsBlock::FreqIdWrite(i, v); }
    void LliWrite(int i, ObsType t, int v) override {
        Log("LliWrite"), RawObsBlock::LliWrite(i, t, v);
    }
    void SNRWrite(int i, ObsType t, float v) override {
        Log("SNRWrite"), RawObsBlock::SNRWrite(i, t, v);
    }
    void CodeWrite(int i, ObsType t, double v) override {
        Log("CodeWrite"), RawObsBlock::CodeWrite(i, t, v);
    }
    void PhaseWrite(int i, ObsType t, double v) override {
        Log("PhaseWrite"), RawObsBlock::PhaseWrite(i, t, v);
    }
    void DopplerWrite(int i, ObsType t, double v) override {
        Log("DopplerWrite"), RawObsBlock::DopplerWrite(i, t, v);
    }
    void xecfW(unsigned char i, int k, double v) override {
        Log("xecfW"), RawObsBlock::xecfW(i, k, v);
    }
    void rawRangeW(unsigned char i, double v) override {
        Log("rawRangeW"), RawObsBlock::rawRangeW(i, v);
    }
    void iodeW(unsigned char id, unsigned char v) override {
        Log("iodeW"), RawObsBlock::iodeW(id, v);
    }
    int SetStatus(int v) override { return Log("SetStatus", RawObsBlock::SetStatus(v)); }
    void NumSatWrite(int v) override { Log("NumSatWrite"), RawObsBlock::NumSatWrite(v); }
    void SetL2CsWithLegacyFallback(bool v) override {
        Log("SetL2CsWithLegacyFallback"), RawObsBlock::SetL2CsWithLegacyFallback(v);
    }

private:
    // Hands the given result back, so overrides with a return value can log and return in one
    // expression. For bool results the value passes through int unchanged in meaning.
    int Log(const char* name, int result = 0) {
        calls.emplace_back(name);
        return result;
    }
};

TEST(RawObsBlock, CloneIntoGoesThroughTheDestinationsOperationsInOrder) {
    RawObsBlock source;
    const ObsType list[] = {ObsC1, ObsP2};
    source.AvailFreqTypesWrite(2, list);
    source.CodeWrite(0, ObsC1, 1.0);
    source.IdWrite(0, 3);
    source.CorrectedWrite(ObsC1);
    // Obs16 is not in the list above, yet its correction flag must reach the destination: these
    // flags are carried per band and not per listed type.
    source.CorrectedWrite(Obs16);
    source.NumSatWrite(1);
    RecordingBlock destination;
    EXPECT_EQ(source.Clone(&destination), &destination);
    const std::vector<std::string>& calls = destination.calls;
    // Position of the first call with this name, or the log's length if there is none.
    auto first = [&calls](const std::string& name) {
        return std::find(calls.begin(), calls.end(), name) - calls.begin();
    };
    // Position of the last call, found by searching backwards. The distance to rend() counts one
    // too many for a forward index, hence the - 1. A missing name gives -1.
    auto last = [&calls](const std::string& name) {
        return calls.rend() - std::find(calls.rbegin(), calls.rend(), name) - 1;
    };
    // Every value goes through the destination's own operation.
    const std::vector<std::string> header = {"SetStationID",
                                             "SecWrite",
                                             "WeekWrite",
                                             "ClockOffsetWrite",
                                             "GpsToGloOffsetWrite",
                                             "RaimInfoWrite",
                                             "EpoHeaderFlagsWrite",
                                             "flagsW",
                                             "refDelayW"};
    const std::vector<std::string> perSatellite = {
        "IdWrite",  "EleWrite",  "AziWrite",  "SvFlagsWrite", "FreqIdWrite",
        "LliWrite", "SNRWrite",  "CodeWrite", "PhaseWrite",   "DopplerWrite",
        "xecfW",    "rawRangeW", "iodeW"};
    const std::vector<std::string> closing = {"SetStatus", "NumSatWrite",
                                              "SetL2CsWithLegacyFallback"};
    // This presence check has to accompany the order checks. A missing call would give -1 from
    // last or the log's length from first, and several of the comparisons below would then pass
    // without proving anything.
    for (const auto* names : {&header, &perSatellite, &closing}) {
        for (const std::string& name : *names) {
            EXPECT_NE(std::find(calls.begin(), calls.end(), name), calls.end()) << name;
        }
    }
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CorrectedWrite"), 2);
    // The source holds code for C1 alone, yet the listed P2 gets its call too, so the number of
    // calls follows the list and not the data.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CodeWrite"), 2);  // one per listed type
    // The orderings the contract needs: the availability list before anything written under a
    // type, every satellite's values before status, count and fallback flag.
    for (const char* name :
         {"CorrectedWrite", "LliWrite", "SNRWrite", "CodeWrite", "PhaseWrite", "DopplerWrite"}) {
        EXPECT_LT(first("AvailFreqTypesWrite"), first(name)) << name;
    }
    for (const std::string& name : perSatellite) {
        for (const std::string& after : closing) {
            EXPECT_LT(last(name), first(after)) << name << " before " << after;
        }
    }
    // Obs19 was not marked itself, but shares its band with Obs16, which was.
    EXPECT_TRUE(destination.IsCorrected(Obs19));
    EXPECT_FALSE(destination.IsCorrected(ObsP1));
}

TEST(RawObsBlock, CloneCarriesPerBandValuesUnderTheirModes) {
    gn::test::TestHost host;
    RawObsBlock source;
    FillEpoch(source, 3);
    source.PhaseWrite(1, Obs3, 5.0);  // same band as ObsP2, recorded as ObsP2
    source.SetStatus(0x77);
    // Clone() hands back a base pointer, so the cast is needed to reach the typed reads. The
    // caller owns the copy and has to Release() it.
    auto* copy = dynamic_cast<RawObsBlock*>(source.Clone());
    EXPECT_EQ(host.Live("RawObsBlock"), 2);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        for (ObsType t : {ObsC1, ObsP1, ObsP2, Obs12, Obs16}) {
            EXPECT_EQ(copy->CodeRead(i, t), source.CodeRead(i, t));
            EXPECT_EQ(copy->PhaseRead(i, t), source.PhaseRead(i, t));
            EXPECT_EQ(copy->DopplerRead(i, t), source.DopplerRead(i, t));
            EXPECT_EQ(copy->SNRRead(i, t), source.SNRRead(i, t));
            EXPECT_EQ(copy->LliRead(i, t), source.LliRead(i, t));
            // FillEpoch wrote these bands under the five types listed in the loop, so the copy
            // must record the same types. A clone that wrote under another type of the band would
            // keep the values but lose this.
            EXPECT_EQ(copy->ModeRead(i, t), t);
        }
        EXPECT_EQ(copy->IdRead(i), source.IdRead(i));
        EXPECT_EQ(copy->iode(static_cast<unsigned char>(10 + i)), 100 + i);
    }
    // The phase was written as Obs3 over a band already recorded as ObsP2. It travels under ObsP2
    // and is still readable as Obs3, because the two share storage.
    EXPECT_EQ(copy->PhaseRead(1, Obs3), 5.0);
    EXPECT_EQ(copy->GetStatus(), 0x77);
    EXPECT_EQ(copy->GetStationID(), 77);
    EXPECT_EQ(copy->flags(), 0xBEEF);
    EXPECT_TRUE(copy->IsCorrected(ObsP1));
    EXPECT_TRUE(copy->UseL2CWithLegacyFallback());
    copy->Release();
    EXPECT_EQ(host.Live("RawObsBlock"), 1);
}

TEST(RawObsBlock, CloneLeavesOutWhatHasNoRecordedMode) {
    RawObsBlock source;
    const ObsType list[] = {ObsC1, ObsP2};
    source.AvailFreqTypesWrite(2, list);
    source.code1W(0, 1.0);  // compact: no mode
    source.code3W(0, 2.0);
    source.CodeWrite(0, Obs16, 3.0);  // band not listed
    source.IdWrite(1, 4);             // beyond the count
    source.iodeW(4, 9);               // identifier not in the list
    source.NumSatWrite(1);
    auto* copy = dynamic_cast<RawObsBlock*>(source.Clone());
    // Raises the copy's count to open slot 1. Otherwise the identifier check below would read 0
    // merely because the slot is hidden.
    copy->NumSatWrite(2);
    EXPECT_EQ(copy->CodeRead(0, ObsC1), 0.0);
    EXPECT_EQ(copy->CodeRead(0, ObsP2), 0.0);
    EXPECT_EQ(copy->CodeRead(0, Obs16), 0.0);
    EXPECT_EQ(copy->IdRead(1), 0);
    EXPECT_EQ(copy->iode(4), 0);
    copy->Release();
}

TEST(RawObsBlock, AssignmentCopiesEverything) {
    gn::test::TestHost host;
    RawObsBlock source;
    FillEpoch(source, 24);
    // Slot 5 lies past the count of 3 set next, and Clone copies the slots inside the count.
    source.code1W(5, 9.5);  // not reachable by Clone
    source.NumSatWrite(3);
    RawObsBlock target;
    // Drops the calls made while constructing the two blocks, so the check after the assignment
    // sees that statement alone. Assignment creates no new object and must not report one.
    host.Clear();
    target = source;
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_EQ(ReadOut(target), ReadOut(source));
    // Opens the hidden slots of the target. Slot 23 shows 10 + 23 = 33, which a copy limited to
    // the count would have left at 0.
    target.NumSatWrite(24);
    EXPECT_EQ(target.IdRead(23), 33);  // stale entries come along
    EXPECT_EQ(target.CodeRead(5, ObsC1), 9.5);
    EXPECT_EQ(target.ModeRead(20, Obs16), Obs16);
}

// Another implementation of the read interface, as a host might write one.
class ForeignEpoch : public ARawObsBlock {
public:
    ForeignEpoch() : RefCount("ForeignEpoch") {}

    NotifyData* Clone() override { return nullptr; }
    int Delete() override { return 1; }
    int Serialize(SOArchive&) override { return 0; }
    int BinarySize() override { return 0; }
    void Release() override {}
    int SetStatus(int) override { return 0; }
    int GetStatus() override { return 0x4321; }
    int GetStationID() override { return 12; }
    int SetStationID(int id) override { return id; }
    double Sec() override { return 4000.25; }
    double RSec() override { return 0.0; }

    void Rem(int) override {}
    double ClockOffset() override { return 3.5; }
    int Week() override { return 2201; }
    int NumSat() override { return 7; }
    int NumFreq() override { return 3; }
    double GpsToGloOffset() override { return 1.0; }
    int RaimInfo() override { return 5; }
    unsigned char EpoHeaderFlags() override { return 6; }
    ObsType* AvailFreqTypes() override { return list_; }
    bool UseL2CWithLegacyFallback() override { return true; }
    bool IsCorrected(ObsType) override { return true; }
    bool IsL2CUsed(int) override { return true; }
    bool L2CDataAvailable(int) const override { return true; }
    ObsType GetObsTypeOfFreq1(int) override { return ObsC1; }
    ObsType GetObsTypeOfFreq2(int) override { return ObsP2; }
    int GetArrayIndexOfObsType(ObsType) override { return 0; }
    int FreqIdRead(int) override { return 1; }
    int IdRead(int) override { return 8; }
    double EleRead(int) override { return 1.0; }
    double AziRead(int) override { return 1.0; }
    unsigned char SvFlags(int) override { return 1; }
    ObsType ModeRead(int, ObsType) override { return ObsC1; }
    int LliRead(int, ObsType) override { return 1; }
    float SNRRead(int, ObsType) override { return 1.0F; }
    double CodeRead(int, ObsType) const override { return 1.0; }
    double PhaseRead(int, ObsType) const override { return 1.0; }
    double DopplerRead(int, ObsType) override { return 1.0; }
    double DopplerReadOfFreq1(int) override { return 1.0; }
    double DopplerReadOfFreq2(int) override { return 1.0; }
    // The comma expression fills the argument and then returns true, the opposite of what
    // RawObsBlock answers to the same query.
    bool ClockErrorGpsC1(double& v) const override { return (v = 1.0), true; }
    bool ClockErrorGpsP1(double& v) const override { return (v = 1.0), true; }
    bool ClockErrorGlnC1(double& v) const override { return (v = 1.0), true; }
    bool ClockErrorGlnP1(double& v) const override { return (v = 1.0), true; }

    unsigned short week() const override { return 2201; }
    void weekW(unsigned short) override {}
    double recTime() const override { return 4000.25; }
    void recTimeW(double) override {}
    unsigned char numSat() const override { return 7; }
    void numSatW(unsigned char) override {}
    unsigned char satId(unsigned char) const override { return 8; }
    void satIdW(unsigned char, unsigned char) override {}
    double rawRange(unsigned char) const override { return 1.0; }
    void rawRangeW(unsigned char, double) override {}
    double code1(unsigned char) const override { return 1.0; }
    void code1W(unsigned char, double) override {}
    double code2(unsigned char) const override { return 1.0; }
    void code2W(unsigned char, double) override {}
    double code3(unsigned char) const override { return 1.0; }
    void code3W(unsigned char, double) override {}
    double phase1(unsigned char) const override { return 1.0; }
    void phase1W(unsigned char, double) override {}
    double phase2(unsigned char) const override { return 1.0; }
    void phase2W(unsigned char, double) override {}
    double phase3(unsigned char) const override { return 1.0; }
    void phase3W(unsigned char, double) override {}
    unsigned char lli1(unsigned char) const override { return 1; }
    void lli1W(unsigned char, unsigned char) override {}
    unsigned char lli2(unsigned char) const override { return 1; }
    void lli2W(unsigned char, unsigned char) override {}
    unsigned char lli3(unsigned char) const override { return 1; }
    void lli3W(unsigned char, unsigned char) override {}
    float snr1(unsigned char) const override { return 1.0F; }
    void snr1W(unsigned char, float) override {}
    float snr2(unsigned char) const override { return 1.0F; }
    void snr2W(unsigned char, float) override {}
    float snr3(unsigned char) const override { return 1.0F; }
    void snr3W(unsigned char, float) override {}
    double xecf(unsigned char, int) const override { return 1.0; }
    const double* xecf(unsigned char) const override { return position_; }
    void xecfW(unsigned char, int, double) override {}
    void xecfW(unsigned char, const double*) override {}
    float doppler(unsigned char) const override { return 0.0F; }
    void dopplerW(unsigned char, float) override {}
    const char* pointNo() const override { return ""; }
    void pointNoW(const char*) override {}
    unsigned short flags() const override { return 0xCAFE; }
    void flagsW(unsigned short) override {}
    unsigned char iode(unsigned char) const override { return 1; }
    void iodeW(unsigned char, unsigned char) override {}
    float refDelay() const override { return 0.75F; }
    void refDelayW(float) override {}

private:
    ObsType list_[5] = {ObsC1, ObsP1, ObsP2, Obs12, Obs16};
    double position_[3] = {1.0, 1.0, 1.0};
};

TEST(RawObsBlock, ConstructionFromAnotherImplementation) {
    ForeignEpoch source;
    RawObsBlock block(&source);
    EXPECT_EQ(block.GetStationID(), 12);
    // The type count is taken over but the types are not: the source offers a full list, and the
    // five entries stay unset. A reader must therefore cope with listed entries that name no band.
    EXPECT_EQ(block.NumFreq(), 3);
    for (int entry = 0; entry < 5; ++entry) {
        EXPECT_EQ(block.AvailFreqTypes()[entry], gn::kObsUnset);
    }
    EXPECT_EQ(block.Sec(), 4000.25);
    EXPECT_EQ(block.Week(), 2201);
    EXPECT_EQ(block.ClockOffset(), 3.5);
    EXPECT_EQ(block.flags(), 0xCAFE);
    EXPECT_EQ(block.refDelay(), 0.75F);
    // From here on the source's values must not appear: it reports status 0x4321, seven satellites
    // and RAIM value 5, but the block keeps the values of a new one. No satellite data is copied,
    // which fits the count of 0.
    EXPECT_EQ(block.GetStatus(), 0x1106);
    EXPECT_EQ(block.NumSat(), 0);
    EXPECT_EQ(block.RaimInfo(), 0);
    EXPECT_EQ(block.EpoHeaderFlags(), 0);
    EXPECT_EQ(block.GpsToGloOffset(), 0.0);
    EXPECT_FALSE(block.UseL2CWithLegacyFallback());
    EXPECT_FALSE(block.L2CDataAvailable(0));  // the -1 entries name no L2C type
}

TEST(RawObsBlock, ConstructionFromNoSourceIsTheEmptyEpoch) {
    RawObsBlock empty;
    // The cast gives the null pointer the interface type, so the call goes to the constructor that
    // takes a source.
    RawObsBlock block(static_cast<ARawObsBlock*>(nullptr));
    EXPECT_EQ(ReadOut(block), ReadOut(empty));
}

TEST(RawObsBlock, ConstructionFromARawObsBlockCopiesLikeClone) {
    gn::test::TestHost host;
    RawObsBlock source;
    FillEpoch(source, 5);
    RawObsBlock block(&source);
    auto* cloned = dynamic_cast<RawObsBlock*>(source.Clone());
    // Given another RawObsBlock, the same constructor copies satellites and observations as well,
    // unlike the header-only result for a foreign source. Comparing full read-outs with a clone
    // covers the visible state in one step.
    EXPECT_EQ(ReadOut(block), ReadOut(*cloned));
    EXPECT_EQ(block.CodeRead(4, Obs12), source.CodeRead(4, Obs12));
    cloned->Release();
    // After the clone is released, the source and the constructed block remain, so neither copy
    // holds an extra reference.
    EXPECT_EQ(host.Live("RawObsBlock"), 2);
}

}  // namespace
