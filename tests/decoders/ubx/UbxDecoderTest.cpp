// The UBX decoder on hand-built frames: framing among other traffic and damage, RXM-RAWX with
// GPS L1 and L2C and GLONASS, the loss-of-lock policy, the legacy RXM-RAW, lying counts, time
// policies, navigation subframes, solutions and tracking.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "GnDecoder/decoders/ubx/UbxDecoder.h"
#include "GnDecoder/gnss/Calendar.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/gnss/Satellites.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "GnDecoder/status/PositionVelBlock.h"
#include "GnDecoder/status/SatEpochBlock.h"
#include "UbxFrameBuilders.h"
#include "support/DecoderChunks.h"
#include "support/TestHost.h"

namespace gn::test {
namespace {

using ubx::Append;
using ubx::Bytes;
using ubx::RawSatellite;
using ubx::RawxMeasurement;

// Each test builds UBX frames in memory, feeds them to a decoder and checks two results: the
// blocks handed to its sink and the counts of frames decoded, skipped, damaged or passed over as
// garbage. Most tests go through Decode, which feeds the stream in one piece, calls Finish and
// leaves the blocks in a Blocks object that the test owns. The first two use DecodeInChunks
// instead and compare a run on the whole stream with runs cut at other sizes. Decoder state, such
// as the latest time, lock times and GLONASS channels, builds up within one stream, so the order
// in which frames are appended is part of each test.
constexpr int kWeek = 2024;

// The blocks of one decode, kept until the end of the test.
struct Blocks {
    // Owned blocks in order of arrival. The struct can still be copied, and a copy would delete
    // the same blocks a second time, so it is passed by reference.
    std::vector<NotifyData*> all;
    ~Blocks() {
        for (NotifyData* block : all) {
            block->Delete();
        }
    }
    // Picks the blocks of one type by dynamic_cast and keeps their order of arrival. The pointers
    // stay owned by Blocks, so they must not be used after it is gone, and no test deletes them.
    template <typename T>
    std::vector<T*> Of() const {
        std::vector<T*> found;
        for (NotifyData* block : all) {
            if (auto* typed = dynamic_cast<T*>(block)) {
                found.push_back(typed);
            }
        }
        return found;
    }
};

// Blocks are appended to the caller's object, which outlives the decoder made here. The counts are
// returned by value, so they remain valid once the decoder is destroyed.
DecoderCounts Decode(const Bytes& stream, Blocks& blocks, const DecoderOptions& options = {}) {
    gn::ubx::UbxDecoder decoder([&](NotifyData* block) { blocks.all.push_back(block); }, options);
    decoder.Feed(stream);
    // Tells the decoder that no more bytes follow. Input still waiting for its missing bytes can
    // be settled only now, so the counts are read after this call.
    decoder.Finish();
    return decoder.CommonCounts();
}

// Satellites are found by identifier, so a test need not rely on their order in the epoch. The
// result is -1 if the satellite is absent; callers assert that it is not negative before they use
// it as an index.
int IndexOf(RawObsBlock& epoch, int id) {
    for (int i = 0; i < epoch.NumSat(); ++i) {
        if (epoch.IdRead(i) == id) {
            return i;
        }
    }
    return -1;
}

// A reason that never occurred has no entry in the map, and this returns 0 for it. A misspelt key
// therefore also reads as 0, which matters for the checks that expect 0.
std::uint64_t CountOf(const std::map<std::string, std::uint64_t>& counts, const std::string& key) {
    const auto found = counts.find(key);
    return found == counts.end() ? 0 : found->second;
}

// RXM-SFRB (02 11): channel, SV id, ten words of 24 data bits (parity removed).
Bytes Sfrb(int sv, const std::array<std::uint32_t, 10>& words) {
    // The payload is 2 bytes of header and 10 words of 4 bytes, 42 in all. Byte 0, the channel,
    // stays 0; word i starts at 2 + 4 * i, so the last one fills bytes 38 to 41.
    Bytes p(42);
    p[1] = static_cast<unsigned char>(sv);
    for (std::size_t i = 0; i < words.size(); ++i) {
        ubx::Put(p, 2 + 4 * i, words[i], 4);
    }
    return ubx::Frame(0x02, 0x11, p);
}

// Sets bits `first` to `first + length - 1` (numbered 1 to 24 from the top) of a data word.
void PutBits(std::uint32_t& word, int first, int length, std::uint32_t value) {
    // Copies the value from its highest bit down, clearing each target bit first so that a field
    // can be written twice. With first 1, length 8 and value 0x8B the word becomes 0x8B0000; with
    // first 20, length 3 and value 2 the bits land on shifts 4 to 2 and give 8. The field must end
    // at bit 24 or before, else the shift count turns negative. Value bits above the length are
    // ignored.
    for (int i = 0; i < length; ++i) {
        const int bit = first + i;
        const std::uint32_t one = (value >> (length - 1 - i)) & 1U;
        word = (word & ~(1U << (24 - bit))) | one << (24 - bit);
    }
}

// Subframes 1 to 3 of one issue of data with a 10-bit week, every other field 0.
std::array<std::array<std::uint32_t, 10>, 3> EphemerisSubframes(int week10) {
    // The array starts at 0, so only the fields needed to recognise and join the subframes are set
    // below. Word numbers count from 0 here: w[0] is the first word of a subframe, with the
    // preamble 0x8B, and w[1] is the handover word.
    std::array<std::array<std::uint32_t, 10>, 3> subframes{};
    for (std::size_t k = 0; k < 3; ++k) {
        std::array<std::uint32_t, 10>& w = subframes[k];
        PutBits(w[0], 1, 8, 0x8B);
        PutBits(w[1], 1, 17, static_cast<std::uint32_t>(100 + k));  // HOW: TOW count
        // The subframe number, 1 to 3, sits in bits 20 to 22 of the handover word and tells the
        // decoder which part of the ephemeris it holds.
        PutBits(w[1], 20, 3, static_cast<std::uint32_t>(k + 1));
    }
    // The week fills the top ten bits of the third word: 69 is stored as 69 << 14, or 0x114000.
    PutBits(subframes[0][2], 1, 10, static_cast<std::uint32_t>(week10));
    // The issue of data has to agree across the three subframes, or they would belong to different
    // ephemerides and could not be joined. 0x21 is written to each of them.
    PutBits(subframes[0][7], 1, 8, 0x21);  // IODC, low 8 bits
    PutBits(subframes[1][2], 1, 8, 0x21);  // IODE
    PutBits(subframes[2][9], 1, 8, 0x21);  // IODE
    return subframes;
}

class UbxDecoderTest : public testing::Test {
protected:
    // No test refers to this member: it acts through its constructor and destructor alone.
    // GoogleTest builds a new fixture for each test, so each one gets its own host.
    TestHost host_;
};

// A run on the whole stream is checked against exact counts and then serves as the reference for
// chunks of each size from 1 byte to the full stream. A frame, a sentence or a sync pair is thus
// split at every possible place.
TEST_F(UbxDecoderTest, FramesAmongOtherTrafficGiveTheSameBlocksAndCountsForAnyChunks) {
    Bytes stream;
    Append(stream, std::string("# a capture of a receiver\n"));
    Append(stream, Bytes{0x00, 0xB5, 0x13, 0x62});  // garbage, a lone sync byte among it
    Append(stream, std::string("$GPGGA,055911.00,3552.37449,N,13823.38721,E,2,08*7C\r\n"));
    const RawxMeasurement g5{
        .pr = 2.1e7, .cp = 1.1e8, .doppler = 100.0F, .svId = 5, .lockMs = 5000, .cno = 45};
    Append(stream, ubx::Rawx(100.5, kWeek, {g5}));
    Bytes damaged = ubx::Rawx(101.5, kWeek, {g5});
    damaged[20] ^= 0x40;  // a flipped bit: the checksum fails
    Append(stream, damaged);
    Append(stream, ubx::Frame(0x0A, 0x04, Bytes{1, 2, 3}));  // MON-VER: not read
    RawxMeasurement later = g5;
    // The frame of 101.5 s is lost to its checksum, so the next good epoch is 2 s after the first,
    // and the lock time grows by the same 2000 ms.
    later.lockMs = 7000;
    Append(stream, ubx::Rawx(102.5, kWeek, {later}));
    const Bytes last = ubx::Rawx(103.5, kWeek, {later});
    Append(stream, Bytes(last.begin(), last.begin() + 20));  // cut by the end of the input

    // Each run needs a new decoder, since one that had already seen the stream would hold its last
    // epoch time and drop the repeated epochs as not advancing.
    const auto make = [](Decoder::Sink sink) {
        return std::make_unique<gn::ubx::UbxDecoder>(std::move(sink), DecoderOptions{});
    };
    const Decoded whole = DecodeInChunks(stream, 0, make);
    EXPECT_EQ(whole.records.size(), 2U);
    // The message that is not read still counts as a frame, since its framing and checksum are
    // good: two RXM-RAWX and one MON-VER.
    EXPECT_EQ(whole.counts.frames, 3U);
    EXPECT_EQ(CountOf(whole.counts.decoded, "RawObsBlock"), 2U);
    EXPECT_EQ(CountOf(whole.counts.skipped, "comment line"), 1U);
    EXPECT_EQ(CountOf(whole.counts.skipped, "NMEA sentence"), 1U);
    EXPECT_EQ(CountOf(whole.counts.skipped, "unknown message"), 1U);
    EXPECT_EQ(CountOf(whole.counts.damaged, "bad checksum"), 1U);
    EXPECT_EQ(CountOf(whole.counts.damaged, "cut frame"), 1U);
    EXPECT_EQ(whole.counts.Damaged(), 2U);
    // Everything but the three frames accepted is outside a frame.
    const std::size_t framed = ubx::Rawx(0, 0, {g5}).size() * 2 + 11;
    // The 11 bytes are the MON-VER frame: 2 sync, 2 class and id, 2 length, 3 payload and 2
    // checksum. The comment line, the NMEA sentence, the damaged frame and the cut frame all count
    // as garbage bytes here, though they are also counted as skipped or damaged.
    EXPECT_EQ(whole.counts.garbageBytes, stream.size() - framed);
    for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        const Decoded pieces = DecodeInChunks(stream, chunk, make);
        // An assertion that stops the test, so that one fault in chunking does not repeat for
        // hundreds of sizes.
        ASSERT_EQ(pieces.records, whole.records) << "chunks of " << chunk;
        ASSERT_EQ(pieces.counts, whole.counts) << "chunks of " << chunk;
    }
}

// A failed checksum is damage where a frame was due (at the start, after a frame or a
// sentence); after other bytes it is a sync that other binary traffic holds by chance, counted
// as garbage, for any chunks.
TEST_F(UbxDecoderTest, AFailedChecksumIsDamageOnlyWhereAFrameWasDue) {
    const RawxMeasurement g5{.pr = 2.1e7, .cp = 1.1e8, .svId = 5, .lockMs = 5000, .cno = 45};
    Bytes damaged = ubx::Rawx(101.0, kWeek, {g5});
    // Byte 20 is byte 14 of the payload, in the reserved end of the RXM-RAWX header. No
    // measurement changes, so nothing but the checksum can reveal the flipped bit.
    damaged[20] ^= 0x40;
    // A complete frame in form: length 3, payload 07 08 09 and then 0A 0B where the checksum
    // belongs. The checksum of these bytes would be 1E 50, so the check fails.
    const Bytes falseSync = {0xB5, 0x62, 0x01, 0x02, 0x03, 0x00, 0x07, 0x08, 0x09, 0x0A, 0x0B};
    const Bytes other = {0xD3, 0x00, 0x13, 0x3E, 0xD7};  // another protocol's bytes
    // The sum after the asterisk does not match the text, which would give 67. The case still
    // expects one damage in total, that of the frame after the sentence, so the sentence itself
    // adds none.
    const std::string nmea = "$GPZDA,12*00\r\n";
    struct Case {
        const char* what;
        std::vector<Bytes> parts;
        std::uint64_t damaged;
    };
    // The last case holds the same damaged frame as the first three, yet expects no damage: what
    // comes before the sync decides, not the frame.
    const Case cases[] = {
        {"at the start", {damaged}, 1},
        {"after a frame", {ubx::Rawx(100.0, kWeek, {g5}), damaged}, 1},
        {"after a sentence", {Bytes(nmea.begin(), nmea.end()), damaged}, 1},
        {"after other bytes", {ubx::Rawx(100.0, kWeek, {g5}), other, falseSync}, 0},
        {"after other bytes, damaged", {ubx::Rawx(100.0, kWeek, {g5}), other, damaged}, 0},
    };
    const auto make = [](Decoder::Sink sink) {
        return std::make_unique<gn::ubx::UbxDecoder>(std::move(sink), DecoderOptions{});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes stream;
        for (const Bytes& part : c.parts) {
            Append(stream, part);
        }
        // A good frame ends each stream, to show that the decoder finds its way back after the
        // failed one. The cases that also begin with a good frame have two epochs, the others one,
        // hence the check for at least one below.
        Append(stream, ubx::Rawx(102.0, kWeek, {g5}));
        const Decoded whole = DecodeInChunks(stream, 0, make);
        EXPECT_EQ(CountOf(whole.counts.damaged, "bad checksum"), c.damaged);
        EXPECT_EQ(whole.counts.Damaged(), c.damaged);
        EXPECT_GE(CountOf(whole.counts.decoded, "RawObsBlock"), 1U);
        for (std::size_t chunk = 1; chunk <= stream.size(); chunk += 3) {
            const Decoded pieces = DecodeInChunks(stream, chunk, make);
            ASSERT_EQ(pieces.counts, whole.counts) << "chunks of " << chunk;
        }
    }
}

// With a false length of 32767 the decoder waits for bytes that never come, while two real frames
// lie inside the supposed payload. At the end of the input it has to give up that sync and search
// again from just behind it.
TEST_F(UbxDecoderTest, AFalseSyncWithALengthBeyondTheDataHidesNoFrameAtTheEnd) {
    Bytes stream;
    Append(stream, Bytes{0xB5, 0x62, 0x02, 0x15, 0xFF, 0x7F});  // claims 32767 bytes
    const RawxMeasurement g5{.pr = 2.1e7, .cp = 1.1e8, .svId = 5, .lockMs = 5000, .cno = 45};
    Append(stream, ubx::Rawx(100.0, kWeek, {g5}));
    Append(stream, ubx::Rawx(101.0, kWeek, {g5}));
    Blocks blocks;
    const DecoderCounts counts = Decode(stream, blocks);
    EXPECT_EQ(blocks.Of<RawObsBlock>().size(), 2U);
    EXPECT_EQ(CountOf(counts.damaged, "length beyond the data"), 1U);
    EXPECT_EQ(CountOf(counts.damaged, "cut frame"), 0U);
    // Only the six bytes of the false header are garbage. A higher number would mean that bytes of
    // the real frames were thrown away with it.
    EXPECT_EQ(counts.garbageBytes, 6U);
}

// Several signals of one satellite have to be gathered into one entry of the epoch: six
// measurements in the message become three satellites, as G12 and R09 have two each, R03 has one
// and Galileo is left out.
TEST_F(UbxDecoderTest, RawxWithGpsL1L2cAndGlonassGivesValuesSignalTypesAndChannels) {
    // In trkStat, 0x01 marks a valid code, 0x02 a valid phase, 0x04 a resolved half cycle and 0x08
    // a half cycle already subtracted. freqId is the GLONASS channel plus 7, so 7 - 2 is channel
    // -2.
    const std::vector<RawxMeasurement> ms = {
        {.pr = 21000000.125,
         .cp = 110356789.5,
         .doppler = -1234.5F,
         .gnssId = 0,
         .svId = 12,
         .sigId = 0,
         .lockMs = 20000,
         .cno = 47,
         .trkStat = 0x0F},
        {.pr = 21000003.5,
         .cp = 85993412.25,
         .doppler = -961.875F,
         .gnssId = 0,
         .svId = 12,
         .sigId = 4,
         .lockMs = 20000,
         .cno = 40,
         .trkStat = 0x07},
        {.pr = 19500000.25,
         .cp = 104271234.75,
         .doppler = 2100.0F,
         .gnssId = 6,
         .svId = 9,
         .sigId = 0,
         .freqId = 7 - 2,
         .lockMs = 30000,
         .cno = 44,
         .trkStat = 0x07},
        {.pr = 19500002.0,
         .cp = 81099848.0,
         .doppler = 1633.25F,
         .gnssId = 6,
         .svId = 9,
         .sigId = 2,
         .freqId = 7 - 2,
         .lockMs = 30000,
         .cno = 38,
         .trkStat = 0x03},
        // A GLONASS satellite whose channel nobody gave: its phase is left out.
        {.pr = 20500000.0,
         .cp = 109000000.0,
         .gnssId = 6,
         .svId = 3,
         .sigId = 0,
         .freqId = 255,
         .lockMs = 1000,
         .cno = 30,
         .trkStat = 0x07},
        // Galileo: skipped.
        {.pr = 23000000.0, .cp = 120000000.0, .gnssId = 2, .svId = 11, .sigId = 0, .cno = 41},
    };
    Blocks blocks;
    const DecoderCounts counts = Decode(ubx::Rawx(345600.992, kWeek, ms), blocks);
    const std::vector<RawObsBlock*> epochs = blocks.Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 1U);
    RawObsBlock& epoch = *epochs[0];
    EXPECT_EQ(epoch.Week(), kWeek);
    EXPECT_DOUBLE_EQ(epoch.Sec(), 345600.992);  // the receiver's time, never rounded
    EXPECT_EQ(epoch.NumSat(), 3);
    EXPECT_TRUE(epoch.UseL2CWithLegacyFallback());

