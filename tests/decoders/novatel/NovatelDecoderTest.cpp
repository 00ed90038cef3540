// The NovAtel decoder on hand-built frames, each field written by the log's own definition
// (units, bit positions, the CRC-32): RANGEB, which no log here carries, RANGECMPB with its
// phase roll-over, the tracking status's bits, GLOEPHEMERISB, BESTPOS, BESTXYZ and SATVIS,
// and damaged input (garbage, flipped bits, cut frames, counts beyond the body, unknown time).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "GnDecoder/decoders/novatel/NovatelDecoder.h"
#include "GnDecoder/gnss/Calendar.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/gnss/Satellites.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "GnDecoder/status/PositionBlock.h"
#include "GnDecoder/status/SatEpochBlock.h"
#include "decoders/novatel/NovatelFrames.h"
#include "support/DecoderChunks.h"
#include "support/TestHost.h"

namespace gn::test {
namespace {

using novatel::NovatelDecoder;

// Every block the decoder hands on, kept until the end of the test.
class NovatelDecoderTest : public testing::Test {
protected:
    void Decode(const Bytes& stream, DecoderOptions options = {}) {
        NovatelDecoder decoder([this](NotifyData* block) { blocks_.emplace_back(block, &Release); },
                               options);
        decoder.Feed(stream);
        decoder.Finish();
        counts_ = decoder.CommonCounts();
        stats_ = decoder.Stats();
    }
    template <typename T>
    std::vector<T*> Of() {
        std::vector<T*> found;
        for (const auto& block : blocks_) {
            if (auto* typed = dynamic_cast<T*>(block.get())) {
                found.push_back(typed);
            }
        }
        return found;
    }
    static void Release(NotifyData* block) { block->Delete(); }

