/*
 * Round-trips observation epochs through RtcmEncoder and RtcmDecoder. A test builds a block with
 * Epoch, encodes it, feeds the bytes to a decoder whose sink stores the blocks it hands on, calls
 * Finish, and then checks the stored blocks and the decoder's counters. The observation messages
 * carry a time within the week but no week number, so a decoder can date them after
 * SetApproximateTime or after a GLONASS ephemeris has been fed. Damaged input, missing channels
 * and missing time are checked through counters as well as through the blocks. The last test
 * covers the date functions on their own.
 */
#include "GnDecoder/rtcm/RtcmDecoder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GnDecoder/rtcm/RtcmEncoder.h"
#include "RtcmTestSupport.h"
#include "rtcm/Conventions.h"
#include "rtcm/Messages.h"

namespace gn::rtcm {
namespace {

using test::Epoch;
using test::kSecond;
using test::kWeek;
using test::Observation;
using test::Sample;

class RtcmDecoderTest : public testing::Test {
protected:
    // Declaration order matters here: the sink given to decoder_ holds a pointer to blocks_, so
    // blocks_ has to be built before the decoder and destroyed after it.
    test::TestHost host_;
    test::CollectedBlocks blocks_;
    RtcmDecoder decoder_{blocks_.Sink()};
    // The reference is in seconds since the GPS epoch. 500000 is below the 604800 seconds of a
    // week, so it falls inside week kWeek.
    void SetUp() override { decoder_.SetApproximateTime(kWeek * 604800.0 + 500000.0); }
};

// The values of every satellite and type of `sent` come back in `got` within `code` metres and
// `phase` cycles.
void ExpectSameObservations(RawObsBlock& sent, RawObsBlock& got, double code, double phase,
                            double doppler) {
    // An ASSERT in this helper ends the helper alone; the calling test carries on with its next
    // statement.
    EXPECT_EQ(got.Week(), sent.Week());
    EXPECT_NEAR(got.Sec(), sent.Sec(), 1e-9);
    ASSERT_EQ(got.NumSat(), sent.NumSat());
    for (int i = 0; i < sent.NumSat(); ++i) {
        // Satellites are matched by id, because the decoder may hand them on in another order than
        // they were sent. With equal satellite counts, finding each sent id is enough for the two
        // sets to agree.
        int j = 0;
        while (j < got.NumSat() && got.IdRead(j) != sent.IdRead(i)) {
            ++j;
        }
        ASSERT_LT(j, got.NumSat()) << "satellite " << sent.IdRead(i);
        EXPECT_EQ(got.FreqIdRead(j), sent.FreqIdRead(i));
        for (int t = 0; t < sent.NumFreq(); ++t) {
            const ObsType type = sent.AvailFreqTypes()[t];
            SCOPED_TRACE(testing::Message() << "satellite " << sent.IdRead(i) << " type " << type);
            EXPECT_NEAR(got.CodeRead(j, type), sent.CodeRead(i, type), code);
            EXPECT_NEAR(got.PhaseRead(j, type), sent.PhaseRead(i, type), phase);
            // A limit of zero means the format carries no Doppler, so the comparison is left out.
            if (doppler > 0) {
                EXPECT_NEAR(got.DopplerRead(j, type), sent.DopplerRead(i, type), doppler);
            }
        }
    }
}

TEST_F(RtcmDecoderTest, EncodedEpochsComeBackWithinTheResolutionOfTheMsm) {
    struct Case {
        int msm;
        double code;
        double phase;
        double doppler;
    };
    // MSM7 has the finer resolution, hence 0.0003 m for code against 0.01 m for MSM4. The 0.0 in
    // the MSM4 case switches the Doppler comparison off.
    for (const Case item : {Case{7, 0.0003, 0.0005, 0.001}, Case{4, 0.01, 0.002, 0.0}}) {
        SCOPED_TRACE(item.msm);
        // Each format gets its own collection and decoder, so the counts of one message and one
        // block below belong to this case alone.
        test::CollectedBlocks blocks;
        RtcmDecoder decoder(blocks.Sink());
        decoder.SetApproximateTime(kWeek * 604800.0 + 500000.0);
        RtcmEncoder encoder(item.msm, 611);
        auto sent = Epoch(kSecond, Sample());
        if (item.msm == 4) {  // MSM4 carries no channel: a 1020 gives it
            // MSM phases are ranges, and turning them into cycles takes the carrier frequency,
            // which for GLONASS L1 is 1602 + 0.5625 k MHz: channel -2 gives 1600.875 MHz. The
            // ephemerides therefore have to be fed before the observations.
            for (const auto& [slot, channel] : {std::pair{13, -2}, std::pair{24, 2}}) {
                detail::GlonassEphemeris eph;
                eph.slot = slot;
                eph.channel = channel;
                decoder.Feed(detail::Frame(detail::WriteGlonassEphemeris(eph)));
            }
        }
        decoder.Feed(encoder.Encode(*sent));
        decoder.Finish();
        const auto epochs = blocks.Of<RawObsBlock>();
        ASSERT_EQ(epochs.size(), 1U);
        // One epoch of the sample gives one GPS and one GLONASS message: 1077 and 1087 for MSM7,
        // 1074 and 1084 for MSM4.
        EXPECT_EQ(decoder.Counts().messages.at(1070 + item.msm), 1U);
        EXPECT_EQ(decoder.Counts().messages.at(1080 + item.msm), 1U);
        ExpectSameObservations(*sent, *epochs[0], item.code, item.phase, item.doppler);
        EXPECT_EQ(epochs[0]->GetStationID(), 611);
    }
}

// Same MSM4 epoch as above, but with no 1020 before it. Code ranges need no carrier frequency and
// survive; the GLONASS phases stay zero and are counted.
TEST_F(RtcmDecoderTest, GlonassPhaseWithoutChannelIsCountedNotGuessed) {
    RtcmEncoder encoder(RtcmEncoder::kMsm4);
    auto sent = Epoch(kSecond, Sample());
    decoder_.Feed(encoder.Encode(*sent));
    decoder_.Finish();
    const auto epochs = blocks_.Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 1U);
    RawObsBlock& got = *epochs[0];
    EXPECT_EQ(decoder_.Counts().phasesWithoutChannel, 4U);
    for (int i = 0; i < got.NumSat(); ++i) {
        const bool glonass = got.IdRead(i) > detail::kGlonassIdOffset;
        EXPECT_NE(got.CodeRead(i, ObsC1), 0.0);
        // Comparing the two booleans checks both directions: GLONASS phases are zero, and the GPS
        // phases are not.
        EXPECT_EQ(got.PhaseRead(i, ObsC1) == 0.0, glonass) << got.IdRead(i);
    }
}

TEST_F(RtcmDecoderTest, WithoutTimeReferenceEpochsAreCountedAndTheDecoderSaysSo) {
    // The fixture's decoder already has an approximate time, so this test needs one of its own.
    test::CollectedBlocks blocks;
    RtcmDecoder decoder(blocks.Sink());
    RtcmEncoder encoder;
    auto sent = Epoch(kSecond, Sample());
    decoder.Feed(encoder.Encode(*sent));
    decoder.Finish();
    EXPECT_TRUE(blocks.all.empty());
    EXPECT_FALSE(decoder.HasTimeReference());
    // The epoch is one GPS and one GLONASS message, and each is counted.
    EXPECT_EQ(decoder.Counts().undatedMessages, 2U);
    EXPECT_NE(decoder.TimeStatus().find("no time reference"), std::string::npos);
}

TEST_F(RtcmDecoderTest, GlonassEphemerisDateGivesTheTime) {
    test::CollectedBlocks blocks;
    RtcmDecoder decoder(blocks.Sink());
    detail::GlonassEphemeris eph;
    eph.slot = 13;
    eph.channel = -2;
    eph.additionalAvailable = 1;
    eph.n4 = 5;    // 2012 to 2015
    eph.nt = 288;  // 2012-10-14
    // 10800 s is 03:00 in GLONASS time, which runs three hours ahead of UTC, so the ephemeris
    // refers to 00:00 UTC on 14 October 2012. That is 16 s into GPS week 1710.
    eph.tb = 900 * 12;
    decoder.Feed(detail::Frame(detail::WriteGlonassEphemeris(eph)));
    RtcmEncoder encoder;
    auto sent = Epoch(kSecond, Sample());
    decoder.Feed(encoder.Encode(*sent));
    decoder.Finish();
    const auto epochs = blocks.Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 1U);
    // The epoch belongs to the week before the ephemeris, so the decoder must not simply take over
    // the week of its reference.
    EXPECT_EQ(epochs[0]->Week(), 1709);
    EXPECT_DOUBLE_EQ(epochs[0]->Sec(), kSecond);
    const auto ephemerides = blocks.Of<RawEphGloBlock>();
    ASSERT_EQ(ephemerides.size(), 1U);
    const rinex::GlonassEphemerisFields fields = rinex::FromGlonassEph(*ephemerides[0]->GetEph());
    EXPECT_EQ(fields.slot, 13);
    EXPECT_EQ(fields.channel, -2);
    EXPECT_EQ(fields.n4, 5);
    EXPECT_EQ(fields.dayOfFourYears, 288U);
    EXPECT_EQ(fields.tb, 900 * 12);
    EXPECT_NE(decoder.TimeStatus().find("GLONASS ephemeris"), std::string::npos);
}