    // The identifier of a GPS satellite is its number; those of GLONASS go through SatelliteId, so
    // that G09 and R09 do not collide.
    const int g12 = IndexOf(epoch, 12);
    ASSERT_GE(g12, 0);
    EXPECT_DOUBLE_EQ(epoch.CodeRead(g12, ObsC1), 21000000.125);
    EXPECT_DOUBLE_EQ(epoch.PhaseRead(g12, ObsC1), 110356789.5);
    EXPECT_DOUBLE_EQ(epoch.DopplerRead(g12, ObsC1), -1234.5);
    EXPECT_FLOAT_EQ(epoch.SNRRead(g12, ObsC1), 47.0F);
    // The first sight of a signal is not flagged as a loss of lock, although there is no earlier
    // lock time to compare it with.
    EXPECT_EQ(epoch.LliRead(g12, ObsC1), 0);
    // L2 CM is RINEX 2S, which the table gives Obs12.
    EXPECT_DOUBLE_EQ(epoch.CodeRead(g12, Obs12), 21000003.5);
    EXPECT_DOUBLE_EQ(epoch.PhaseRead(g12, Obs12), 85993412.25);
    EXPECT_EQ(epoch.FreqIdRead(g12), 0);

    const int r9 = IndexOf(epoch, SatelliteId(System::kGlonass, 9));
    ASSERT_GE(r9, 0);
    EXPECT_EQ(epoch.FreqIdRead(r9), FrequencyIdOfChannel(-2));
    EXPECT_DOUBLE_EQ(epoch.PhaseRead(r9, ObsC1), 104271234.75);
    EXPECT_DOUBLE_EQ(epoch.CodeRead(r9, Obs12), 19500002.0);
    EXPECT_DOUBLE_EQ(epoch.PhaseRead(r9, Obs12), 81099848.0);
    // trkStat 0x03 lacks the bit 0x04, so the phase is kept but marked with 2. The L1 signal of
    // the same satellite has that bit, so the state belongs to the signal and not to the
    // satellite.
    EXPECT_EQ(epoch.LliRead(r9, Obs12), 2);  // half cycle unresolved