    TestHost host_{false};
    std::vector<std::unique_ptr<NotifyData, void (*)(NotifyData*)>> blocks_;
    DecoderCounts counts_;
    novatel::NovatelStats stats_;
};

int IndexOf(RawObsBlock& epoch, int id) {
    for (int i = 0; i < epoch.NumSat(); ++i) {
        if (epoch.IdRead(i) == id) {
            return i;
        }
    }
    return -1;
}

TEST_F(NovatelDecoderTest, RangeRowsGiveTheEpochByTheLogsFieldDefinitions) {
    Row l1;
    Row l2 = l1;
    l2.tracking.signal = 9;  // L2 P(Y), semi-codeless: RINEX 2W
    l2.psr = 20214146.586;
    l2.adr = -82773555.664;
    l2.cno = 44.0F;
    Row glonass;
    glonass.prn = 51;     // slot 14
    glonass.glofreq = 0;  // channel -7
    glonass.psr = 19272005.938;
    glonass.adr = -102730636.953;
    glonass.tracking.system = 1;
    Row galileo;
    galileo.prn = 11;
    galileo.tracking.system = 3;
    Row l1c = l1;
    l1c.tracking.signal = 16;  // L1C: not in the signal table
    Time time;
    time.ms = kMs + 992;  // 0.992 s stays 0.992
    Bytes stream;
    AppendFrame(stream, 43, RangeBody({l1, l2, glonass, galileo, l1c}), time);
    time.ms += 1000;
    AppendFrame(stream, 43, RangeBody({galileo}), time);  // nothing of GPS or GLONASS
    Decode(stream);

    const auto epochs = Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 1U);
    RawObsBlock& epoch = *epochs[0];
    EXPECT_EQ(epoch.Week(), kWeek);
    EXPECT_EQ(epoch.Sec(), 515220.992);
    ASSERT_EQ(epoch.NumSat(), 2);
    const int g = IndexOf(epoch, 3);
    ASSERT_GE(g, 0);
    EXPECT_DOUBLE_EQ(epoch.CodeRead(g, ObsC1), 20214147.664);
    EXPECT_DOUBLE_EQ(epoch.PhaseRead(g, ObsC1), 106226073.008);
    EXPECT_NEAR(epoch.DopplerRead(g, ObsC1), -1140.57, 1e-4);
    EXPECT_EQ(epoch.SNRRead(g, ObsC1), 51.0F);
    EXPECT_DOUBLE_EQ(epoch.CodeRead(g, ObsP2), 20214146.586);
    EXPECT_DOUBLE_EQ(epoch.PhaseRead(g, ObsP2), 82773555.664);
    EXPECT_EQ(epoch.LliRead(g, ObsC1), 0);
    const int r = IndexOf(epoch, SatelliteId(System::kGlonass, 14));
    ASSERT_GE(r, 0);
    EXPECT_EQ(epoch.FreqIdRead(r), FrequencyIdOfChannel(-7));
    EXPECT_DOUBLE_EQ(epoch.PhaseRead(r, ObsC1), 102730636.953);
    EXPECT_EQ(counts_.skipped.at("other system"), 2U);
    EXPECT_EQ(counts_.skipped.at("signal without a type"), 1U);
    EXPECT_EQ(counts_.skipped.at("epoch without GPS or GLONASS"), 1U);
    EXPECT_EQ(counts_.decoded.at("RawObsBlock"), 1U);
    EXPECT_TRUE(counts_.damaged.empty());
}

TEST_F(NovatelDecoderTest, CompressedRowsRebuildThePhaseRollOverFromThePseudorange) {
    // Phases on both sides of roll-overs of the 32-bit ADR (8388608 cycles), positive and
    // negative, each at a pseudorange that agrees with it to within a few hundred metres.
    const double phases[] = {106226073.0, 8388608.0 * 12 + 0.5, 8388608.0 * 13 - 0.25, 4194303.5,
                             -2000.0 + 8388608.0 * 3};
    for (const double phase : phases) {
        SCOPED_TRACE(phase);
        blocks_.clear();
        Row row;
        row.adr = -phase;
        row.psr = phase * kL1 + 123.4;
        Bytes stream;
        AppendFrame(stream, 140, RangeCmpBody({row}));
        Decode(stream);
        const auto epochs = Of<RawObsBlock>();
        ASSERT_EQ(epochs.size(), 1U);
        EXPECT_NEAR(epochs[0]->PhaseRead(0, ObsC1), phase, 1.0 / 512);
        EXPECT_NEAR(epochs[0]->CodeRead(0, ObsC1), row.psr, 1.0 / 256);
        EXPECT_NEAR(epochs[0]->DopplerRead(0, ObsC1), row.doppler, 1.0 / 512);
        EXPECT_EQ(epochs[0]->SNRRead(0, ObsC1), 51.0F);
    }
}

TEST_F(NovatelDecoderTest, LossOfLockFollowsTheTrackingStatusAndTheLockTime) {
    struct Case {
        const char* what;
        Row second;  // the row one second after a row of lock time 100 s, half cycle clear
        bool compressed;
        int lli;
    };
    Row steady;
    steady.lock = 101.0F;
    Row parityUnknown = steady;
    parityUnknown.tracking.parityKnown = false;
    Row halfCycle = steady;
    halfCycle.tracking.halfCycleAdded = true;
    Row fell = steady;
    fell.lock = 0.5F;
    Row stalled = steady;
    stalled.lock = 100.0F;
    const Case cases[] = {
        {"lock time grew with the time", steady, false, 0},
        {"parity unknown: half cycle unresolved", parityUnknown, false, 2},
        {"half-cycle-added state changed", halfCycle, false, 1},
        {"lock time fell", fell, false, 1},
        {"lock time did not grow", stalled, false, 1},
        {"compressed lock time grew", steady, true, 0},
        {"compressed lock time fell", fell, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        blocks_.clear();
        Row first;
        first.lock = 100.0F;
        Bytes stream;
        Time later;
        later.ms = kMs + 1000;
        if (c.compressed) {
            AppendFrame(stream, 140, RangeCmpBody({first}));
            AppendFrame(stream, 140, RangeCmpBody({c.second}), later);
        } else {
            AppendFrame(stream, 43, RangeBody({first}));
            AppendFrame(stream, 43, RangeBody({c.second}), later);
        }
        Decode(stream);
        const auto epochs = Of<RawObsBlock>();
        ASSERT_EQ(epochs.size(), 2U);
        EXPECT_EQ(epochs[0]->LliRead(0, ObsC1), 0);
        EXPECT_EQ(epochs[1]->LliRead(0, ObsC1), c.lli);
    }

    // A saturated lock time tells nothing: no slip while it stays saturated.
    blocks_.clear();
    Row top;
    top.lock = 70000.0F;
    Bytes stream;
    AppendFrame(stream, 140, RangeCmpBody({top}));
    Time later;
    later.ms = kMs + 1000;
    AppendFrame(stream, 140, RangeCmpBody({top}), later);
    Decode(stream);
    const auto epochs = Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 2U);
    EXPECT_EQ(epochs[1]->LliRead(0, ObsC1), 0);
}

TEST_F(NovatelDecoderTest, AGlonassPhaseWaitsForAKnownChannel) {
    Row glonass;
    glonass.prn = 51;
    glonass.glofreq = 40;  // no channel
    glonass.tracking.system = 1;
    Bytes stream;
    AppendFrame(stream, 140, RangeCmpBody({glonass}));
    Decode(stream);
    const auto epochs = Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 1U);
    EXPECT_NE(epochs[0]->CodeRead(0, ObsC1), 0.0);
    EXPECT_EQ(epochs[0]->PhaseRead(0, ObsC1), 0.0);
    EXPECT_EQ(counts_.skipped.at("GLONASS phase without a channel"), 1U);
}