TEST_F(RtcmDecoderTest, FallingLockTimeSetsLossOfLock) {
    // One encoder serves all four epochs, since a loss of lock shows in the stream as a lock time
    // lower than in the epoch before.
    RtcmEncoder encoder;
    auto values = Sample();
    for (int epoch = 0; epoch < 4; ++epoch) {
        for (Observation& value : values) {
            // The flag is rewritten in each epoch, so satellite 3 is marked in epoch 2 and is
            // clear again in epoch 3.
            value.lli = epoch == 2 && value.id == 3 ? 1 : 0;
        }
        auto sent = Epoch(kSecond + epoch, values);
        decoder_.Feed(encoder.Encode(*sent));
    }
    decoder_.Finish();
    const auto epochs = blocks_.Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 4U);
    for (int epoch = 0; epoch < 4; ++epoch) {
        RawObsBlock& got = *epochs[static_cast<std::size_t>(epoch)];
        for (int i = 0; i < got.NumSat(); ++i) {
            const bool slip = epoch == 2 && got.IdRead(i) == 3;
            EXPECT_EQ(got.LliRead(i, ObsC1) & 1, slip ? 1 : 0)
                << "epoch " << epoch << " satellite " << got.IdRead(i);
        }
    }
}

TEST_F(RtcmDecoderTest, EpochSplitOverMessagesBecomesOneBlock) {
    // 16 GPS satellites with four signals: 64 cells each for 16 satellites, so the encoder
    // needs two messages when a fifth signal appears.
    std::vector<Observation> values;
    for (int prn = 1; prn <= 16; ++prn) {
        for (const ObsType type : {ObsC1, ObsP2, Obs14, Obs18, ObsP1}) {
            values.push_back(
                {prn, 0, type, 2.0e7 + prn * 1000.0, 1.05e8 + prn * 5000.0, 100.0, 40.0F, 0});
        }
    }
    RtcmEncoder encoder;
    auto sent = Epoch(kSecond, values);
    decoder_.Feed(encoder.Encode(*sent));
    decoder_.Finish();
    // 16 satellites with five signals make 80 cells. How the encoder divides them is left open;
    // what counts is that the decoder joins the parts again.
    EXPECT_GE(decoder_.Counts().messages.at(1077), 2U);
    const auto epochs = blocks_.Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 1U);
    EXPECT_EQ(epochs[0]->NumSat(), 16);
}