    const int r3 = IndexOf(epoch, SatelliteId(System::kGlonass, 3));
    ASSERT_GE(r3, 0);
    EXPECT_DOUBLE_EQ(epoch.CodeRead(r3, ObsC1), 20500000.0);
    // The wavelength of a GLONASS phase depends on the channel, so a phase without one cannot be
    // turned into metres. The code needs no channel and is kept; a phase that is left out reads as
    // 0.
    EXPECT_EQ(epoch.PhaseRead(r3, ObsC1), 0.0);
    EXPECT_EQ(CountOf(counts.skipped, "GLONASS phase without a channel"), 1U);
    EXPECT_EQ(CountOf(counts.skipped, "other system"), 1U);
    EXPECT_EQ(counts.Damaged(), 0U);
}

// Needs both epochs in one stream, as the channel is remembered by the decoder and lost with it.
TEST_F(UbxDecoderTest, AGlonassChannelGivenOnceServesTheSatellitesLaterMeasurements) {
    // The first epoch gives R05's channel; the second has freqId unknown, the channel stays.
    // A slot the receiver does not know (255) names no satellite.
    const RawxMeasurement known{.pr = 2.0e7,
                                .cp = 1.07e8,
                                .gnssId = 6,
                                .svId = 5,
                                .freqId = 7 + 3,
                                .lockMs = 4000,
                                .cno = 40,
                                .trkStat = 0x07};
    RawxMeasurement unknownChannel = known;
    unknownChannel.freqId = 255;
    // Lock grows by 1000 ms over the 1 s between the epochs, so this measurement differs from the
    // first in its channel alone.
    unknownChannel.lockMs = 5000;
    RawxMeasurement unknownSlot = known;
    unknownSlot.svId = 255;
    Bytes stream = ubx::Rawx(100.0, kWeek, {known});
    Append(stream, ubx::Rawx(101.0, kWeek, {unknownChannel, unknownSlot}));
    Blocks blocks;
    const DecoderCounts counts = Decode(stream, blocks);
    const std::vector<RawObsBlock*> epochs = blocks.Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 2U);
    // Two measurements were sent and one satellite remains: the one in slot 255 is dropped and
    // counted, without harm to the other.
    ASSERT_EQ(epochs[1]->NumSat(), 1);
    EXPECT_EQ(epochs[1]->IdRead(0), SatelliteId(System::kGlonass, 5));
    EXPECT_EQ(epochs[1]->FreqIdRead(0), FrequencyIdOfChannel(3));
    EXPECT_DOUBLE_EQ(epochs[1]->PhaseRead(0, ObsC1), 1.07e8);
    EXPECT_EQ(CountOf(counts.skipped, "satellite without an identifier"), 1U);
    EXPECT_EQ(CountOf(counts.skipped, "GLONASS phase without a channel"), 0U);
}