TEST_F(NovatelDecoderTest, UnknownTimeAndTimesThatDoNotAdvanceGiveNoEpoch) {
    Bytes stream;
    const Bytes body = RangeBody({Row{}});
    AppendFrame(stream, 43, body, Time{20, kWeek, kMs});   // UNKNOWN
    AppendFrame(stream, 43, body, Time{20, 0, 4005000});   // UNKNOWN, week 0
    AppendFrame(stream, 43, body, Time{180, 0, 4005000});  // week 0
    AppendFrame(stream, 43, body);
    AppendFrame(stream, 140, RangeCmpBody({Row{}}));              // the same instant again
    AppendFrame(stream, 43, body, Time{180, kWeek, kMs - 1000});  // earlier
    AppendShortFrame(stream, 43, body, Time{0, kWeek, kMs + 1000});
    Decode(stream);
    const auto epochs = Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 2U);
    EXPECT_EQ(epochs[0]->Sec(), kMs / 1000.0);
    EXPECT_EQ(epochs[1]->Sec(), kMs / 1000.0 + 1.0);
    EXPECT_EQ(counts_.skipped.at("unknown time"), 3U);
    EXPECT_EQ(counts_.skipped.at("time not advancing"), 2U);
    EXPECT_EQ(stats_.shortHeaders, 1U);
    EXPECT_TRUE(counts_.damaged.empty());
}

TEST_F(NovatelDecoderTest, CountsBeyondTheBodyAreDamage) {
    Bytes stream;
    AppendFrame(stream, 43, RangeBody({Row{}}, 2));
    Bytes compressed = RangeCmpBody({Row{}});
    compressed[0] = 0xFF;
    compressed[3] = 0xFF;  // 4294967295 rows
    AppendFrame(stream, 140, compressed);
    AppendFrame(stream, 723, Bytes(100, 0));  // GLOEPHEMERIS is 144 bytes
    AppendFrame(stream, 43, RangeBody({Row{}}));
    Decode(stream);
    EXPECT_EQ(Of<RawObsBlock>().size(), 1U);
    EXPECT_EQ(counts_.damaged.at("field out of range"), 3U);
    EXPECT_EQ(counts_.frames, 4U);
}