TEST_F(RtcmDecoderTest, DamagedMessagesAreCountedAndSkipped) {
    RtcmEncoder encoder;
    const auto good = encoder.Encode(*Epoch(kSecond, Sample()));
    const auto next = encoder.Encode(*Epoch(kSecond + 1, Sample()));
    // A GPS MSM7 whose masks claim more satellites than its body carries.
    auto body = detail::WriteMsm(detail::ObservationMessage{}, 7);
    body[9] = 0xFF;   // eight satellites more in the satellite mask
    body[15] = 0xF0;  // and signals
    // The frame is built after the body was altered, so its checksum matches and the damage has to
    // be noticed while the message itself is read.
    const auto claimed = detail::Frame(body);
    // The two stray bytes lie between valid frames: the decoder has to skip them and find the
    // start of the next frame.
    decoder_.Feed(test::Concatenate({claimed, good, {0x01, 0x02}, next}));
    decoder_.Finish();
    EXPECT_EQ(decoder_.Counts().damagedMessages, 1U);
    EXPECT_EQ(decoder_.Counts().framing.garbageBytes, 2U);
    EXPECT_EQ(blocks_.Of<RawObsBlock>().size(), 2U);
}

TEST(GpsSecondsOfDate, KnownDates) {
    EXPECT_EQ(GpsSecondsOfDate(1980, 1, 6), 0.0);
    EXPECT_EQ(GpsSecondsOfDate(2012, 10, 14), 1710 * 604800.0);
    EXPECT_EQ(ParseDate("2012/10/14"), 1710 * 604800.0);
    EXPECT_EQ(ParseDate("2012-10-14"), 1710 * 604800.0);
    // In order: no such month, no such day, before the GPS epoch, day missing, not a date, and
    // text after the date.
    for (const char* wrong :
         {"2012/13/01", "2012/02/30", "1979/12/31", "2012/10", "x", "2012/10/14x"}) {
        EXPECT_FALSE(ParseDate(wrong)) << wrong;
    }
    // A leap second was added in mid-2012, between weeks 1600 and 1710.
    EXPECT_EQ(detail::GpsMinusUtc(1710 * 604800.0), 16);
    EXPECT_EQ(detail::GpsMinusUtc(1600 * 604800.0), 15);
}

}  // namespace
}  // namespace gn::rtcm