// The first epoch of each case only sets the state that the second is compared with, so the check
// looks at the second. In the result, 1 stands for a possible slip and 2 for an unresolved half
// cycle; 3 is both.
TEST_F(UbxDecoderTest, LossOfLockFollowsTheLockTimeAndTheHalfCycleState) {
    struct Case {
        const char* what;
        int lockBefore;
        int trkBefore;
        double elapsed;  // s
        int lockAfter;
        int trkAfter;
        int lli;
    };
    // Over 1 s a lock of 20000 ms should reach 21000. After 2 s it should be 22000, so 21000 means
    // that the lock was lost and regained in between. The counter stops at 64500, so a rise from
    // 64000 by just 500 in 1 s is no slip: without an exception for the cap, each long lock would
    // be flagged. A change of bit 0x08 shifts the phase by half a cycle, which is a slip even if
    // the lock time grew as it should.
    const Case cases[] = {
        {"lock grew with the time", 20000, 0x0F, 1.0, 21000, 0x0F, 0},
        {"lock fell", 20000, 0x0F, 1.0, 500, 0x0F, 1},
        {"lock grew less than the time", 20000, 0x0F, 2.0, 21000, 0x0F, 1},
        {"lock at its cap stays there", 64500, 0x0F, 1.0, 64500, 0x0F, 0},
        {"lock reaches its cap", 64000, 0x0F, 1.0, 64500, 0x0F, 0},
        {"half cycle subtracted now", 20000, 0x07, 1.0, 21000, 0x0F, 1},
        {"half cycle no longer subtracted", 20000, 0x0F, 1.0, 21000, 0x07, 1},
        {"half cycle unresolved", 20000, 0x03, 1.0, 21000, 0x03, 2},
        {"half cycle unresolved after a slip", 20000, 0x03, 1.0, 10, 0x03, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawxMeasurement m{.pr = 2.2e7,
                          .cp = 1.2e8,
                          .svId = 7,
                          .lockMs = c.lockBefore,
                          .cno = 40,
                          .trkStat = c.trkBefore};
        Bytes stream = ubx::Rawx(1000.0, kWeek, {m});
        m.lockMs = c.lockAfter;
        m.trkStat = c.trkAfter;
        Append(stream, ubx::Rawx(1000.0 + c.elapsed, kWeek, {m}));
        Blocks blocks;
        Decode(stream, blocks);
        const std::vector<RawObsBlock*> epochs = blocks.Of<RawObsBlock>();
        ASSERT_EQ(epochs.size(), 2U);
        EXPECT_EQ(epochs[1]->LliRead(0, ObsC1), c.lli);
    }
}

// Checksum and length are right in these frames, so the count inside the payload is the only thing
// wrong. A decoder that believed it would read past the end of the message.
TEST_F(UbxDecoderTest, CountsClaimingMoreThanThePayloadHoldsAreDamage) {
    const RawxMeasurement g5{.pr = 2.1e7, .cp = 1.1e8, .svId = 5, .lockMs = 5000, .cno = 45};
    const RawSatellite s5{.cp = 1.1e8, .pr = 2.1e7, .sv = 5, .cno = 45};
    struct Case {
        const char* what;
        Bytes frame;
    };
    // The last argument of Rawx and Raw replaces the true count. 0x81 is 129; read as a signed
    // byte it would be -127, which passes a check that looks only for too large a number.
    const Case cases[] = {
        {"RXM-RAWX", ubx::Rawx(100.0, kWeek, {g5, g5}, 3)},
        {"RXM-RAWX with the high bit set", ubx::Rawx(100.0, kWeek, {g5}, 0x81)},
        {"RXM-RAW", ubx::Raw(100000, 1481, {s5}, 2)},
        {"RXM-SFRBX", ubx::Sfrbx(0, 5, 0, {1, 2, 3})},
        {"NAV-SAT", ubx::NavSat(100000, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sfrbx and NavSat are given no count to replace, so these two frames are altered
        // afterwards. The payload starts at byte 6, behind sync, class, id and length.
        Bytes frame = c.frame;
        if (std::string(c.what) == "RXM-SFRBX") {
            // numWords says 10 words of the three the payload holds.
            frame[6 + 4] = 10;
            // Frame is built anew from the altered payload, without the old header and the last
            // two bytes, to get a matching checksum. Otherwise the message would fail as a bad
            // checksum and its count would never be looked at.
            frame = ubx::Frame(frame[2], frame[3], Bytes(frame.begin() + 6, frame.end() - 2));
        } else if (std::string(c.what) == "NAV-SAT") {
            frame[6 + 5] = 30;
            frame = ubx::Frame(frame[2], frame[3], Bytes(frame.begin() + 6, frame.end() - 2));
        }
        Blocks blocks;
        const DecoderCounts counts = Decode(frame, blocks);
        EXPECT_TRUE(blocks.all.empty());
        EXPECT_EQ(CountOf(counts.damaged, "count beyond the payload"), 1U);
        // The frame itself was accepted: damage to the content is counted in addition to the
        // frame, not in place of it.
        EXPECT_EQ(counts.frames, 1U);
    }
}

// The times sent in the known week are 100, 100, 99 and 101 s. The repeated 100 and the 99 are
// dropped, and 101 is accepted because it is compared with the last epoch kept.
TEST_F(UbxDecoderTest, EpochsOfWeekZeroOrWhoseTimeDoesNotAdvanceAreCountedAndDropped) {
    const RawxMeasurement g5{.pr = 2.1e7, .cp = 1.1e8, .svId = 5, .lockMs = 5000, .cno = 45};
    Bytes stream = ubx::Rawx(50.0, 0, {g5});
    Append(stream, ubx::Rawx(100.0, kWeek, {g5}));
    Append(stream, ubx::Rawx(100.0, kWeek, {g5}));
    Append(stream, ubx::Rawx(99.0, kWeek, {g5}));
    Append(stream, ubx::Rawx(101.0, kWeek, {g5}));
    Blocks blocks;
    const DecoderCounts counts = Decode(stream, blocks);
    const std::vector<RawObsBlock*> epochs = blocks.Of<RawObsBlock>();
    ASSERT_EQ(epochs.size(), 2U);
    EXPECT_DOUBLE_EQ(epochs[0]->Sec(), 100.0);
    EXPECT_DOUBLE_EQ(epochs[1]->Sec(), 101.0);
    // Week 0: the receiver did not know the time, which no reference date mends.
    EXPECT_EQ(CountOf(counts.skipped, "unknown time"), 1U);
    EXPECT_EQ(CountOf(counts.skipped, "no time reference"), 0U);
    EXPECT_EQ(CountOf(counts.skipped, "time not advancing"), 2U);
    EXPECT_EQ(counts.Damaged(), 0U);
}

// A week beyond the calendar (after 2199) dates nothing a file can hold: the message is damage,
// and the epochs after it still advance from the last good one.
TEST_F(UbxDecoderTest, WeeksBeyondTheCalendarAreDamage) {
    const RawxMeasurement g5{.pr = 2.1e7, .cp = 1.1e8, .svId = 5, .lockMs = 5000, .cno = 45};
    const RawSatellite s5{.cp = 1.1e8, .pr = 2.1e7, .sv = 5, .cno = 45};
    const int last = LastGpsWeek();
    ubx::Pvt pvt;
    // This date lies in a week that is still allowed, so the NAV-PVT case fails by its date and
    // would pass a check of the week number alone.
    pvt.iTowMs = 3 * 86400000 + 60000;  // Wednesday 2200-01-01, 00:01 of the last week
    pvt.year = 2200;
    pvt.month = 1;
    pvt.day = 1;
    struct Case {
        const char* what;
        Bytes frame;
        bool damage;
    };
    const Case cases[] = {
        {"RXM-RAWX of the last week", ubx::Rawx(100.0, last, {g5}), false},
        {"RXM-RAWX after the last week", ubx::Rawx(100.0, last + 1, {g5}), true},
        {"RXM-RAWX of week 65535", ubx::Rawx(100.0, 65535, {g5}), true},
        {"RXM-RAW of the last week", ubx::Raw(100000, last, {s5}), false},
        {"RXM-RAW of week 32767", ubx::Raw(100000, 32767, {s5}), true},
        {"NAV-SOL of week 32767", ubx::NavSol(100000, 0, 32767, {1, 2, 3}, {0, 0, 0}), true},
        {"NAV-PVT of 2200", ubx::NavPvt(pvt), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes stream = c.frame;
        // A good epoch of an ordinary week follows each case. Had a damaged week been stored as
        // the latest time, this epoch would seem to go backwards and be dropped.
        Append(stream, ubx::Rawx(200.0, kWeek, {g5}));
        Blocks blocks;
        const DecoderCounts counts = Decode(stream, blocks);
        EXPECT_EQ(CountOf(counts.damaged, "field out of range"), c.damage ? 1U : 0U);
        const std::vector<RawObsBlock*> epochs = blocks.Of<RawObsBlock>();
        // Covers the accepted cases as well: an epoch given out in the last week must still have a
        // civil date, not merely a week number within the limit.
        for (RawObsBlock* epoch : epochs) {
            EXPECT_TRUE(HasCivilDate(epoch->Week() * kSecondsPerWeek + epoch->Sec()));
        }
        for (PositionVelBlock* solution : blocks.Of<PositionVelBlock>()) {
            EXPECT_LE(solution->week, last);
        }
        if (c.damage) {
            ASSERT_EQ(epochs.size(), 1U);
            EXPECT_EQ(epochs[0]->Week(), kWeek);
        }
    }
}

// A measurement value that is no number is damage: the measurement is left out, the rest of its
// epoch kept.
TEST_F(UbxDecoderTest, MeasurementValuesThatAreNoNumberAreDamage) {
    // Comparisons with NaN are false, so a test for values outside a range does not catch it; it
    // takes a test for a finite value.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const RawxMeasurement g5{.pr = 2.1e7, .cp = 1.1e8, .svId = 5, .lockMs = 5000, .cno = 45};
    RawxMeasurement g6 = g5;
    g6.svId = 6;
    const RawSatellite s5{.cp = 1.1e8, .pr = 2.1e7, .sv = 5, .cno = 45};
    RawSatellite s6 = s5;
    s6.sv = 6;
    RawxMeasurement nanCode = g5;
    nanCode.pr = nan;
    RawxMeasurement infPhase = g5;
    infPhase.cp = inf;
    RawxMeasurement nanDoppler = g5;
    nanDoppler.doppler = std::numeric_limits<float>::quiet_NaN();
    RawSatellite rawNanCode = s5;
    rawNanCode.pr = nan;
    RawSatellite rawInfPhase = s5;
    rawInfPhase.cp = -inf;
    struct Case {
        const char* what;
        Bytes frame;
    };
    // The bad measurement comes first and a good one of satellite 6 second, so the decoder has to
    // go on after the damage. One bad field drops the whole measurement: with an infinite phase
    // the good code is not kept either.
    const Case cases[] = {
        {"RXM-RAWX code", ubx::Rawx(100.0, kWeek, {nanCode, g6})},
        {"RXM-RAWX phase", ubx::Rawx(100.0, kWeek, {infPhase, g6})},
        {"RXM-RAWX Doppler", ubx::Rawx(100.0, kWeek, {nanDoppler, g6})},
        {"RXM-RAW code", ubx::Raw(100000, kWeek, {rawNanCode, s6})},
        {"RXM-RAW phase", ubx::Raw(100000, kWeek, {rawInfPhase, s6})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Blocks blocks;
        const DecoderCounts counts = Decode(c.frame, blocks);
        // Damage is counted once for the measurement, while its message is still decoded to an
        // epoch.
        EXPECT_EQ(CountOf(counts.damaged, "field out of range"), 1U);
        const std::vector<RawObsBlock*> epochs = blocks.Of<RawObsBlock>();
        ASSERT_EQ(epochs.size(), 1U);
        ASSERT_EQ(epochs[0]->NumSat(), 1);
        EXPECT_EQ(epochs[0]->IdRead(0), 6);
        EXPECT_TRUE(std::isfinite(epochs[0]->CodeRead(0, ObsC1)));
        EXPECT_TRUE(std::isfinite(epochs[0]->PhaseRead(0, ObsC1)));
    }
}

// Each case is a single epoch, so its flags come from the message's own fields and not from a
// comparison with an earlier lock time.
TEST_F(UbxDecoderTest, LegacyRawTakesItsLossOfLockFromLliAndMesQi) {
    struct Case {
        int mesQI;
        int lli;
        bool code;
        bool phase;
        int expected;
    };
    // Quality 5 and above keeps code and phase, 4 the code alone, and 3 nothing. At 5 and 4 the
    // slip flag 1 is set even if the message's lli is 0; at 6 and 7 the lli passes through
    // unchanged.
    const Case cases[] = {
        {7, 0, true, true, 0}, {6, 2, true, true, 2},  {5, 3, true, true, 3},
        {5, 0, true, true, 1}, {4, 0, true, false, 1}, {3, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mesQI " << c.mesQI << " lli " << c.lli);
        const RawSatellite s{.cp = 107066545.25,
                             .pr = 20374092.0625,
                             .doppler = -955.875F,
                             .sv = 18,
                             .mesQI = c.mesQI,
                             .cno = 49,
                             .lli = c.lli};
        // Week 1481 (2008) is a full week, as the message gives it.
        Blocks blocks;
        const DecoderCounts counts = Decode(ubx::Raw(107964999, 1481, {s}), blocks);
        const std::vector<RawObsBlock*> epochs = blocks.Of<RawObsBlock>();
        ASSERT_EQ(epochs.size(), 1U);
        RawObsBlock& epoch = *epochs[0];
        EXPECT_EQ(epoch.Week(), 1481);
        EXPECT_DOUBLE_EQ(epoch.Sec(), 107964.999);
        // An epoch whose only measurement is dropped is still given out, with no satellites. The
        // reads below use index 0, so this case has to end here.
        if (!c.code) {
            EXPECT_EQ(epoch.NumSat(), 0);
            EXPECT_EQ(CountOf(counts.skipped, "measurement of low quality"), 1U);
            continue;
        }
        ASSERT_EQ(epoch.NumSat(), 1);
        EXPECT_DOUBLE_EQ(epoch.CodeRead(0, ObsC1), 20374092.0625);
        EXPECT_DOUBLE_EQ(epoch.DopplerRead(0, ObsC1), -955.875);
        EXPECT_EQ(epoch.PhaseRead(0, ObsC1), c.phase ? 107066545.25 : 0.0);
        EXPECT_EQ(epoch.LliRead(0, ObsC1), c.expected);
    }
}

// Both weeks leave 69 when divided by 1024, since 1093 = 1024 + 69 and 2117 = 2 * 1024 + 69. The
// subframes are identical in the two runs, so the difference in the result can come only from the
// epoch before them.
TEST_F(UbxDecoderTest, TenBitWeeksOfSubframesArePlacedByTheReceiversFullWeek) {
    // Week 69 of ten bits is 1093 or, after the rollover of 2019, 2117: the week of the
    // RXM-RAW epoch before the subframes decides.
    for (const int fullWeek : {1093, 2117}) {
        SCOPED_TRACE(fullWeek);
        const RawSatellite s{.cp = 1.1e8, .pr = 2.1e7, .sv = 5, .cno = 45};
        // The epoch has to precede the subframes in the stream, as it brings the full week by
        // which they are placed.
        Bytes stream = ubx::Raw(345600000, fullWeek, {s});
        for (const auto& words : EphemerisSubframes(69)) {
            Append(stream, Sfrb(5, words));
        }
        Blocks blocks;
        const DecoderCounts counts = Decode(stream, blocks);
        const std::vector<RawEphBlock*> ephemerides = blocks.Of<RawEphBlock>();
        // Three subframes give one ephemeris, given out once the set is complete.
        ASSERT_EQ(ephemerides.size(), 1U);
        const GpsEphemerisFields fields = FromKepler(*ephemerides[0]->GetKepler());
        EXPECT_EQ(fields.prn, 5);
        EXPECT_EQ(fields.week, fullWeek);
        EXPECT_EQ(CountOf(counts.decoded, "RawEphBlock"), 1U);
        EXPECT_EQ(counts.Damaged(), 0U);
    }
}

// Such errors arise on the way from the satellite to the receiver, while the message that carries
// them is intact. They are therefore counted as skipped, and damage stays at 0.
TEST_F(UbxDecoderTest, SubframesAndStringsFailingTheirChecksAreSkippedNotDamage) {
    // Ten words that are no LNAV subframe: their parity fails.
    std::vector<std::uint32_t> words(10, 0x12345678U);
    Bytes stream = ubx::Sfrbx(0, 5, 0, words);
    // A GLONASS string whose Hamming code fails.
    Append(stream, ubx::Sfrbx(6, 4, 7 + 1, {0x0A123456U, 0x789ABCDEU, 0x0F0F0000U, 0}));
    // Galileo I/NAV: skipped.
    Append(stream, ubx::Sfrbx(2, 11, 0, {1, 2, 3, 4, 5, 6, 7, 8}));
    Blocks blocks;
    // A reference time is supplied so that the lack of a date cannot be the reason why nothing is
    // decoded: only the failed checks remain.
    const DecoderCounts counts =
        Decode(stream, blocks, DecoderOptions{.referenceTime = Gps_Time(kWeek, 0.0)});
    EXPECT_TRUE(blocks.all.empty());
    EXPECT_EQ(CountOf(counts.skipped, "GPS subframe with a parity error"), 1U);
    EXPECT_EQ(CountOf(counts.skipped, "GLONASS string with a Hamming error"), 1U);
    EXPECT_EQ(CountOf(counts.skipped, "other system"), 1U);
    EXPECT_EQ(counts.Damaged(), 0U);
}

// Position and velocity are sent in centimetres and centimetres per second, and come out in
// metres: -386930983 becomes -3869309.83.
TEST_F(UbxDecoderTest, NavSolAndPosEcefOfOneTimeGiveOneSolution) {
    const std::int32_t position[3] = {-386930983, 343656548, 371736589};
    const std::int32_t velocity[3] = {3, -2, 1};
    Bytes stream = ubx::NavSol(420964000, -8000, kWeek, position, velocity);
    Append(stream, ubx::NavPosEcef(420964000, position));
    Append(stream,
           ubx::NavSat(420964000,
                       {{.gnssId = 0, .svId = 32, .cno = 50, .elevation = 61, .azimuth = 203},
                        {.gnssId = 6, .svId = 9, .cno = 44, .elevation = -3, .azimuth = 17},
                        {.gnssId = 1, .svId = 131, .cno = 41, .elevation = 40, .azimuth = 150}}));
    // The first position repeats the time of NAV-SOL and adds no solution of its own; this one is
    // a second later and does. Three messages thus give two solutions.
    Append(stream, ubx::NavPosEcef(420965000, position));
    Blocks blocks;
    const DecoderCounts counts = Decode(stream, blocks);
    const std::vector<PositionVelBlock*> solutions = blocks.Of<PositionVelBlock>();
    ASSERT_EQ(solutions.size(), 2U);
    PositionVelBlock& first = *solutions[0];
    EXPECT_EQ(first.Week(), kWeek);
    // NAV-SOL adds a fraction in nanoseconds to its milliseconds: -8000 ns is -8e-6 s, so the
    // solution lies just before the full second.
    EXPECT_DOUBLE_EQ(first.Sec(), 420964.0 - 8e-6);
    ASSERT_NE(first.Pos(), nullptr);
    EXPECT_DOUBLE_EQ(first.Pos()[0], -3869309.83);
    EXPECT_DOUBLE_EQ(first.Pos()[1], 3436565.48);
    EXPECT_DOUBLE_EQ(first.Pos()[2], 3717365.89);
    ASSERT_NE(first.Velocity(), nullptr);
    EXPECT_DOUBLE_EQ(first.Velocity()[0], 0.03);
    EXPECT_TRUE(first.ProcessingOK());
    // The position alone, its week from the solution before.
    EXPECT_EQ(solutions[1]->Week(), kWeek);
    EXPECT_DOUBLE_EQ(solutions[1]->Sec(), 420965.0);
    // NAV-POSECEF carries no velocity. A null pointer says so, where zeros would claim a receiver
    // at rest.
    EXPECT_EQ(solutions[1]->Velocity(), nullptr);

    const std::vector<SatEpochBlock*> tracking = blocks.Of<SatEpochBlock>();
    ASSERT_EQ(tracking.size(), 1U);
    SatEpochBlock& view = *tracking[0];
    // The third satellite is SBAS and is left out, which accounts for the one skip as another
    // system below.
    ASSERT_EQ(view.NumSat(), 2);
    EXPECT_EQ(view.Id(0), 32);
    EXPECT_EQ(view.Elevation(0), 61);
    EXPECT_EQ(view.Azimuth(0), 203);
    EXPECT_EQ(view.Snr(0, 0), 50);
    EXPECT_EQ(view.Id(1), SatelliteId(System::kGlonass, 9));
    EXPECT_EQ(view.Elevation(1), 0);  // below the horizon
    // NAV-SAT has a time of week but no week number, so the week is the one NAV-SOL brought. The
    // fraction of -8000 ns is not applied here.
    EXPECT_DOUBLE_EQ(view.RefTime(), kWeek * 604800.0 + 420964.0);
    EXPECT_DOUBLE_EQ(view.PDOP(), 1.5);
    EXPECT_EQ(CountOf(counts.skipped, "other system"), 1U);
}

// NAV-SVINFO gives a time of week without a week, so it can be dated only after a message with a
// week has been read. The first one is skipped and is not held back until the week is known.
TEST_F(UbxDecoderTest, NavSvInfoGivesTrackingDatedByTheLatestMeasurement) {
    const RawxMeasurement g5{.pr = 2.1e7, .cp = 1.1e8, .svId = 5, .lockMs = 5000, .cno = 45};
    // Before any week is known the tracking cannot be dated.
    Bytes stream = ubx::NavSvInfo(100000, {{.svId = 5, .cno = 45, .elevation = 30}});
    Append(stream, ubx::Rawx(100.992, kWeek, {g5}));
    // This message numbers GLONASS from 65, so 65 + 6 is slot 7. Number 133 is an SBAS satellite
    // and is skipped.
    Append(stream, ubx::NavSvInfo(101000, {{.svId = 5, .cno = 45, .elevation = 30, .azimuth = 300},
                                           {.svId = 65 + 6, .cno = 40, .elevation = 12},
                                           {.svId = 133, .cno = 39, .elevation = 20}}));
    Blocks blocks;
    const DecoderCounts counts = Decode(stream, blocks);
    const std::vector<SatEpochBlock*> tracking = blocks.Of<SatEpochBlock>();
    ASSERT_EQ(tracking.size(), 1U);
    SatEpochBlock& view = *tracking[0];
    ASSERT_EQ(view.NumSat(), 2);
    EXPECT_EQ(view.Id(0), 5);
    EXPECT_EQ(view.Azimuth(0), 300);
    EXPECT_EQ(view.Id(1), SatelliteId(System::kGlonass, 7));
    EXPECT_EQ(view.Elevation(1), 12);
    // The week comes from the measurement epoch, but the second is the message's own 101.0, not
    // the 100.992 of that epoch.
    EXPECT_DOUBLE_EQ(view.RefTime(), kWeek * 604800.0 + 101.0);
    EXPECT_EQ(CountOf(counts.skipped, "no time reference"), 1U);
    EXPECT_EQ(CountOf(counts.skipped, "other system"), 1U);
}

// Longitude and latitude are sent in units of 1e-7 degree, height in millimetres and velocity in
// millimetres per second, as north, east and down.
TEST_F(UbxDecoderTest, NavPvtGivesTheEcefSolutionDatedByItsUtcDate) {
    // 2018-10-25 20:56:04 UTC is GPS week 2024, 420982 s (18 leap seconds).
    ubx::Pvt pvt{.iTowMs = 420982000,
                 .year = 2018,
                 .month = 10,
                 .day = 25,
                 .hour = 20,
                 .minute = 56,
                 .second = 4,
                 .lon = 900000000,
                 .lat = 0,
                 .heightMm = 1000,
                 .velNed = {1000, 2000, -3000},
                 .pdop = 120};
    Blocks blocks;
    Decode(ubx::NavPvt(pvt), blocks);
    const std::vector<PositionVelBlock*> solutions = blocks.Of<PositionVelBlock>();
    ASSERT_EQ(solutions.size(), 1U);
    PositionVelBlock& s = *solutions[0];
    EXPECT_EQ(s.Week(), 2024);
    // The day is a Thursday, so 4 * 86400 + 20 * 3600 + 56 * 60 + 4 gives 420964 s of UTC, and the
    // 18 leap seconds make it 420982.
    EXPECT_DOUBLE_EQ(s.Sec(), 420982.0);
    ASSERT_NE(s.Pos(), nullptr);
    // On the equator at 90 degrees east, 1 m up: y is the equatorial radius plus 1 m.
    EXPECT_NEAR(s.Pos()[0], 0.0, 1e-6);
    // The equatorial radius of WGS 84 is 6378137 m. Small tolerances are needed because the cosine
    // of 90 degrees does not come out as exactly 0 in floating point.
    EXPECT_NEAR(s.Pos()[1], 6378138.0, 1e-6);
    EXPECT_NEAR(s.Pos()[2], 0.0, 1e-6);
    // North is +z, east is -x, down 3 m/s is up 3 m/s, +y.
    ASSERT_NE(s.Velocity(), nullptr);
    // The point was chosen so that each local direction falls on one axis. A swapped component or
    // a wrong sign then shows up at once, as the speeds 1, 2 and 3 m/s all differ.
    EXPECT_NEAR(s.Velocity()[0], -2.0, 1e-9);
    EXPECT_NEAR(s.Velocity()[1], 3.0, 1e-9);
    EXPECT_NEAR(s.Velocity()[2], 1.0, 1e-9);
}

}  // namespace
}  // namespace gn::test