TEST_F(NovatelDecoderTest, RawEphemSubframesGoToTheNavigationMessageDecoder) {
    Bytes body;
    Put(body, 3, 4);  // PRN
    Put(body, kWeek, 4);
    Put(body, 515220, 4);
    body.resize(102, 0);  // three subframes without a preamble
    Bytes stream;
    AppendFrame(stream, 41, body);
    Bytes unnamed = body;
    unnamed[0] = 40;  // no GPS PRN
    AppendFrame(stream, 41, unnamed);
    AppendFrame(stream, 41, Bytes(body.begin(), body.begin() + 101));  // a byte short
    Decode(stream);
    // Subframes that fail their own checks in a whole frame are the radio link's: skipped.
    EXPECT_EQ(counts_.skipped.at("GPS subframe malformed"), 3U);
    EXPECT_EQ(counts_.damaged, (std::map<std::string, std::uint64_t>{{"field out of range", 1}}));
    EXPECT_EQ(counts_.skipped.at("satellite without an identifier"), 1U);
    EXPECT_TRUE(counts_.decoded.empty());
}

// A stream of every kind of frame and traffic, decoded whole and in chunks of every size.
TEST_F(NovatelDecoderTest, FramesAmongOtherTrafficGiveTheSameForAnyChunks) {
    Bytes stream;
    const std::string nmea = "$GPGGA,230700.00,4717.1,N,00833.9,E,1,08,1.0,400.0,M,48.0,M,,*4B\r\n";
    const std::string ascii = "#BESTPOSA,COM1,0,55.0,FINESTEERING;SOL_COMPUTED*12345678\r\n<OK\r\n";
    stream.insert(stream.end(), nmea.begin(), nmea.end());
    AppendFrame(stream, 43, RangeBody({Row{}}));
    stream.insert(stream.end(), ascii.begin(), ascii.end());
    Bytes flipped;
    AppendFrame(flipped, 43, RangeBody({Row{}}), Time{180, kWeek, kMs + 1000});
    flipped[40] ^= 0x10;  // a flipped bit: the CRC fails
    stream.insert(stream.end(), flipped.begin(), flipped.end());
    AppendFrame(stream, 83, Bytes(20, 7));  // TRACKSTAT: skipped
    stream.push_back(0xAA);                 // a lone sync byte
    AppendShortFrame(stream, 140, RangeCmpBody({Row{}}), Time{0, kWeek, kMs + 2000});
    Bytes cut;
    AppendFrame(cut, 43, RangeBody({Row{}}), Time{180, kWeek, kMs + 3000});
    stream.insert(stream.end(), cut.begin(), cut.end() - 10);

    const auto make = [](Decoder::Sink sink) {
        return std::make_unique<NovatelDecoder>(std::move(sink), DecoderOptions{});
    };
    const Decoded whole = DecodeInChunks(stream, 0, make);
    EXPECT_EQ(whole.records.size(), 2U);
    EXPECT_EQ(whole.counts.frames, 3U);
    EXPECT_EQ(whole.counts.damaged,
              (std::map<std::string, std::uint64_t>{{"bad checksum", 1}, {"cut frame", 1}}));
    EXPECT_EQ(whole.counts.skipped, (std::map<std::string, std::uint64_t>{{"unknown message", 1}}));
    EXPECT_EQ(whole.counts.garbageBytes,
              nmea.size() + ascii.size() + flipped.size() + 1 + cut.size() - 10);
    for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        const Decoded inChunks = DecodeInChunks(stream, chunk, make);
        ASSERT_EQ(inChunks.records, whole.records) << chunk;
        ASSERT_EQ(inChunks.counts, whole.counts) << chunk;
    }
}

