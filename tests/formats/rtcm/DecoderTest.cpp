#include "GnDecoder/formats/rtcm/RtcmDecoder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "GnDecoder/formats/rtcm/RtcmEncoder.h"
#include "MessageBuilders.h"
#include "RtcmTestSupport.h"
#include "formats/rtcm/Conventions.h"
#include "formats/rtcm/Messages.h"

namespace gn::rtcm {
namespace {

using test::Epoch;
using test::kSecond;
using test::kWeek;
using test::Observation;
using test::Sample;

class RtcmDecoderTest : public testing::Test {
protected:
    test::TestHost host_;
    test::CollectedBlocks blocks_;
    RtcmDecoder decoder_{blocks_.Sink()};
    void SetUp() override { decoder_.SetApproximateTime(kWeek * 604800.0 + 500000.0); }
};

// The values of every satellite and type of `sent` come back in `got` within `code` metres and
// `phase` cycles.
void ExpectSameObservations(RawObsBlock& sent, RawObsBlock& got, double code, double phase,
                            double doppler) {
    EXPECT_EQ(got.Week(), sent.Week());
    EXPECT_NEAR(got.Sec(), sent.Sec(), 1e-9);
    ASSERT_EQ(got.NumSat(), sent.NumSat());
    for (int i = 0; i < sent.NumSat(); ++i) {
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
    for (const Case item : {Case{7, 0.0003, 0.0005, 0.001}, Case{4, 0.01, 0.002, 0.0}}) {
        SCOPED_TRACE(item.msm);
        test::CollectedBlocks blocks;
        RtcmDecoder decoder(blocks.Sink());
        decoder.SetApproximateTime(kWeek * 604800.0 + 500000.0);
        RtcmEncoder encoder(item.msm, 611);
        auto sent = Epoch(kSecond, Sample());
        if (item.msm == 4) {  // MSM4 carries no channel: a 1020 gives it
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
        EXPECT_EQ(decoder.Counts().messages.at(1070 + item.msm), 1U);
        EXPECT_EQ(decoder.Counts().messages.at(1080 + item.msm), 1U);
        ExpectSameObservations(*sent, *epochs[0], item.code, item.phase, item.doppler);
        EXPECT_EQ(epochs[0]->GetStationID(), 611);
    }
}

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
        const bool glonass = got.IdRead(i) > gn::kGlonassIdOffset;
        EXPECT_NE(got.CodeRead(i, ObsC1), 0.0);
        EXPECT_EQ(got.PhaseRead(i, ObsC1) == 0.0, glonass) << got.IdRead(i);
    }
}

TEST_F(RtcmDecoderTest, WithoutTimeReferenceEpochsAreCountedAndTheDecoderSaysSo) {
    test::CollectedBlocks blocks;
    RtcmDecoder decoder(blocks.Sink());
    RtcmEncoder encoder;
    auto sent = Epoch(kSecond, Sample());
    decoder.Feed(encoder.Encode(*sent));
    decoder.Finish();
    EXPECT_TRUE(blocks.all.empty());
    EXPECT_FALSE(decoder.HasTimeReference());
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
    eph.tb = 900 * 12;
    decoder.Feed(detail::Frame(detail::WriteGlonassEphemeris(eph)));
    RtcmEncoder encoder;
    auto sent = Epoch(kSecond, Sample());
    decoder.Feed(encoder.Encode(*sent));
    decoder.Finish();
    const auto epochs = blocks.Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 1U);
    EXPECT_EQ(epochs[0]->Week(), 1709);
    EXPECT_DOUBLE_EQ(epochs[0]->Sec(), kSecond);
    const auto ephemerides = blocks.Of<RawEphGloBlock>();
    ASSERT_EQ(ephemerides.size(), 1U);
    const gn::GlonassEphemerisFields fields = gn::FromGlonassEph(*ephemerides[0]->GetEph());
    EXPECT_EQ(fields.slot, 13);
    EXPECT_EQ(fields.channel, -2);
    EXPECT_EQ(fields.n4, 5);
    EXPECT_EQ(fields.dayOfFourYears, 288U);
    EXPECT_EQ(fields.tb, 900 * 12);
    EXPECT_NE(decoder.TimeStatus().find("GLONASS ephemeris"), std::string::npos);
}

TEST_F(RtcmDecoderTest, FallingLockTimeSetsLossOfLock) {
    RtcmEncoder encoder;
    auto values = Sample();
    for (int epoch = 0; epoch < 4; ++epoch) {
        for (Observation& value : values) {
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
    const auto claimed = detail::Frame(body);
    decoder_.Feed(test::Concatenate({claimed, good, {0x01, 0x02}, next}));
    decoder_.Finish();
    EXPECT_EQ(decoder_.Counts().damagedMessages, 1U);
    EXPECT_EQ(decoder_.Counts().framing.garbageBytes, 2U);
    EXPECT_EQ(blocks_.Of<RawObsBlock>().size(), 2U);
}

using gn::System;

// Saturday 2012-10-13 23:59:44 GPS: the GLONASS day (Moscow time) has already turned.
constexpr double kInstant = kWeek * 604800.0 + kSecond;
constexpr double kDay = 86400.0;

std::uint32_t GpsMs(double gpsSeconds) {
    return static_cast<std::uint32_t>(std::llround(std::fmod(gpsSeconds, 604800.0) * 1000.0));
}
// GLONASS time of day: GPS - 16 s (2012) + 3 h.
std::uint32_t GlonassMs(double gpsSeconds) {
    return static_cast<std::uint32_t>(
        std::llround(std::fmod(gpsSeconds - 16.0 + 10800.0, kDay) * 1000.0));
}

std::vector<unsigned char> GpsFrame(double time, const std::vector<int>& prns = {3, 7},
                                    int kind = 7) {
    return detail::Frame(test::MsmBody(System::kGps, GpsMs(time), -1, prns, {"1C", "2W"}, kind));
}

// A GLONASS MSM7 carrying the time of day only (day of week "unknown").
std::vector<unsigned char> GlonassDayFrame(double time) {
    return detail::Frame(
        test::MsmBody(System::kGlonass, GlonassMs(time), -1, {13, 24}, {"1C", "2P"}));
}

std::vector<RawObsBlock*> DecodeWith(test::CollectedBlocks& blocks, std::optional<double> reference,
                                     const std::vector<unsigned char>& stream,
                                     DecodeCounts* counts = nullptr) {
    RtcmDecoder decoder(blocks.Sink());
    if (reference) {
        decoder.SetApproximateTime(*reference);
    }
    decoder.Feed(stream);
    decoder.Finish();
    if (counts != nullptr) {
        *counts = decoder.Counts();
    }
    return blocks.Of<RawObsBlock>();
}

// A GLONASS time of day belongs to the GPS epoch of the same instant, whichever comes first
// and however far the approximate time is off (within three days).
TEST_F(RtcmDecoderTest, GlonassTimeOfDayJoinsItsGpsEpoch) {
    for (const double offsetDays : {0.0, -0.7, 0.7, -1.4, 2.9, -2.9}) {
        for (const bool glonassFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << "reference off by " << offsetDays << " days, "
                                            << (glonassFirst ? "GLONASS" : "GPS") << " first");
            std::vector<unsigned char> stream;
            for (int k = 0; k < 3; ++k) {
                const double time = kInstant + k;
                const auto gps = GpsFrame(time);
                const auto glonass = GlonassDayFrame(time);
                stream = test::Concatenate(
                    {stream, glonassFirst ? glonass : gps, glonassFirst ? gps : glonass});
            }
            test::CollectedBlocks blocks;
            const auto epochs = DecodeWith(blocks, kInstant + offsetDays * kDay, stream);
            ASSERT_EQ(epochs.size(), 3U);
            for (int k = 0; k < 3; ++k) {
                RawObsBlock& epoch = *epochs[static_cast<std::size_t>(k)];
                EXPECT_EQ(epoch.Week(), kWeek);
                EXPECT_DOUBLE_EQ(epoch.Sec(), kSecond + k);
                EXPECT_EQ(epoch.NumSat(), 4);
            }
        }
    }
}

// A GLONASS ephemeris date is used only near the stream's time or, without one, when it is
// not in the future.
TEST_F(RtcmDecoderTest, ImplausibleGlonassEphemerisDatesAreRefused) {
    struct Case {
        const char* name;
        std::optional<double> reference;
        int n4;
        int nt;  // 288: 2012-10-14, the day of kInstant in Moscow time
        std::uint64_t refused;
        std::size_t epochs;
    };
    const Case cases[] = {
        {"the date of the stream, no reference", std::nullopt, 5, 288, 0, 1},
        {"a date in the next century, no reference", std::nullopt, 31, 288, 1, 0},
        {"a day from the reference", kInstant, 5, 289, 0, 1},
        {"five days from the reference", kInstant, 5, 293, 1, 1},
        {"three years from the reference", kInstant, 6, 288, 1, 1},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        detail::GlonassEphemeris eph;
        eph.slot = 13;
        eph.channel = 1;
        eph.additionalAvailable = 1;
        eph.n4 = item.n4;
        eph.nt = item.nt;
        eph.tb = 900;
        test::CollectedBlocks blocks;
        DecodeCounts counts;
        const auto epochs =
            DecodeWith(blocks, item.reference,
                       test::Concatenate(
                           {detail::Frame(detail::WriteGlonassEphemeris(eph)), GpsFrame(kInstant)}),
                       &counts);
        EXPECT_EQ(counts.refusedDates, item.refused);
        ASSERT_EQ(epochs.size(), item.epochs);
        EXPECT_EQ(counts.undatedMessages, item.epochs == 0 ? 2U : 0U);  // the 1020 and the MSM
        if (!epochs.empty()) {
            EXPECT_EQ(epochs[0]->Week(), kWeek);
            EXPECT_DOUBLE_EQ(epochs[0]->Sec(), kSecond);
        }
        const auto ephemerides = blocks.Of<RawEphGloBlock>();
        if (item.epochs > 0) {
            ASSERT_EQ(ephemerides.size(), 1U);
            // A refused date: tb placed on the stream's day instead.
            const gn::GlonassEphemerisFields fields = gn::FromGlonassEph(*ephemerides[0]->GetEph());
            EXPECT_EQ(fields.dayOfFourYears, item.refused == 0 ? item.nt : 288U);
        }
    }
}

// Repeats within the stream are merged or dropped, and counted; a message of an epoch already
// handed on does not make a second epoch of its time.
TEST_F(RtcmDecoderTest, RepeatsAreMergedOrDroppedAndCounted) {
    struct Case {
        const char* name;
        std::vector<std::vector<unsigned char>> messages;
        std::vector<double> times;  // seconds after kInstant of the epochs handed on
        int satellites;             // of the first epoch
        std::uint64_t repeatedSignals;
        std::uint64_t repeatedMessages;
        std::uint64_t backwardEpochs;
    };
    const auto a = GpsFrame(kInstant, {3, 7, 9});
    const auto msm4 = GpsFrame(kInstant, {3, 7, 9}, 4);
    const auto more = GpsFrame(kInstant, {7, 11});
    const auto next = GpsFrame(kInstant + 1, {3, 7, 9});
    const auto tenth = GpsFrame(kInstant + 0.1, {3, 7, 9});
    const Case cases[] = {
        {"the same message twice", {a, a}, {0}, 3, 6, 0, 0},
        {"the same satellites in MSM7 and MSM4", {a, msm4}, {0}, 3, 6, 0, 0},
        {"overlapping satellites", {a, more}, {0}, 4, 2, 0, 0},
        {"a message of an epoch handed on", {a, next, a}, {0, 1}, 3, 0, 1, 0},
        {"time going backwards", {next, a}, {1, 0}, 3, 0, 0, 1},
        {"epochs a tenth of a second apart", {a, tenth}, {0, 0.1}, 3, 0, 0, 0},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        test::CollectedBlocks blocks;
        DecodeCounts counts;
        const auto epochs = DecodeWith(blocks, kInstant, test::Concatenate(item.messages), &counts);
        ASSERT_EQ(epochs.size(), item.times.size());
        for (std::size_t k = 0; k < epochs.size(); ++k) {
            EXPECT_NEAR(epochs[k]->Week() * 604800.0 + epochs[k]->Sec(), kInstant + item.times[k],
                        1e-6);
        }
        EXPECT_EQ(epochs[0]->NumSat(), item.satellites);
        EXPECT_EQ(counts.repeatedSignals, item.repeatedSignals);
        EXPECT_EQ(counts.repeatedMessages, item.repeatedMessages);
        EXPECT_EQ(counts.backwardEpochs, item.backwardEpochs);
    }
}

// Messages of one instant without end (the multiple-message bit kept set) make one bounded
// epoch; the rest is damage.
TEST_F(RtcmDecoderTest, OnePendingEpochIsBounded) {
    const auto message = detail::Frame(
        test::MsmBody(System::kGps, GpsMs(kInstant), -1, {3, 7, 9}, {"1C", "2W"}, 7, 1000, true));
    for (int repeat = 0; repeat < 1000; ++repeat) {
        decoder_.Feed(message);
    }
    decoder_.Finish();
    EXPECT_EQ(blocks_.Of<RawObsBlock>().size(), 1U);
    EXPECT_EQ(decoder_.Counts().overfullEpochMessages,
              1000U - static_cast<std::uint64_t>(kMaxMessagesPerEpoch));
    EXPECT_EQ(decoder_.Counts().repeatedSignals,
              (static_cast<std::uint64_t>(kMaxMessagesPerEpoch) - 1) * 6);
}

// A lock-time indicator that stays at its largest value is continuous tracking, not a slip.
TEST_F(RtcmDecoderTest, SaturatedLockTimeIsNotASlip) {
    struct Case {
        const char* name;
        std::vector<unsigned char> (*message)(double time, bool fallen);
    };
    const Case cases[] = {
        {"MSM4",
         [](double time, bool fallen) {
             return detail::Frame(test::MsmBody(System::kGps, GpsMs(time), -1, {3}, {"1C"}, 4,
                                                fallen ? 0 : detail::MsmLockMs(15)));
         }},
        {"MSM7",
         [](double time, bool fallen) {
             return detail::Frame(test::MsmBody(System::kGps, GpsMs(time), -1, {3}, {"1C"}, 7,
                                                fallen ? 0 : detail::MsmExtendedLockMs(704)));
         }},
        {"1004",
         [](double time, bool fallen) {
             return detail::Frame(
                 test::LegacyBody(1004, GpsMs(time), false, {{3, 0, fallen ? 0 : 127}}));
         }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        std::vector<unsigned char> stream;
        for (int k = 0; k < 4; ++k) {
            stream = test::Concatenate({stream, item.message(kInstant + k, k == 3)});
        }
        test::CollectedBlocks blocks;
        const auto epochs = DecodeWith(blocks, kInstant, stream);
        ASSERT_EQ(epochs.size(), 4U);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(epochs[static_cast<std::size_t>(k)]->LliRead(0, ObsC1) & 1, k == 3 ? 1 : 0)
                << "epoch " << k;
        }
    }
}

// A lock time that does not grow with the epochs (an indicator stuck in its first step while
// a second passes) is tracking that began again: loss of lock at each epoch after the first.
TEST_F(RtcmDecoderTest, LockTimeThatDoesNotGrowIsASlip) {
    std::vector<unsigned char> stream;
    for (int k = 0; k < 4; ++k) {
        stream = test::Concatenate(
            {stream, detail::Frame(test::LegacyBody(1004, GpsMs(kInstant + k), false, {{3, 0, 0}})),
             detail::Frame(test::MsmBody(System::kGps, GpsMs(kInstant + k), -1, {7}, {"1C"}, 4,
                                         detail::MsmLockMs(1)))});
    }
    test::CollectedBlocks blocks;
    const auto epochs = DecodeWith(blocks, kInstant, stream);
    ASSERT_EQ(epochs.size(), 4U);
    for (int k = 0; k < 4; ++k) {
        RawObsBlock& epoch = *epochs[static_cast<std::size_t>(k)];
        ASSERT_EQ(epoch.NumSat(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(epoch.LliRead(i, ObsC1) & 1, k == 0 ? 0 : 1)
                << "epoch " << k << " satellite " << epoch.IdRead(i);
        }
    }
}

// A 1019 carries the week modulo 1024: the full week is the one nearest the reference, across
// the rollovers of 1999 and 2019.
TEST(RtcmDecoderWeek, GpsEphemerisKeepsItsFullWeek) {
    struct Case {
        double referenceWeek;
        int week10;
        int expected;
    };
    const Case cases[] = {
        {2317, 269, 2317},    // 2024
        {2317.9, 270, 2318},  // the next week's ephemeris at the end of a week
        {2047, 1023, 2047},  {2048, 0, 2048}, {2048, 1023, 2047},  // the 2019 rollover
        {1023, 1023, 1023},  {1024, 0, 1024},                      // the 1999 rollover
        {1709, 685, 1709},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << "week " << item.expected);
        test::TestHost host(false);
        detail::GpsEphemeris eph;
        eph.prn = 5;
        eph.week10 = item.week10;
        eph.toe = 345600.0;
        eph.toc = 345600.0;
        test::CollectedBlocks blocks;
        RtcmDecoder decoder(blocks.Sink());
        decoder.SetApproximateTime(item.referenceWeek * 604800.0 + 0.5);
        decoder.Feed(detail::Frame(detail::WriteGpsEphemeris(eph)));
        decoder.Finish();
        const auto ephemerides = blocks.Of<RawEphBlock>();
        ASSERT_EQ(ephemerides.size(), 1U);
        EXPECT_EQ(gn::FromKepler(*ephemerides[0]->GetKepler()).week, item.expected);
    }
}

TEST(RtcmDecoderSatellites, EphemeridesOfSatellitesWithoutAnIdentifierAreSkippedAndCounted) {
    struct Case {
        bool glonass;
        int number;  // PRN or slot, as the message's 6 bits carry it
        bool kept;
    };
    const Case cases[] = {
        {false, 1, true}, {false, 32, true}, {false, 33, false}, {false, 63, false},
        {true, 1, true},  {true, 27, true},  {true, 28, false},  {true, 63, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << (item.glonass ? "slot " : "PRN ") << item.number);
        test::TestHost host(false);
        test::CollectedBlocks blocks;
        RtcmDecoder decoder(blocks.Sink());
        decoder.SetApproximateTime(kWeek * 604800.0 + 500000.0);
        if (item.glonass) {
            detail::GlonassEphemeris eph;
            eph.slot = item.number;
            eph.tb = 900 * 12;
            decoder.Feed(detail::Frame(detail::WriteGlonassEphemeris(eph)));
        } else {
            detail::GpsEphemeris eph;
            eph.prn = item.number;
            eph.toe = 345600.0;
            eph.toc = 345600.0;
            decoder.Feed(detail::Frame(detail::WriteGpsEphemeris(eph)));
        }
        decoder.Finish();
        const std::size_t delivered =
            item.glonass ? blocks.Of<RawEphGloBlock>().size() : blocks.Of<RawEphBlock>().size();
        EXPECT_EQ(delivered, item.kept ? 1U : 0U);
        EXPECT_EQ(decoder.Counts().satellitesSkipped, item.kept ? 0U : 1U);
        EXPECT_EQ(decoder.Counts().damagedMessages, 0U);
    }
}

}  // namespace
}  // namespace gn::rtcm
