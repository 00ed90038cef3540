// The encoder's promises that a round trip through the decoder shows: phases far from their
// code sent less whole cycles per arc, one epoch per instant, every signal of a mixed band,
// and every value it cannot send counted.

#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/formats/rtcm/RtcmEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RtcmTestSupport.h"
#include "formats/rtcm/Conventions.h"
#include "formats/rtcm/Messages.h"

namespace gn::rtcm {
namespace {

using test::Epoch;
using test::kSecond;
using test::kWeek;
using test::Observation;

// Metres per cycle on L1, about 0.1903 m. The tests use it to turn code distances into phase in
// cycles.
constexpr double kL1Wavelength = detail::kSpeedOfLight / 1575.42e6;

// The decoded epochs of `frames`.
struct RoundTrip {
    // Declared before `blocks`, so it is constructed first and destroyed last.
    test::TestHost host{false};
    test::CollectedBlocks blocks;
    // Feeds all frames to a new decoder and returns pointers taken from `blocks`. The caller keeps
    // the RoundTrip in scope while it reads them.
    std::vector<RawObsBlock*> Decode(const std::vector<unsigned char>& frames) {
        RtcmDecoder decoder(blocks.Sink());
        // A GPS MSM epoch holds a time of week but no week number, so the decoder needs a time
        // from outside to place it in kWeek.
        decoder.SetApproximateTime(kWeek * 604800.0 + 500000.0);
        decoder.Feed(frames);
        // Ends the input before the blocks are collected, so an epoch the decoder may still be
        // holding is not missed.
        decoder.Finish();
        return blocks.Of<RawObsBlock>();
    }
};

// GPS PRN 1 on L1 C/A: the code, and the phase `cycles` away from it.
std::vector<Observation> L1(double code, double cycles, int lli = 0) {
    // The phase is in cycles: a code of 21,000,000 m gives about 1.1e8 cycles, to which `cycles`
    // is added. The last three values are Doppler, signal strength and loss-of-lock indicator.
    return {{1, 0, ObsC1, code, code / kL1Wavelength + cycles, 1000.0, 45.0F, lli}};
}

// Six epochs go through one encoder, since the whole cycles it takes off belong to an arc and must
// persist between calls. The frames are decoded together, and sent minus received phase is then
// checked to be a whole number that changes just where an arc starts.
TEST(RtcmEncoderTest, PhaseFarFromItsCodeComesBackLessWholeCyclesConstantOverTheArc) {
    struct Case {
        const char* name;
        double cycles;       // phase minus code at the first epoch, cycles
        double codeJumpAt;   // the epoch from which the code moves 3,000 m (the phase leaves
                             // its field); -1 for none
        std::uint64_t arcs;  // arcs restarted by the encoder
        bool sameValues;     // sent as they are
    };
    // The fractions .25, .5 and .125 would show an encoder that took off part of a cycle. `arcs`
    // is 0 even for the phases far from their code, because choosing the offset at the first epoch
    // is not a restart.
    const Case cases[] = {
        {"near its code", 12.25, -1, 0, true},
        {"a million cycles above", 1.0e6 + 0.25, -1, 0, false},
        {"far below", -4.7e7 + 0.5, -1, 0, false},
        {"leaving its field mid-arc", 0.125, 3, 1, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        for (const int msm : {RtcmEncoder::kMsm4, RtcmEncoder::kMsm7}) {
            SCOPED_TRACE(msm);
            RtcmEncoder encoder(msm);
            std::vector<std::unique_ptr<RawObsBlock>> sent;
            std::vector<unsigned char> frames;
            for (int k = 0; k < 6; ++k) {
                // The test for a negative `codeJumpAt` is needed because k >= -1 holds at each
                // epoch and would make the code jump from the start.
                const double jump = item.codeJumpAt >= 0 && k >= item.codeJumpAt ? 3000.0 : 0.0;
                const double code = 21000000.0 + 700.0 * k;
                // Taking jump / wavelength off the cycles cancels what the moved code adds, so the
                // phase itself runs on smoothly. With 3,000 m that is about 15,765 cycles: just
                // the code jumps, and the distance between the two grows.
                auto epoch =
                    Epoch(kSecond + k, L1(code + jump, item.cycles - jump / kL1Wavelength));
                const auto encoded = encoder.Encode(*epoch);
                frames.insert(frames.end(), encoded.begin(), encoded.end());
                sent.push_back(std::move(epoch));
            }
            EXPECT_EQ(encoder.Counts().phaseArcs, item.arcs);
            EXPECT_EQ(encoder.Counts().LeftOut(), 0U);
            RoundTrip trip;
            const std::vector<RawObsBlock*> got = trip.Decode(frames);
            // Stops here on a lost epoch, because the loop below pairs `got` and `sent` by index.
            ASSERT_EQ(got.size(), sent.size());
            double previousOffset = 0.0;
            for (std::size_t k = 0; k < got.size(); ++k) {
                SCOPED_TRACE(k);
                const double back = got[k]->PhaseRead(0, ObsC1);
                ASSERT_NE(back, 0.0);
                const double offset = sent[k]->PhaseRead(0, ObsC1) - back;
                // 0.004 cycles is about 0.8 mm. The phase step of MSM4 is about 0.56 mm, so
                // rounding costs up to about 0.0015 cycles and stays within it.
                EXPECT_NEAR(offset, std::round(offset), 0.004);  // whole cycles
                if (item.sameValues) {
                    EXPECT_EQ(std::round(offset), 0.0);
                }
                // Without a jump `codeJumpAt` is -1, which no k equals, so just the first epoch
                // starts an arc.
                const bool newArc = k == 0 || static_cast<double>(k) == item.codeJumpAt;
                if (!newArc) {
                    // Within an arc the offset must not move and bit 0 of the indicator, loss of
                    // lock, must be clear. A changed offset without that bit would look like a
                    // real jump in the phase.
                    EXPECT_EQ(std::round(offset), previousOffset);
                    EXPECT_EQ(got[k]->LliRead(0, ObsC1) & 1, 0);
                } else if (k > 0) {
                    EXPECT_EQ(got[k]->LliRead(0, ObsC1) & 1, 1) << "the new arc is a slip";
                }
                previousOffset = std::round(offset);
            }
        }
    }
}

TEST(RtcmEncoderTest, AnEpochRepeatingTheInstantBeforeIsCountedNotSentAgain) {
    test::TestHost host(false);
    RtcmEncoder encoder;
    auto first = Epoch(kSecond, test::Sample());
    auto other = Epoch(kSecond + 1, test::Sample());
    // Built from `first`, so it has the same instant. It is encoded directly after `first` and
    // before `other`.
    QualityProcObsBlock copy(first.get());
    EXPECT_FALSE(encoder.Encode(*first).empty());
    EXPECT_TRUE(encoder.Encode(copy).empty());
    EXPECT_FALSE(encoder.Encode(*other).empty());
    EXPECT_EQ(encoder.Counts().epochs, 2U);
    EXPECT_EQ(encoder.Counts().repeatedEpochs, 1U);

    // An epoch without a value to send gives no message and is counted.
    auto empty = Epoch(kSecond + 2, {});
    EXPECT_TRUE(encoder.Encode(*empty).empty());
    EXPECT_EQ(encoder.Counts().epochs, 2U);
    EXPECT_EQ(encoder.Counts().emptyEpochs, 1U);
}

// Each row holds one value that cannot be sent. The row's own counter must become 1 and the total
// must agree, so a value counted twice or under a second heading fails too.
TEST(RtcmEncoderTest, ValuesTheMessagesCannotCarryAreCounted) {
    struct Case {
        const char* name;
        std::vector<Observation> values;
        // Pointer to the counter this row should raise, read below with `.*`.
        std::uint64_t EncodeCounts::*counter;
        int msm;
    };
    const double code = 21000000.0;
    const double phase = code / kL1Wavelength;
    // The second code fails because the signals of a satellite share one rough range and each fine
    // part reaches only about 293 m to either side, so two codes 600 m apart cannot both fit. The
    // GLONASS phase fails because cycles cannot become a distance without the channel's
    // wavelength; 99 stands for no channel.
    const Case cases[] = {
        {"GPS 2D has no MSM signal",
         {{1, 0, ObsC1, code, phase, 0, 40, 0}, {1, 0, Obs3, code, 0, 0, 40, 0}},
         &EncodeCounts::signalsLeftOut,
         7},
        {"a satellite of another system",
         {{120, 0, ObsC1, code, phase, 0, 40, 0}},
         &EncodeCounts::satellitesLeftOut,
         7},
        {"a second code 600 m from the first",
         {{1, 0, ObsC1, code, phase, 0, 40, 0}, {1, 0, ObsP1, code + 600.0, 0, 0, 40, 0}},
         &EncodeCounts::pseudorangesLeftOut,
         7},
        {"a signal strength beyond 64 dB-Hz",
         {{1, 0, ObsC1, code, phase, 0, 70, 0}},
         &EncodeCounts::snrsLeftOut,
         7},
        {"a Doppler beyond the rough rate",
         {{1, 0, ObsC1, code, phase, 50000.0, 40, 0}},
         &EncodeCounts::dopplersLeftOut,
         7},
        {"a GLONASS phase without frequency channel",
         {{50, 99, ObsC1, code, 1.1e8, 0, 40, 0}},
         &EncodeCounts::phasesLeftOut,
         7},
        {"MSM4 carries no Doppler",
         {{1, 0, ObsC1, code, phase, 1000.0, 40, 0}},
         &EncodeCounts::dopplersNotCarried,
         4},
    };
    test::TestHost host(false);
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        RtcmEncoder encoder(item.msm);
        auto epoch = Epoch(kSecond, item.values);
        encoder.Encode(*epoch);
        EXPECT_EQ(encoder.Counts().*item.counter, 1U);
        // A Doppler that MSM4 has no field for is a limit of the chosen kind, so it has its own
        // counter and stays out of LeftOut().
        const bool failure = item.counter != &EncodeCounts::dopplersNotCarried;
        EXPECT_EQ(encoder.Counts().LeftOut(), failure ? 1U : 0U);
    }
}

// An empty body is how WriteGpsEphemeris refuses a value. Each row changes one field of an
// otherwise good ephemeris, so a refusal can be put down to that field.
TEST(RtcmEncoderTest, EphemerisFieldsOutOfRangeAreNotSentAnglesOfAnyTurnAre) {
    struct Case {
        const char* name;
        void (*change)(detail::GpsEphemeris&);
        bool sent;
    };
    // The clock bias field is a signed 22-bit count of 2^-31 s and ends near 0.00098 s, so 0.01
    // does not fit. The angle 4.5 is accepted because it can be sent as 4.5 - 2 pi, about -1.783.
    const Case cases[] = {
        {"as broadcast", [](detail::GpsEphemeris&) {}, true},
        {"an angle beyond pi", [](detail::GpsEphemeris& e) { e.omega0 = 4.5; }, true},
        {"a PRN beyond 63", [](detail::GpsEphemeris& e) { e.prn = 70; }, false},
        {"a clock bias beyond its field", [](detail::GpsEphemeris& e) { e.af0 = 0.01; }, false},
        {"a negative root of the semi-major axis", [](detail::GpsEphemeris& e) { e.sqrtA = -1.0; },
         false},
        {"not a number", [](detail::GpsEphemeris& e) { e.crs = std::nan(""); }, false},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        detail::GpsEphemeris eph;
        eph.prn = 5;
        eph.sqrtA = 5153.7;
        eph.toe = 590400.0;
        eph.toc = 590400.0;
        eph.omega0 = 1.0;
        item.change(eph);
        const std::vector<unsigned char> body = detail::WriteGpsEphemeris(eph);
        EXPECT_EQ(!body.empty(), item.sent);
        if (item.sent) {
            const auto back = detail::ReadGpsEphemeris(body);
            ASSERT_TRUE(back);
            // Compares the angles modulo a full turn: -1.783 read back for 4.5 differs by -2 pi,
            // whose remainder is 0.
            EXPECT_NEAR(std::remainder(back->omega0 - eph.omega0, 2.0 * M_PI), 0.0, 1e-8);
        }
    }
}

}  // namespace
}  // namespace gn::rtcm