TEST_F(NovatelDecoderTest, AFalseSyncNearTheEndDoesNotHideTheFramesAfterIt) {
    Bytes stream = {0xAA, 0x44, 0x12, 28, 43, 0, 0, 0, 0xFF, 0xFF};  // claims 65535 bytes
    AppendFrame(stream, 43, RangeBody({Row{}}));
    Decode(stream);
    EXPECT_EQ(Of<RawObsBlock>().size(), 1U);
    EXPECT_EQ(counts_.damaged.count("cut frame"), 0U);
    EXPECT_EQ(counts_.garbageBytes, 10U);
    // A frame whose length reached beyond the data inside the input: damage, as every decoder
    // counts it.
    EXPECT_EQ(counts_.damaged,
              (std::map<std::string, std::uint64_t>{{"length beyond the data", 1}}));
}

// A RAWEPHEMB without any time (unknown time status, reference week 0) is one a reference date
// would date: counted under that reason, not as a message of unknown time.
TEST_F(NovatelDecoderTest, AnEphemerisWithoutAnyTimeWantsAReferenceDate) {
    Bytes body;
    Put(body, 3, 4);  // PRN
    Put(body, 0, 4);  // reference week
    Put(body, 0, 4);
    body.resize(102, 0);
    Bytes stream;
    AppendFrame(stream, 41, body, Time{20, 0, 0});
    Decode(stream, DecoderOptions{std::nullopt, false});  // nor the host clock
    EXPECT_EQ(counts_.skipped, (std::map<std::string, std::uint64_t>{{"no time reference", 1}}));
    EXPECT_EQ(stats_.undated, 1U);
}

TEST_F(NovatelDecoderTest, ALongHeaderTooShortForItsFieldsIsADamagedFrame) {
    Bytes stream;
    AppendFrame(stream, 43, RangeBody({Row{}}));
    stream[3] = 12;  // the header length, 28 in every long header
    AppendFrame(stream, 43, RangeBody({Row{}}), Time{180, kWeek, kMs + 1000});
    Decode(stream);
    EXPECT_EQ(Of<RawObsBlock>().size(), 1U);
    EXPECT_EQ(counts_.damaged, (std::map<std::string, std::uint64_t>{{"bad header length", 1}}));
}

// GLONASS - GPS time of the ephemeris: 3 h less 15 leap seconds.
constexpr std::uint32_t kGlonassOffset = 10785;

Bytes GloEphemerisBody(int slot, int channel, std::uint32_t ms,
                       std::uint32_t offset = kGlonassOffset) {
    Bytes body;
    Put(body, static_cast<std::uint64_t>(slot) + 37, 2);
    const int channelField = channel + 7;
    Put(body, static_cast<std::uint64_t>(channelField), 2);
    body.push_back(1);  // GLONASS-M
    body.push_back(0);
    Put(body, kWeek, 2);
    Put(body, ms, 4);
    Put(body, offset, 4);
    Put(body, 1083, 2);  // N_T
    Put(body, 0, 2);
    Put(body, 93, 4);  // issue
    Put(body, 0, 4);   // health
    for (const double value : {-20861526.855, 13062645.019, -6676175.293, 825.549, -433.491,
                               -3434.555, -9.3e-7, -2.8e-6, -9.3e-7}) {
        PutF8(body, value);
    }
    PutF8(body, -2.56392173469e-4);  // tau_n
    PutF8(body, 0.0);
    PutF8(body, -9.09494701773e-13);  // gamma
    Put(body, 83970, 4);              // tk
    Put(body, 3, 4);                  // P
    Put(body, 2, 4);                  // F_T
    Put(body, 0, 4);                  // age
    Put(body, 0x5, 4);                // P1 = 1, P2 set
    return body;
}

TEST_F(NovatelDecoderTest, GloEphemerisFillsTheRecordByTheFieldConvention) {
    Bytes stream;
    // 23:15:00 GPS of 2009-12-18 less 15 s: tb = 23:14:45 + 3 h UTC... as Moscow seconds of day.
    const std::uint32_t ms = 515700000;
    AppendFrame(stream, 723, GloEphemerisBody(13, -2, ms));
    AppendFrame(stream, 723, GloEphemerisBody(13, -2, ms));  // again: nothing new
    Row glonass;
    glonass.prn = 50;
    glonass.glofreq = 40;  // none in the row: the ephemeris gives it
    glonass.tracking.system = 1;
    AppendFrame(stream, 140, RangeCmpBody({glonass}));
    Decode(stream);
    const auto ephemerides = Of<RawEphGloBlock>();
    ASSERT_EQ(ephemerides.size(), 1U);
    const GlonassEphemerisFields f =
        FromGlonassEph(static_cast<const GlonassEph&>(*ephemerides[0]));
    EXPECT_EQ(f.slot, 13);
    EXPECT_EQ(f.channel, -2);
    EXPECT_DOUBLE_EQ(f.position[0], -20861.526855);
    EXPECT_DOUBLE_EQ(f.velocity[2], -3.434555);
    EXPECT_NEAR(f.acceleration[0], -9.3e-10, 1e-16);
    // GPS 515700 s of week is Friday 23:15:00 GPS, 23:14:45 UTC, 02:14:45 Moscow on Saturday.
    EXPECT_DOUBLE_EQ(f.tb, 2 * 3600.0 + 14 * 60.0 + 45.0);
    EXPECT_EQ(f.n4, 4);                 // 2008 to 2011
    EXPECT_EQ(f.dayOfFourYears, 719U);  // 2009-12-19 counted from 2008-01-01
    EXPECT_EQ(f.ntBroadcast, 1083);
    EXPECT_NEAR(f.tauN, -2.56392173469e-4, 1e-15);
    EXPECT_EQ(f.tk, 83970U);
    EXPECT_EQ(f.ft, 2);
    EXPECT_EQ(f.p1, 1);
    EXPECT_TRUE(f.p2);
    EXPECT_EQ(f.modification, 1);
    EXPECT_EQ(counts_.skipped.at("repeated ephemeris"), 1U);
    const auto epochs = Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 1U);
    EXPECT_EQ(epochs[0]->FreqIdRead(0), FrequencyIdOfChannel(-2));
    EXPECT_NE(epochs[0]->PhaseRead(0, ObsC1), 0.0);
}

// A GLONASS - GPS offset that gives no leap seconds from 0 to 60, as far as its unsigned field
// reaches, leaves the date to the leap seconds known (15 in 2009): the same tb for each.
TEST_F(NovatelDecoderTest, AGloEphemerisOffsetOfAnyValueDatesByTheKnownLeapSeconds) {
    const std::uint32_t offsets[] = {kGlonassOffset, 0,          10801,     0x7FFFFFFF,
                                     0x80000000,     0x80002A2F, 0xFFFFFFFF};
    for (const std::uint32_t offset : offsets) {
        SCOPED_TRACE(offset);
        blocks_.clear();
        Bytes stream;
        AppendFrame(stream, 723, GloEphemerisBody(13, -2, 515700000, offset));
        Decode(stream);
        const auto ephemerides = Of<RawEphGloBlock>();
        ASSERT_EQ(ephemerides.size(), 1U);
        const GlonassEphemerisFields f =
            FromGlonassEph(static_cast<const GlonassEph&>(*ephemerides[0]));
        EXPECT_DOUBLE_EQ(f.tb, 2 * 3600.0 + 14 * 60.0 + 45.0);
        EXPECT_TRUE(counts_.damaged.empty());
    }
}

// A header or ephemeris week beyond the calendar (after 2199) dates nothing a file can hold: the
// log is damage, and the epochs after it still advance from the last good one.
TEST_F(NovatelDecoderTest, WeeksBeyondTheCalendarAreDamage) {
    const int last = LastGpsWeek();
    struct Case {
        const char* what;
        int id;
        Bytes body;
        Time time;
        bool damage;
    };
    const Case cases[] = {
        {"RANGE of the last week's Sunday",
         43,
         RangeBody({Row{}}),
         {.week = last, .ms = 3600000},
         false},
        {"RANGE of the last week's Friday (2200)", 43, RangeBody({Row{}}), {.week = last}, true},
        {"RANGE after the last week", 43, RangeBody({Row{}}), {.week = last + 1}, true},
        {"RANGECMP of week 65535", 140, RangeCmpBody({Row{}}), {.week = 65535}, true},
        {"BESTXYZ of week 65535", 241, Bytes(112, 0), {.week = 65535}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        blocks_.clear();
        Bytes stream;
        AppendFrame(stream, 43, RangeBody({Row{}}));
        AppendFrame(stream, c.id, c.body, c.time);
        AppendFrame(stream, 43, RangeBody({Row{}}), Time{.ms = kMs + 1000});
        Decode(stream);
        EXPECT_EQ(counts_.damaged.count("field out of range"), c.damage ? 1U : 0U);
        const auto epochs = Of<RawObsBlock>();
        ASSERT_EQ(epochs.size(), 2U);
        for (RawObsBlock* epoch : epochs) {
            EXPECT_TRUE(HasCivilDate(epoch->Week() * kSecondsPerWeek + epoch->Sec()));
        }
        EXPECT_EQ(epochs[1]->Week(), c.damage ? kWeek : last);
    }
    blocks_.clear();
    Bytes body = GloEphemerisBody(13, -2, 515700000);
    body[6] = 0xFF;  // the reference week: 65535
    body[7] = 0xFF;
    Bytes stream;
    AppendFrame(stream, 723, body);
    Decode(stream);
    EXPECT_TRUE(Of<RawEphGloBlock>().empty());
    EXPECT_EQ(counts_.damaged.at("field out of range"), 1U);
}

// A value that is no number is damage: a range row is left out (the rest of its epoch kept), a
// position or GLONASS ephemeris dropped.
TEST_F(NovatelDecoderTest, ValuesThatAreNoNumberAreDamage) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const float nanF = std::numeric_limits<float>::quiet_NaN();
    Row other;
    other.prn = 5;
    std::vector<Row> rows(5);
    rows[0].psr = nan;
    rows[1].adr = std::numeric_limits<double>::infinity();
    rows[2].doppler = nanF;
    rows[3].cno = nanF;
    rows[4].lock = nanF;
    for (const Row& row : rows) {
        blocks_.clear();
        Bytes stream;
        AppendFrame(stream, 43, RangeBody({row, other}));
        Decode(stream);
        EXPECT_EQ(counts_.damaged.at("field out of range"), 1U);
        const auto epochs = Of<RawObsBlock>();
        ASSERT_EQ(epochs.size(), 1U);
        ASSERT_EQ(epochs[0]->NumSat(), 1);
        EXPECT_EQ(epochs[0]->IdRead(0), 5);
    }
    Bytes bestxyz(112, 0);
    std::memcpy(bestxyz.data() + 16, &nan, sizeof nan);  // Y
    Bytes glonass = GloEphemerisBody(13, -2, 515700000);
    std::memcpy(glonass.data() + 28, &nan, sizeof nan);  // X
    for (const auto& [id, body] : {std::pair{241, bestxyz}, std::pair{723, glonass}}) {
        SCOPED_TRACE(id);
        blocks_.clear();
        Bytes stream;
        AppendFrame(stream, id, body);
        Decode(stream);
        EXPECT_EQ(counts_.damaged.at("field out of range"), 1U);
        EXPECT_TRUE(blocks_.empty());
    }
}

TEST_F(NovatelDecoderTest, PositionsAndSatelliteViews) {
    Bytes bestpos;
    Put(bestpos, 0, 4);    // SOL_COMPUTED
    Put(bestpos, 16, 4);   // SINGLE
    PutF8(bestpos, 0.0);   // latitude
    PutF8(bestpos, 90.0);  // longitude
    PutF8(bestpos, 100.0);
    PutF4(bestpos, -20.0F);  // undulation: the ellipsoid lies 20 m above mean sea level here
    Put(bestpos, 61, 4);
    PutF4(bestpos, 1.0F);  // north
    PutF4(bestpos, 2.0F);  // east
    PutF4(bestpos, 3.0F);  // up
    bestpos.resize(72, 0);
    Bytes bestxyz;
    Put(bestxyz, 0, 4);
    Put(bestxyz, 16, 4);
    for (const double value : {-3869295.978, 3436570.113, 3717374.125}) {
        PutF8(bestxyz, value);
    }
    for (const float sigma : {1.5F, 2.5F, 3.5F}) {
        PutF4(bestxyz, sigma);
    }
    bestxyz.resize(112, 0);
    Bytes satvis;
    Put(satvis, 1, 4);
    Put(satvis, 1, 4);
    Put(satvis, 4, 4);
    struct View {
        int prn;
        double elevation;
        double azimuth;
    };
    for (const View v : {View{3, 45.4, 120.6}, View{51, 10.0, 300.0}, View{129, 30.0, 180.0},
                         View{22, -5.0, 10.0}}) {
        Put(satvis, static_cast<std::uint64_t>(v.prn), 2);
        Put(satvis, 0, 2);
        Put(satvis, 0, 4);
        PutF8(satvis, v.elevation);
        PutF8(satvis, v.azimuth);
        PutF8(satvis, 0.0);
        PutF8(satvis, 0.0);
    }
    Bytes stream;
    AppendFrame(stream, 43, RangeBody({Row{}}));
    AppendFrame(stream, 42, bestpos);
    AppendFrame(stream, 241, bestxyz);
    AppendFrame(stream, 48, satvis);
    AppendFrame(stream, 42, bestpos, Time{20, 0, 4006000});  // undated
    Decode(stream);

    const auto positions = Of<PositionBlock>();
    ASSERT_EQ(positions.size(), 2U);
    EXPECT_NEAR(positions[0]->position[0], 0.0, 1e-6);
    EXPECT_NEAR(positions[0]->position[1], 6378137.0 + 80.0, 1e-6);
    EXPECT_NEAR(positions[0]->position[2], 0.0, 1e-6);
    // At latitude 0, longitude 90 north is z, east is -x, up is y.
    EXPECT_NEAR(positions[0]->covariance[0], 4.0, 1e-9);  // xx
    EXPECT_NEAR(positions[0]->covariance[3], 9.0, 1e-9);  // yy
    EXPECT_NEAR(positions[0]->covariance[5], 1.0, 1e-9);  // zz
    EXPECT_TRUE(positions[0]->ProcessingOK());
    EXPECT_EQ(positions[0]->Week(), kWeek);
    EXPECT_EQ(positions[0]->Sec(), kMs / 1000.0);
    EXPECT_EQ(positions[1]->position[0], -3869295.978);
    EXPECT_NEAR(positions[1]->covariance[5], 3.5 * 3.5, 1e-9);

    const auto views = Of<SatEpochBlock>();
    ASSERT_EQ(views.size(), 1U);
    ASSERT_EQ(views[0]->NumSat(), 2);  // SBAS and the satellite below the horizon left out
    EXPECT_EQ(views[0]->Id(0), 3);
    EXPECT_EQ(views[0]->Elevation(0), 45);
    EXPECT_EQ(views[0]->Azimuth(0), 121);
    EXPECT_EQ(views[0]->Snr(0, 0), 51);  // from the epoch before
    EXPECT_EQ(views[0]->Id(1), SatelliteId(System::kGlonass, 14));
    EXPECT_EQ(views[0]->RefTime(), kWeek * 604800.0 + kMs / 1000.0);
    EXPECT_EQ(counts_.skipped.at("unknown time"), 1U);
}

}  // namespace
}  // namespace gn::test
