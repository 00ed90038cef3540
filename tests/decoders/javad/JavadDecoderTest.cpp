// The GREIS decoder on hand-built messages, each built from the reference guide's definition of
// its fields: values, dating, loss of lock, ephemerides, and damaged, cut and lying input.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GnDecoder/decoders/javad/JavadDecoder.h"
#include "GnDecoder/gnss/Calendar.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/gnss/Satellites.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "GnDecoder/status/PositionBlock.h"
#include "GnDecoder/status/PositionVelBlock.h"
#include "support/DecoderChunks.h"
#include "support/TestHost.h"

namespace gn::javad {
namespace {

using Bytes = std::vector<unsigned char>;

// The speed of light in m/s and the GPS L1 and L2 carriers in Hz. The expected values below start
// from a signal travel time in seconds: times kC it is a range in metres, times a carrier it is a
// phase in cycles.
constexpr double kC = 299792458.0;
constexpr double kL1 = 1575.42e6;
constexpr double kL2 = 1227.60e6;

// The shift works on an int, so the cast has to drop what moved past bit 7 while the right shift
// brings it back in at the bottom: 0xC1 becomes 0x304 | 0x03 = 0x307, cut to 0x07.
unsigned char Rotate(unsigned char c) {
    return static_cast<unsigned char>((c << 2) | (c >> 6));
}

// The guide's check: rotate left by 2 and exclusive or, per byte, then one more rotation.
unsigned char Check(const Bytes& bytes) {
    unsigned char sum = 0;
    for (const unsigned char c : bytes) {
        sum = static_cast<unsigned char>(Rotate(sum) ^ c);
    }
    return Rotate(sum);
}

// Gives the length field its fixed three upper-case digits, so 6 becomes "006". Sizes above 4095
// would take a fourth digit and push the body out of place, so message bodies here must stay below
// that.
std::string Hex3(std::size_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%03zX", value);
    return text;
}

// A binary message: id, length, body and check.
Bytes Message(const char* id, const Bytes& body) {
    // The length counts the check byte as well as the body, hence the + 1: a date body of 5 bytes
    // gives "006". Exactly two characters of the id are taken, which keeps the header at five
    // bytes, and the offsets used to damage messages below count on that.
    const std::string header = std::string(id, 2) + Hex3(body.size() + 1);
    Bytes frame(header.begin(), header.end());
    frame.insert(frame.end(), body.begin(), body.end());
    // The check runs over the id and length digits too, so it must be computed when the frame
    // holds header and body but not yet the check itself.
    frame.push_back(Check(frame));
    return frame;
}

// A text message with its check in two hex digits.
Bytes TextMessage(const char* id, const std::string& text) {
    // Here the check takes two characters, so the length is the text plus 2.
    const std::string header = std::string(id, 2) + Hex3(text.size() + 2);
    Bytes frame(header.begin(), header.end());
    frame.insert(frame.end(), text.begin(), text.end());
    // Two digits and the terminating null that snprintf writes; only the digits go into the frame.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", Check(frame));
    frame.push_back(static_cast<unsigned char>(digits[0]));
    frame.push_back(static_cast<unsigned char>(digits[1]));
    return frame;
}

void Append(Bytes& to, const Bytes& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// The type of the argument decides how many bytes are written, so callers must cast integers to
// the field's width: a bare 82 would put four bytes where the message has two and shift every
// later field.
template <typename T>
void Put(Bytes& body, T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // little-endian, as the messages are
    body.insert(body.end(), bytes, bytes + sizeof(T));
}

// Most observation messages are one such array with a value per satellite, in the order of the
// [SI] message. The element type is named at the call because it fixes the width on the wire.
template <typename T>
Bytes Array(std::initializer_list<T> values) {
    Bytes body;
    for (const T value : values) {
        Put(body, value);
    }
    return body;
}

// The receiver's time of day in milliseconds, without a date. The whole message is 10 bytes: 5 of
// header, 4 of time and 1 of check.
Bytes ReceiverTime(std::uint32_t ms) {
    return Message("~~", Array<std::uint32_t>({ms}));
}

// The base selects the time scale of the date: 0 for GPS, 1 for UTC, 2 for GLONASS. Nothing is
// checked here, so that tests can also send 30 February or a base of 9.
Bytes ReceiverDate(int year, int month, int day, int base) {
    Bytes body;
    Put(body, static_cast<std::uint16_t>(year));
    body.push_back(static_cast<unsigned char>(month));
    body.push_back(static_cast<unsigned char>(day));
    body.push_back(static_cast<unsigned char>(base));
    return Message("RD", body);
}

// Time of week in milliseconds and then the week, which may be a full number such as 1618 or its
// remainder modulo 1024, 594.
Bytes GpsTime(std::uint32_t towMs, std::uint16_t week) {
    Bytes body;
    Put(body, towMs);
    Put(body, week);
    return Message("GT", body);
}

// The largest values of the two types, put where a satellite has no measurement in an array. Its
// place must still be filled, since values belong to satellites by position.
constexpr std::int32_t kNoI4 = 0x7FFFFFFF;
constexpr std::int16_t kNoI2 = 0x7FFF;

// What a test decoded.
struct Result {
    // The result owns the epochs, as it owns the positions with velocity; ephemerides and plain
    // fixes are kept as copies, so their blocks can go back at once.
    std::vector<std::unique_ptr<RawObsBlock>> epochs;
    std::vector<KeplerData> gps;
    std::vector<GlonassEph> glonass;
    std::vector<std::unique_ptr<PositionVelBlock>> positions;
    std::vector<PositionBlockBase> fixes;  // positions without velocity
    DecoderCounts counts;
    JavadDecoder::Counts stats;
};

// Runs the stream through a new decoder in a single piece. The sink receives ownership of each
// block: it either moves the block into a unique_ptr and returns, or copies what the tests need
// and gives the block back with Delete.
Result Decode(const Bytes& stream, const DecoderOptions& options = {}) {
    Result result;
    JavadDecoder decoder(
        [&](NotifyData* block) {
            if (block == nullptr) {
                // ADD_FAILURE records the failure but does not leave the function, so the return
                // is needed to keep the null pointer from reaching the code below.
                ADD_FAILURE() << "a null block";
                return;
            }
            if (auto* epoch = dynamic_cast<RawObsBlock*>(block)) {
                result.epochs.emplace_back(epoch);
                return;
            }
            // Asked before PositionBlock, so that a position with velocity lands in positions even
            // if it would also pass for a plain one.
            if (auto* position = dynamic_cast<PositionVelBlock*>(block)) {
                result.positions.emplace_back(position);
                return;
            }
            if (auto* fix = dynamic_cast<PositionBlock*>(block)) {
                // Only the PositionBlockBase part is copied, which is enough for the position, its
                // time and its validity.
                result.fixes.push_back(*fix);
            } else if (auto* eph = dynamic_cast<RawEphBlock*>(block)) {
                result.gps.push_back(*eph->GetKepler());
            } else if (auto* glo = dynamic_cast<RawEphGloBlock*>(block)) {
                result.glonass.push_back(*glo->GetEph());
            }
            // Reached only by blocks that were copied from or are of no interest here. The kept
            // kinds returned earlier; deleting them here would leave the result with dangling
            // pointers.
            block->Delete();
        },
        options);
    decoder.Feed(stream);
    // Many streams below stop right after an observation message, with nothing to show that the
    // epoch is complete. Finish tells the decoder that no more input comes, and it must run before
    // the counts are read, because a cut last message can only be judged then.
    decoder.Finish();
    result.counts = decoder.CommonCounts();
    result.stats = decoder.Stats();
    return result;
}

// The result is dereferenced unchecked, so pass only dates the calendar holds. As an example, 15
// January 2011 is a Saturday, day 6 of GPS week 1618, so it gives 1618 weeks plus 518400 seconds.
double DateSeconds(int year, int month, int day) {
    return *GpsSecondsOfDate(year, month, day);
}

// Joins week and second of week into one number, so that epochs on both sides of a week change can
// be compared directly.
double EpochTime(RawObsBlock& epoch) {
    return epoch.Week() * kSecondsPerWeek + epoch.Sec();
}

class JavadDecoderTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the host is set up before the test
    // body and torn down after it.
    test::TestHost host_{false};
};

// One epoch of G05, GLONASS channel +1 in slot 7, and a Galileo satellite: every value from the
// messages' definitions.
Bytes OneEpoch(std::uint32_t ms) {
    // Time, date and satellite index come first because the arrays after them mean nothing without
    // them. Each array has three values, one per entry of [SI]; the Galileo satellite keeps its
    // place although it is not decoded.
    Bytes stream = ReceiverTime(ms);
    Append(stream, ReceiverDate(2011, 1, 15, 0));
    // Index 5 is GPS satellite 5. GLONASS indices stand for frequency channels, with 45 as channel
    // 0, so 46 is channel +1. Index 71 is already past GLONASS.
    Append(stream, Message("SI", {5, 46, 71}));
    // Slots are listed for the GLONASS satellites only, so a single value goes with three
    // satellite indices.
    Append(stream, Message("NN", {7}));
    Append(stream, Message("EL", {14, 30, 40}));
    // Azimuths come in steps of two degrees to fit a byte: 100 means 200 degrees. Elevations are
    // whole degrees.
    Append(stream, Message("AZ", {100, 255, 3}));
    // Units of 1e-11 s on top of 0.075 s: 651405328 is 0.08151405328 s, a range of about 24437.3
    // km. The other codes and the phases are sent as differences from this one.
    Append(stream, Message("rc", Array<std::int32_t>({651405328, 500000000, 123})));
    // Differences from the C/A range in 1e-11 s, with 2e-7 s to be added: -19897 gives 1.03e-9 s,
    // so P1 is about 0.31 m longer than C/A. On L2, -20042 gives -4.2e-10 s, about 0.13 m shorter.
    Append(stream, Message("1r", Array<std::int16_t>({-19897, kNoI2, 0})));
    Append(stream, Message("2r", Array<std::int16_t>({-20042, -20000, 0})));
    // Phases as differences from the C/A range in units of 2^-40 s: 644 is about 5.86e-10 s, or
    // 0.92 cycles of L1.
    Append(stream, Message("cp", Array<std::int32_t>({644, 1000, 0})));
    Append(stream, Message("2p", Array<std::int32_t>({1043, 2000, 0})));
    // Dopplers in 1e-4 Hz, so 30814367 is 3081.4367 Hz. The L2 values in the next message are
    // small differences from these, still at the scale of the L1 carrier.
    Append(stream, Message("DC", Array<std::int32_t>({30814367, -1000000, kNoI4})));
    Append(stream, Message("2d", Array<std::int16_t>({-1142, 10, 0})));
    // Signal strengths in quarters of a dB-Hz: 172 is 43.0 and 109 is 27.25.
    Append(stream, Message("CE", {172, 200, 100}));
    Append(stream, Message("2E", {109, 255, 255}));
    Append(stream, Message("TC", Array<std::uint16_t>({47, 10, 3})));
    // The body is 45 bytes: three doubles, five floats and the solution type. The f suffixes
    // matter, as a double in place of a float would lengthen it by four bytes.
    Bytes pv;
    for (const double v : {1.0e6, 2.0e6, 3.0e6}) {
        Put(pv, v);
    }
    Put(pv, 1.5f);
    for (const float v : {0.25f, -0.5f, 0.125f}) {
        Put(pv, v);
    }
    Put(pv, 0.1f);
    pv.push_back(1);  // a solution
    Append(stream, Message("PV", pv));
    return stream;
}

TEST_F(JavadDecoderTest, AHandBuiltEpochGivesTheValuesTheMessagesDefine) {
    Bytes stream = OneEpoch(3723992);  // 01:02:03.992
    // Repeats the receiver time after the epoch's messages. It must not open a second epoch, and
    // one is expected below.
    Append(stream, Message("::", Array<std::uint32_t>({3723992})));
    const Result result = Decode(stream);
    ASSERT_EQ(result.epochs.size(), 1U);
    RawObsBlock& epoch = *result.epochs[0];
    // The receiver's time as it is, never rounded.
    EXPECT_DOUBLE_EQ(EpochTime(epoch), DateSeconds(2011, 1, 15) + 3723.992);
    EXPECT_EQ(epoch.Week(), 1618);
    // Three satellites were sent and two remain, because the Galileo one is counted instead of
    // stored.
    ASSERT_EQ(epoch.NumSat(), 2);
    EXPECT_EQ(epoch.IdRead(0), SatelliteId(System::kGps, 5));
    EXPECT_EQ(epoch.IdRead(1), SatelliteId(System::kGlonass, 7));
    EXPECT_EQ(epoch.FreqIdRead(1), FrequencyIdOfChannel(1));
    EXPECT_DOUBLE_EQ(epoch.EleRead(0), 14.0);
    EXPECT_DOUBLE_EQ(epoch.AziRead(0), 200.0);

    // The travel time that the C/A message stands for; each GPS code and phase expected below is
    // built on it.
    const double ca = 651405328e-11 + 0.075;
    EXPECT_NEAR(epoch.CodeRead(0, ObsC1), ca * kC, 1e-6);
    EXPECT_NEAR(epoch.CodeRead(0, ObsP1), (ca - 19897e-11 + 2e-7) * kC, 1e-6);
    EXPECT_NEAR(epoch.CodeRead(0, ObsP2), (ca - 20042e-11 + 2e-7) * kC, 1e-6);
    EXPECT_NEAR(epoch.PhaseRead(0, ObsC1), (ca + std::ldexp(644.0, -40)) * kL1, 1e-6);
    EXPECT_NEAR(epoch.PhaseRead(0, ObsP2), (ca + std::ldexp(1043.0, -40)) * kL2, 1e-6);
    // RINEX counts the Doppler the other way round.
    EXPECT_NEAR(epoch.DopplerRead(0, ObsC1), -3081.4367, 1e-9);
    // The difference is added before the scaling to L2: (3081.4367 - 0.1142) * 120 / 154 =
    // 2401.0305 Hz, then negated. Scaling only one of the two parts would miss the tolerance.
    EXPECT_NEAR(epoch.DopplerRead(0, ObsP2), -(3081.4367 - 0.1142) * kL2 / kL1, 1e-9);
    EXPECT_FLOAT_EQ(epoch.SNRRead(0, ObsC1), 43.0F);
    EXPECT_FLOAT_EQ(epoch.SNRRead(0, ObsP2), 27.25F);

    // Each GLONASS channel has carriers of its own, so phases and Dopplers need the channel that
    // the satellite index gave. With the GPS carriers the phases would be wrong by many cycles.
    const double g1 = GlonassG1Frequency(1);
    const double g2 = GlonassG2Frequency(1);
    const double glonassCa = 500000000e-11 + 0.075;
    EXPECT_NEAR(epoch.CodeRead(1, ObsC1), glonassCa * kC, 1e-6);
    EXPECT_NEAR(epoch.CodeRead(1, ObsP2), (glonassCa - 20000e-11 + 2e-7) * kC, 1e-6);
    EXPECT_NEAR(epoch.PhaseRead(1, ObsC1), (glonassCa + std::ldexp(1000.0, -40)) * g1, 1e-6);
    EXPECT_NEAR(epoch.PhaseRead(1, ObsP2), (glonassCa + std::ldexp(2000.0, -40)) * g2, 1e-6);
    // The receiver's values are -100 Hz and a difference of +0.001 Hz. G2 is 7/9 of G1, so -99.999
    // Hz becomes -77.777 Hz, and the change of sign makes it +77.777 Hz.
    EXPECT_NEAR(epoch.DopplerRead(1, ObsP2), -(-100.0 + 0.001) * g2 / g1, 1e-9);
    EXPECT_FLOAT_EQ(epoch.SNRRead(1, ObsC1), 50.0F);
    EXPECT_EQ(epoch.LliRead(0, ObsC1), 0);

    ASSERT_EQ(result.positions.size(), 1U);
    PositionVelBlock& position = *result.positions[0];
    EXPECT_EQ(position.week, 1618);
    EXPECT_DOUBLE_EQ(position.week * kSecondsPerWeek + position.seconds,
                     DateSeconds(2011, 1, 15) + 3723.992);
    EXPECT_DOUBLE_EQ(position.position[2], 3.0e6);
    EXPECT_DOUBLE_EQ(position.velocity[1], -0.5);

    // Two views of the same satellite: the decoder's own statistics and the counts common to
    // decoders.
    EXPECT_EQ(result.stats.otherSystemSatellites, 1U);
    EXPECT_EQ(result.counts.skipped.at("other system"), 1U);
    EXPECT_TRUE(result.counts.damaged.empty());
    EXPECT_EQ(result.counts.garbageBytes, 0U);
}

// Garbage, other traffic, a damaged message, a lying length, a wrong array length, text
// messages and a cut last message: everything else decodes, and the same for any chunks.
Bytes DamagedStream() {
    // Together 56 bytes that belong to no message, a little under the bound on garbage bytes in
    // the test, so bytes of the broken messages must be counted too.
    const std::string nmea = "$GPGGA,012203.99,,,,,0,00,,,M,,M,,*47\r\n# a comment line\n";
    Bytes stream(nmea.begin(), nmea.end());
    Append(stream, TextMessage("PM", "rcv/ver/main=\"3.4\",@"));
    // The length "00A" covers the ten characters "RLOGF test". It is expected to count as a text
    // message and not as a failed check, and the line end after it must not disturb the search for
    // the next header.
    const std::string jp = "JP00ARLOGF test";
    Append(stream, Bytes(jp.begin(), jp.end()));
    stream.push_back('\r');
    stream.push_back('\n');
    Append(stream, OneEpoch(3600000));
    // A flipped bit: the elevations are lost, the search resumes at the next byte.
    Bytes damaged = Message("EL", {14, 30, 40});
    // Offset 6 is the second body byte, after five of header: the elevation 30 turns into 26 and
    // the check no longer fits.
    damaged[6] ^= 0x04;
    Append(stream, damaged);
    Append(stream, OneEpoch(3601000));
    // A length beyond the message, followed by more than that length of good messages.
    const std::string lying = "TC0FF";
    Append(stream, Bytes(lying.begin(), lying.end()));
    stream.push_back(0);
    // The check of this message is right; only its size disagrees with the satellite index in
    // force. It is dropped as a length mismatch, while the epoch it falls into still comes out.
    Append(stream, Message("DC", Array<std::int32_t>({1, 2})));  // two of three satellites
    Append(stream, OneEpoch(3602000));
    Append(stream, OneEpoch(3603000));
    const Bytes last = Message("DC", Array<std::int32_t>({1, 2, 3}));
    // Keeps the header and two bytes of a body that should have twelve, so the stream ends inside
    // a message.
    Append(stream, Bytes(last.begin(), last.begin() + 7));
    return stream;
}

TEST_F(JavadDecoderTest, DamagedAndCutInputIsCountedAndTheRestDecodesForAnyChunks) {
    const Bytes stream = DamagedStream();
    const Result result = Decode(stream);
    ASSERT_EQ(result.epochs.size(), 4U);
    EXPECT_DOUBLE_EQ(EpochTime(*result.epochs[3]), DateSeconds(2011, 1, 15) + 3603.0);
    // The two failed checks are the flipped elevation bit and the false "TC0FF" header; the cut
    // frame is the last message and the length mismatch is the short [DC].
    EXPECT_EQ(result.counts.damaged,
              (std::map<std::string, std::uint64_t>{
                  {"bad checksum", 2}, {"cut frame", 1}, {"length mismatch", 1}}));
    EXPECT_EQ(result.counts.skipped.at("text message"), 2U);
    EXPECT_EQ(result.counts.decoded.at("RawObsBlock"), 4U);
    EXPECT_EQ(result.counts.decoded.at("PositionVelBlock"), 4U);
    EXPECT_GT(result.counts.garbageBytes, 60U);

    // Makes a new decoder per run, so no state of one chunk size reaches the next.
    const auto make = [](Decoder::Sink sink) {
        return std::make_unique<JavadDecoder>(std::move(sink), DecoderOptions{});
    };
    const test::Decoded whole = test::DecodeInChunks(stream, 0, make);
    EXPECT_EQ(whole.counts, result.counts);
    // Tries each size from 1 to 64 bytes, which splits headers, bodies and checks at many
    // different places, and then goes on in steps of 37 to limit the running time. Size 0 above
    // gave the run to compare with.
    for (std::size_t chunk = 1; chunk <= stream.size(); chunk += chunk < 64 ? 1 : 37) {
        const test::Decoded pieces = test::DecodeInChunks(stream, chunk, make);
        EXPECT_EQ(pieces.records, whole.records) << chunk;
        EXPECT_EQ(pieces.counts, whole.counts) << chunk;
    }
}

TEST_F(JavadDecoderTest, TheChecksumOfARealMessageVerifies) {
    // A receiver-date message as the receiver of the real log wrote it: 2011-01-15, GPS time.
    const Bytes frame = {'R', 'D', '0', '0', '6', 0xdb, 0x07, 0x01, 0x0f, 0x00, 0xb3};
    const Bytes made = ReceiverDate(2011, 1, 15, 0);
    EXPECT_EQ(made, frame);
    Bytes stream = ReceiverTime(1000);
    Append(stream, frame);
    Append(stream, Message("SI", {5}));
    Append(stream, Message("rc", Array<std::int32_t>({1000})));
    const Result result = Decode(stream);
    ASSERT_EQ(result.epochs.size(), 1U);
    // Time, date, satellite index and ranges: the recorded message counts like the built ones.
    EXPECT_EQ(result.counts.frames, 4U);
}

// An NMEA sentence is other traffic as a whole: the headers its digits make, even one whose check
// passes by chance and one after it that fails, are neither messages nor damage.
TEST_F(JavadDecoderTest, NmeaSentencesAreOtherTrafficWhateverHeadersTheirDigitsMake) {
    // "12005009,2" passes as a binary message; "34010..." after it fails its check.
    const std::string sentence = "$GPGGA,12005009,234010,3552.37451,N,1*15";
    struct Case {
        const char* what;
        std::string lineEnd;
    };
    const Case cases[] = {{"CR LF", "\r\n"}, {"LF", "\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = sentence + c.lineEnd;
        const Bytes text(line.begin(), line.end());
        // The sentence stands in four places: before the first message, after the time, after the
        // satellite index and after the ranges. It therefore meets the decoder at the start,
        // between messages of an epoch and at the end of the input.
        Bytes stream = text;
        Append(stream, ReceiverTime(1000));
        Append(stream, text);
        Append(stream, ReceiverDate(2011, 1, 15, 0));
        Append(stream, Message("SI", {5}));
        Append(stream, text);
        Append(stream, Message("rc", Array<std::int32_t>({1000})));
        Append(stream, text);
        const Result result = Decode(stream);
        EXPECT_EQ(result.epochs.size(), 1U);
        EXPECT_EQ(result.counts.frames, 4U);
        EXPECT_TRUE(result.counts.damaged.empty());
        // Each byte of the four sentences, line ends included, must be garbage. A header taken
        // from the digits would lower this number and raise the frame count or the damage.
        EXPECT_EQ(result.counts.garbageBytes, 4 * text.size());

        const auto make = [](Decoder::Sink sink) {
            return std::make_unique<JavadDecoder>(std::move(sink), DecoderOptions{});
        };
        const test::Decoded whole = test::DecodeInChunks(stream, 0, make);
        EXPECT_EQ(whole.counts, result.counts);
        // The stream is short enough to try each chunk size up to its full length.
        for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
            EXPECT_EQ(test::DecodeInChunks(stream, chunk, make).counts, whole.counts) << chunk;
        }
    }
}

// How each epoch is dated: [RD] in its time scale, [GT], the user's date, or not at all.
TEST_F(JavadDecoderTest, EpochsAreDatedByTheDateTheGpsTimeOrTheUsersDate) {
    // This Saturday begins 6 * 86400 s into GPS week 1618, which is where the times of week in the
    // table come from.
    const double day = DateSeconds(2011, 1, 15);
    struct Case {
        const char* name;
        Bytes dating;  // after the first receiver time
        std::optional<double> reference;
        std::optional<double> expected;  // of the epoch at 02:00:00 of the receiver's day
    };
    // UTC was 15 s behind GPS time on this date, so 02:00 UTC is 15 s later in GPS time. GLONASS
    // time is UTC plus three hours, which takes off another 10800 s. Week 594 is 1618 - 1024, and
    // the reference of 1 January, two weeks earlier, selects the right cycle of 1024 weeks.
    const Case cases[] = {
        {"date in GPS time", ReceiverDate(2011, 1, 15, 0), std::nullopt, day + 7200.0},
        {"date in UTC", ReceiverDate(2011, 1, 15, 1), std::nullopt, day + 7200.0 + 15.0},
        {"date in GLONASS time", ReceiverDate(2011, 1, 15, 2), std::nullopt,
         day + 7200.0 - 10800.0 + 15.0},
        {"full GPS week", GpsTime(static_cast<std::uint32_t>((6 * 86400 + 7200) * 1000), 1618),
         std::nullopt, day + 7200.0},
        {"10-bit GPS week", GpsTime(static_cast<std::uint32_t>((6 * 86400 + 7200) * 1000), 594),
         DateSeconds(2011, 1, 1), day + 7200.0},
        {"the user's date", {}, day, day + 7200.0},
        {"nothing", {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The time comes before what dates it, so the decoder must hold the epoch open until the
        // date, week or reference is known.
        Bytes stream = ReceiverTime(7200000);
        Append(stream, c.dating);
        Append(stream, Message("SI", {5}));
        Append(stream, Message("rc", Array<std::int32_t>({1000})));
        DecoderOptions options;
        // Without a reference in the case, the options keep their defaults, so an epoch can get
        // its date only from the stream.
        if (c.reference) {
            options.referenceTime = Gps_Time(*c.reference);
        }
        const Result result = Decode(stream, options);
        if (!c.expected) {
            EXPECT_TRUE(result.epochs.empty());
            // The reason every decoder counts what it cannot date under: decode, the demo and
            // Python ask for --time from it.
            EXPECT_EQ(result.counts.skipped.at("no time reference"), 1U);
            EXPECT_EQ(result.stats.undatedEpochs, 1U);
            // There is no epoch to look at in this case, and the assertion below would fail.
            continue;
        }
        ASSERT_EQ(result.epochs.size(), 1U);
        EXPECT_DOUBLE_EQ(EpochTime(*result.epochs[0]), *c.expected);
    }
}

TEST_F(JavadDecoderTest, TimesOfDayFollowOnOverMidnightAndRepeatsAreDropped) {
    Bytes stream;
    // The receiver passes midnight without sending a new date, so the fall from 86399000 to 0 has
    // to be read as the next day. The second 0 is the same time again and must not be taken for
    // yet another day.
    for (const std::uint32_t ms : {86399000u, 0u, 0u, 1000u}) {
        Append(stream, ReceiverTime(ms));
        // Date and satellite index are sent once only; the later epochs rely on the decoder
        // carrying both forward.
        if (ms == 86399000u) {
            Append(stream, ReceiverDate(2011, 1, 15, 0));
            Append(stream, Message("SI", {5}));
        }
        Append(stream, Message("rc", Array<std::int32_t>({1000})));
    }
    const Result result = Decode(stream);
    ASSERT_EQ(result.epochs.size(), 3U);
    // The day change is also a week change here: 16 January 2011 is a Sunday, second 0 of week
    // 1619.
    EXPECT_DOUBLE_EQ(EpochTime(*result.epochs[1]), DateSeconds(2011, 1, 16));
    EXPECT_DOUBLE_EQ(EpochTime(*result.epochs[2]), DateSeconds(2011, 1, 16) + 1.0);
    EXPECT_EQ(result.counts.skipped.at("time not advancing"), 1U);
    EXPECT_EQ(result.stats.repeatedEpochs, 1U);
}

// Loss of lock from the C/A lock time: it fell, or grew less than the time elapsed; a
// saturated lock time tells nothing.
TEST_F(JavadDecoderTest, LossOfLockIsInferredFromTheLockTime) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> epochs;  // ms, lock time
        std::vector<int> lli;
    };
    // A lag of one second is accepted, more is a slip. In "stalled over a gap" 5 s pass and the
    // lock time grows by 2, so 3 s are missing; in "grown over a gap" it grows by the full 5. At
    // 65535 the 16-bit field is full, so 28 s without growth say nothing, but a fall from there to
    // 3 still does.
    const Case cases[] = {
        {"growing", {{1000, 10}, {2000, 11}, {3000, 12}}, {0, 0, 0}},
        {"fell", {{1000, 10}, {2000, 11}, {3000, 2}}, {0, 0, 1}},
        {"stalled", {{1000, 10}, {2000, 11}, {3000, 11}, {4000, 12}}, {0, 0, 0, 0}},
        {"stalled over a gap", {{1000, 10}, {6000, 12}}, {0, 1}},
        {"grown over a gap", {{1000, 10}, {6000, 15}}, {0, 0}},
        {"saturated", {{1000, 65535}, {2000, 65535}, {30000, 65535}}, {0, 0, 0}},
        {"reset after saturation", {{1000, 65535}, {2000, 3}}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream;
        for (const auto& [ms, lock] : c.epochs) {
            Append(stream, ReceiverTime(ms));
            // True in the first pass only: the stream then holds just the 10-byte time message,
            // and by the next pass it is well past 20 bytes. Date and satellite index are thus
            // sent once.
            if (stream.size() < 20) {
                Append(stream, ReceiverDate(2011, 1, 15, 0));
                Append(stream, Message("SI", {5}));
            }
            Append(stream, Message("rc", Array<std::int32_t>({1000})));
            Append(stream, Message("cp", Array<std::int32_t>({10})));
            Append(stream, Message("TC", Array<std::uint16_t>({lock})));
        }
        const Result result = Decode(stream);
        // Must stop the test on a mismatch, because the loop below indexes the epochs by the
        // expected flags.
        ASSERT_EQ(result.epochs.size(), c.lli.size());
        for (std::size_t i = 0; i < c.lli.size(); ++i) {
            EXPECT_EQ(result.epochs[i]->LliRead(0, ObsC1), c.lli[i]) << i;
        }
    }
}

// A "stalled" lock time of whole seconds that steps by one second less than expected only once
// is the field's resolution, not a slip: the case above keeps it at 0. One of two seconds
// missing is a slip.
TEST_F(JavadDecoderTest, LockTimeThatLagsMoreThanItsResolutionIsASlip) {
    Bytes stream;
    // Two seconds pass and the lock time stays at 10, so two seconds are missing, one more than
    // rounding to whole seconds can explain.
    const std::pair<std::uint32_t, std::uint16_t> epochs[] = {{1000, 10}, {3000, 10}};
    for (const auto& [ms, lock] : epochs) {
        Append(stream, ReceiverTime(ms));
        if (stream.size() < 20) {
            Append(stream, ReceiverDate(2011, 1, 15, 0));
            Append(stream, Message("SI", {5}));
        }
        Append(stream, Message("rc", Array<std::int32_t>({1000})));
        Append(stream, Message("cp", Array<std::int32_t>({10})));
        Append(stream, Message("TC", Array<std::uint16_t>({lock})));
    }
    const Result result = Decode(stream);
    ASSERT_EQ(result.epochs.size(), 2U);
    EXPECT_EQ(result.epochs[1]->LliRead(0, ObsC1), 1);
    EXPECT_EQ(result.stats.slips, 1U);
}

// Builds the 122-byte body of a [GE] message, with toe also used as toc. Tests damage it by
// offset: af0 starts at 28 (1 + 4 + 1 + 2 + 4 + 1 + 1 + 2 + 3 * 4) and sqrt A at 38, after toe and
// IODE. Changing the order or width of a field moves those offsets.
Bytes GpsEphemerisBody(int prn, std::uint32_t tow, std::int16_t week, std::int32_t toe) {
    Bytes body;
    body.push_back(static_cast<unsigned char>(prn));
    Put(body, tow);
    body.push_back(20);                        // flags
    Put(body, static_cast<std::int16_t>(82));  // IODC
    Put(body, toe);                            // toc
    body.push_back(2);                         // URA index
    body.push_back(0);                         // health
    Put(body, week);
    for (const float v : {-1.9e-8f, 0.0f, -3.2e-12f, -2.0e-4f}) {  // TGD, af2, af1, af0
        Put(body, v);
    }
    Put(body, toe);
    Put(body, static_cast<std::int16_t>(82));  // IODE
    for (const double v : {5153.55, 0.0044, 0.25, -0.5, 0.3, 0.125}) {
        Put(body, v);  // sqrt A, e, M0, Omega0, i0, omega (semicircles)
    }
    for (const float v :
         {1.25e-9f, -2.5e-9f, 8.0e-11f, 209.5f, -62.5f, -3.2e-6f, 9.0e-6f, 6.0e-8f, -2.2e-8f}) {
        Put(body, v);  // delta n, Omega dot, IDOT (semicircles/s), Crc, Crs, Cuc, Cus, Cic, Cis
    }
    return body;
}

TEST_F(JavadDecoderTest, AGpsEphemerisFillsEveryFieldAndItsWeek) {
    // The GPS interface's value of pi, not the nearest double. The two differ by about 7e-15, some
    // 16 steps of a double at this size, while EXPECT_DOUBLE_EQ allows four.
    constexpr double kPi = 3.1415926535898;
    struct Case {
        const char* name;
        std::int16_t week;
        std::uint32_t tow;
        std::int32_t toe;
        int expectedWeek;
    };
    // The week sent is that of the transmission. In the last case it is sent at second 603000 for
    // a toe of 7200; taken in the same week, toe would lie 595800 s back, more than half a week,
    // so it belongs to week 1619.
    const Case cases[] = {
        {"10-bit week near the epochs", 594, 504030, 511200, 1618},
        {"full week", 1618, 504030, 511200, 1618},
        {"toe in the next week", 594, 603000, 7200, 1619},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = ReceiverTime(7200000);
        Append(stream, ReceiverDate(2011, 1, 15, 0));
        Append(stream, Message("SI", {5}));
        Append(stream, Message("rc", Array<std::int32_t>({1000})));
        // The dated epoch comes first and the ephemeris after it, so a week such as 594 can be
        // resolved from the stream alone; no reference time is given.
        Append(stream, ReceiverTime(7201000));
        Append(stream, Message("GE", GpsEphemerisBody(7, c.tow, c.week, c.toe)));
        const Result result = Decode(stream, DecoderOptions{std::nullopt, false});
        ASSERT_EQ(result.gps.size(), 1U);
        const GpsEphemerisFields eph = FromKepler(result.gps[0]);
        EXPECT_EQ(eph.prn, 7);
        EXPECT_EQ(eph.week, c.expectedWeek);
        EXPECT_DOUBLE_EQ(eph.toe, c.toe);
        EXPECT_DOUBLE_EQ(eph.toc, c.toe);
        EXPECT_DOUBLE_EQ(eph.transmissionTime, c.tow);
        EXPECT_EQ(eph.iode, 82);
        EXPECT_EQ(eph.iodc, 82);
        EXPECT_EQ(eph.uraIndex, 2);
        EXPECT_DOUBLE_EQ(eph.sqrtA, 5153.55);
        EXPECT_DOUBLE_EQ(eph.e, 0.0044);
        EXPECT_DOUBLE_EQ(eph.m0, 0.25 * kPi);
        EXPECT_DOUBLE_EQ(eph.omega0, -0.5 * kPi);
        EXPECT_DOUBLE_EQ(eph.i0, 0.3 * kPi);
        EXPECT_DOUBLE_EQ(eph.omega, 0.125 * kPi);
        // The message carries this as a float, so the expectation must go through float as well:
        // 1.25e-9 written directly as a double differs far more than the comparison allows. Values
        // such as 209.5 and -62.5 are exact in both types and need no cast.
        EXPECT_DOUBLE_EQ(eph.deltaN, static_cast<double>(1.25e-9f) * kPi);
        EXPECT_DOUBLE_EQ(eph.omegaDot, static_cast<double>(-2.5e-9f) * kPi);
        EXPECT_DOUBLE_EQ(eph.idot, static_cast<double>(8.0e-11f) * kPi);
        EXPECT_DOUBLE_EQ(eph.crc, 209.5);
        EXPECT_DOUBLE_EQ(eph.crs, -62.5);
        EXPECT_DOUBLE_EQ(eph.cis, static_cast<double>(-2.2e-8f));
        EXPECT_DOUBLE_EQ(eph.af0, static_cast<double>(-2.0e-4f));
        EXPECT_DOUBLE_EQ(eph.tgd, static_cast<double>(-1.9e-8f));
    }
}

TEST_F(JavadDecoderTest, AnUndatedGpsEphemerisWithoutTheHostClockIsSkipped) {
    // Week 594 stands for 594, 1618 or 2642, and nothing here says which. The message itself is
    // sound, so it counts as skipped for want of a time and not as damage.
    const Result result = Decode(Message("GE", GpsEphemerisBody(7, 504030, 594, 511200)),
                                 DecoderOptions{std::nullopt, false});
    EXPECT_TRUE(result.gps.empty());
    EXPECT_EQ(result.counts.skipped.at("no time reference"), 1U);
}

TEST_F(JavadDecoderTest, AGlonassEphemerisFillsEveryField) {
    // The body comes to 87 bytes, with tb at offset 8 and the position at offset 15; other tests
    // patch a blank body of that size at these places.
    Bytes body;
    body.push_back(6);     // slot
    body.push_back(0xFC);  // channel -4
    // Day 1111 of the four-year interval 4, which starts in 2008: the years 2008 to 2010 have 1096
    // days, so this is 15 January 2011.
    Put(body, static_cast<std::int16_t>(1111));
    Put(body, static_cast<std::int32_t>(19440));  // tk
    Put(body, static_cast<std::int32_t>(18900));  // tb
    body.push_back(0);                            // health
    body.push_back(3);                            // age
    body.push_back(140);                          // flags
    for (const double v : {-11389.236328125, 22838.97509765625, 194.57275390625}) {
        Put(body, v);
    }
    // Three velocities and then three accelerations, all floats, whereas the position before them
    // is in doubles.
    for (const float v : {0.16201305f, 0.04751014f, 3.5689068f, 0.0f, 2.79e-9f, -1.86e-9f}) {
        Put(body, v);
    }
    Put(body, -1.89e-7);    // tau_c
    Put(body, 8.0251e-5f);  // tau_n
    Put(body, 9.09e-13f);   // gamma
    Put(body, 2.79e-9f);    // delta tau_n
    body.push_back(3);      // F_T
    body.push_back(4);      // N4
    Put(body, static_cast<std::uint16_t>(22));
    // No time message is needed here, unlike for a 10-bit GPS week: the day and the four-year
    // interval date the ephemeris by themselves.
    const Result result = Decode(Message("NE", body));
    ASSERT_EQ(result.glonass.size(), 1U);
    const GlonassEphemerisFields eph = FromGlonassEph(result.glonass[0]);
    EXPECT_EQ(eph.slot, 6);
    EXPECT_EQ(eph.channel, -4);
    EXPECT_EQ(eph.dayOfFourYears, 1111U);
    EXPECT_EQ(eph.n4, 4);
    EXPECT_EQ(eph.ft, 3);
    EXPECT_EQ(eph.age, 3);
    EXPECT_EQ(eph.tk, 19440U);
    EXPECT_DOUBLE_EQ(eph.tb, 18900.0);
    EXPECT_DOUBLE_EQ(eph.position[0], -11389.236328125);
    EXPECT_DOUBLE_EQ(eph.velocity[2], static_cast<double>(3.5689068f));
    EXPECT_DOUBLE_EQ(eph.acceleration[1], static_cast<double>(2.79e-9f));
    EXPECT_DOUBLE_EQ(eph.tauN, static_cast<double>(8.0251e-5f));
    EXPECT_DOUBLE_EQ(eph.gammaN, static_cast<double>(9.09e-13f));
    EXPECT_DOUBLE_EQ(eph.tauC, -1.89e-7);
}

TEST_F(JavadDecoderTest, GlonassWithoutSlotOrUsableChannelIsCountedAndLeftOut) {
    // Channel +25 (index 70) is no channel RINEX carries; the second GLONASS satellite has no
    // slot in [NN].
    Bytes stream = ReceiverTime(1000);
    Append(stream, ReceiverDate(2011, 1, 15, 0));
    // Index 45 is channel 0, so the second satellite has a usable channel and is dropped for its
    // missing slot alone, while the first has a slot but no usable channel.
    Append(stream, Message("SI", {70, 45}));
    Append(stream, Message("NN", {9, 0}));
    Append(stream, Message("rc", Array<std::int32_t>({1000, 2000})));
    Append(stream, Message("cp", Array<std::int32_t>({10, 20})));
    const Result result = Decode(stream);
    ASSERT_EQ(result.epochs.size(), 1U);
    ASSERT_EQ(result.epochs[0]->NumSat(), 1);
    EXPECT_EQ(result.epochs[0]->IdRead(0), SatelliteId(System::kGlonass, 9));
    // The range needs only the speed of light and survives without a channel. The phase in cycles
    // needs the carrier, so it stays at 0 and is counted.
    EXPECT_NEAR(result.epochs[0]->CodeRead(0, ObsC1), (1000e-11 + 0.075) * kC, 1e-6);
    EXPECT_EQ(result.epochs[0]->PhaseRead(0, ObsC1), 0.0);
    EXPECT_EQ(result.stats.phasesWithoutChannel, 1U);
    EXPECT_EQ(result.stats.glonassWithoutSlot, 1U);
}

TEST_F(JavadDecoderTest, SatellitesBeyondTheEpochsAreCounted) {
    Bytes indices;
    Bytes ranges;
    // Thirty GPS satellites are sent; six are counted as too many, so the epoch takes 24.
    for (int prn = 1; prn <= 30; ++prn) {
        indices.push_back(static_cast<unsigned char>(prn));
        Put(ranges, static_cast<std::int32_t>(prn * 1000));
    }
    Bytes stream = ReceiverTime(1000);
    Append(stream, ReceiverDate(2011, 1, 15, 0));
    Append(stream, Message("SI", indices));
    Append(stream, Message("rc", ranges));
    const Result result = Decode(stream);
    ASSERT_EQ(result.epochs.size(), 1U);
    EXPECT_EQ(result.epochs[0]->NumSat(), RawObsBlock::kMaxSatellites);
    EXPECT_EQ(result.stats.satellitesBeyondEpoch, 6U);
}

TEST_F(JavadDecoderTest, ObservationsBeforeTheSatelliteIndexAreSkipped) {
    Bytes stream = ReceiverTime(1000);
    Append(stream, ReceiverDate(2011, 1, 15, 0));
    // Without a satellite index the decoder can tell neither how many values to expect nor whose
    // they are. That is normal when a log starts in mid-stream, so it is skipped and not damage.
    Append(stream, Message("rc", Array<std::int32_t>({1000})));
    const Result result = Decode(stream);
    EXPECT_TRUE(result.epochs.empty());
    EXPECT_EQ(result.counts.skipped.at("no satellite index"), 1U);
    EXPECT_TRUE(result.counts.damaged.empty());
}

TEST_F(JavadDecoderTest, APositionWithoutVelocityAndOneWithoutSolution) {
    Bytes stream = ReceiverTime(1000);
    Append(stream, ReceiverDate(2011, 1, 15, 0));
    Append(stream, Message("SI", {5}));
    Append(stream, Message("rc", Array<std::int32_t>({1000})));
    Bytes po;
    for (const double v : {4.0e6, 5.0e6, 6.0e6}) {
        Put(po, v);
    }
    Put(po, 2.5f);
    // The last byte is the solution type; the second message below reuses the body and changes
    // only this byte through back().
    po.push_back(1);
    Append(stream, Message("PO", po));
    Append(stream, ReceiverTime(2000));
    po.back() = 0;  // no solution
    Append(stream, Message("PO", po));
    Append(stream, Message("rc", Array<std::int32_t>({1000})));
    const Result result = Decode(stream);
    ASSERT_EQ(result.fixes.size(), 1U);
    EXPECT_DOUBLE_EQ(result.fixes[0].position[1], 5.0e6);
    // The message has no time of its own: the fix takes the receiver time of 1000 ms and the date
    // sent before it.
    EXPECT_DOUBLE_EQ(result.fixes[0].RSec(), DateSeconds(2011, 1, 15) + 1.0);
    EXPECT_TRUE(result.fixes[0].positionValid);
    EXPECT_EQ(result.counts.skipped.at("no position"), 1U);
    // The position without a solution does not cost its epoch: the ranges sent with it still come
    // out.
    EXPECT_EQ(result.epochs.size(), 2U);
}

// Receivers repeat their ephemerides: the same one again (by IODE, IODC, toe and week; by N4,
// day and tb), even with another value in a field, is counted and not handed on; a new issue is.
TEST_F(JavadDecoderTest, TheSameEphemerisAgainIsCountedNotHandedOn) {
    const Bytes first = GpsEphemerisBody(7, 504030, 594, 511200);
    Bytes changed = first;
    // Offset 28 is the lowest byte of af0, which is not among the fields that identify an issue.
    changed[28] ^= 0x01;  // af0, the same issue
    // IODE and IODC stay at 82, so only the later toe tells this issue from the first.
    const Bytes next = GpsEphemerisBody(7, 511230, 594, 518400);
    const Bytes other = GpsEphemerisBody(8, 504030, 594, 511200);
    // Zeros are enough for a valid body once the slot is set, and offset 8 is the low byte of tb.
    Bytes glonass(87, 0);
    glonass[0] = 6;
    Bytes glonassNext = glonass;
    glonassNext[8] = 0x10;  // tb 16 s... a later one
    Bytes stream;
    for (const Bytes& body : {first, first, changed, next, other}) {
        Append(stream, Message("GE", body));
    }
    for (const Bytes& body : {glonass, glonass, glonassNext}) {
        Append(stream, Message("NE", body));
    }
    const Result result = Decode(stream);
    ASSERT_EQ(result.gps.size(), 3U);
    EXPECT_EQ(FromKepler(result.gps[1]).toe, 518400.0);  // the next issue
    EXPECT_EQ(FromKepler(result.gps[2]).prn, 8);
    EXPECT_EQ(result.glonass.size(), 2U);
    // The three are the second copy of the GPS ephemeris, the one with the changed af0 and the
    // second copy of the GLONASS one.
    EXPECT_EQ(result.counts.skipped.at("repeated ephemeris"), 3U);
    EXPECT_TRUE(result.counts.damaged.empty());
}

// Fields no receiver sends are damage, and nothing is made of them.
TEST_F(JavadDecoderTest, EphemeridesAndTimesWithFieldsOutOfRangeAreDamaged) {
    Bytes badPrn = GpsEphemerisBody(40, 504030, 594, 511200);
    // A time of week must stay below 604800 s.
    Bytes badToe = GpsEphemerisBody(7, 504030, 594, 611200);
    Bytes badSlot(87, 0);
    badSlot[0] = 30;
    // Values that are no number: sqrt A of an ephemeris, a GLONASS position, a position.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Bytes nanSqrtA = GpsEphemerisBody(7, 504030, 594, 511200);
    // Offset 38 is where sqrt A begins in the body built by GpsEphemerisBody.
    std::memcpy(nanSqrtA.data() + 38, &nan, sizeof nan);
    Bytes nanGlonass(87, 0);
    nanGlonass[0] = 6;
    std::memcpy(nanGlonass.data() + 15, &nan, sizeof nan);
    Bytes nanPosition(45, 0);
    // The solution type is set so that the position is examined at all; with 0 it would be skipped
    // as having no solution and the NaN would not matter.
    nanPosition[44] = 1;
    std::memcpy(nanPosition.data() + 8, &nan, sizeof nan);
    // Several cases sit just past a limit: 86400000 ms is the first value beyond a day and
    // 604800000 ms the first beyond a week. The 60 zero bytes are simply too short for an
    // ephemeris of 122.
    const Bytes cases[] = {
        Message("GE", badPrn),        Message("GE", badToe),      Message("NE", badSlot),
        Message("GE", Bytes(60, 0)),  ReceiverTime(86400000),     ReceiverDate(2011, 2, 30, 0),
        ReceiverDate(2011, 1, 15, 9), GpsTime(604800000, 1618),   Message("GE", nanSqrtA),
        Message("NE", nanGlonass),    Message("PV", nanPosition),
    };
    for (const Bytes& message : cases) {
        const Result result = Decode(message);
        // Each message is whole and its check is right, so it counts as a frame; the damage lies
        // in what its fields say.
        EXPECT_EQ(result.counts.frames, 1U);
        EXPECT_EQ(result.counts.Damaged(), 1U);
        EXPECT_TRUE(result.gps.empty() && result.glonass.empty());
    }
}

// At the end, a header whose length reaches past the last byte is passed over: the messages
// after it still decode, for any chunks. Where a message was due it is damage (its length
// reached beyond the data) when whole messages follow, else the message the end cut; after
// garbage it is a false header.
TEST_F(JavadDecoderTest, AHeaderReachingPastTheEndDoesNotHideTheMessagesAfterIt) {
    struct Case {
        const char* name;
        bool afterGarbage;
        bool messagesAfter;
        std::map<std::string, std::uint64_t> damaged;
    };
    // Two questions decide the outcome: whether the header stands where a message was due, and
    // whether whole messages come after it. After garbage it never counts as damage.
    const Case cases[] = {
        {"due, messages after", false, true, {{"length beyond the data", 1}}},
        {"due, nothing after", false, false, {{"cut frame", 1}}},
        {"after garbage, messages after", true, true, {}},
        {"after garbage, nothing after", true, false, {}},
    };
    const auto make = [](Decoder::Sink sink) {
        return std::make_unique<JavadDecoder>(std::move(sink), DecoderOptions{});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = OneEpoch(3600000);
        if (c.afterGarbage) {
            const std::string nmea = "$GPZDA,12*00\r\n";
            Append(stream, Bytes(nmea.begin(), nmea.end()));
        }
        const std::string header = "TCFFF";  // claims 4095 bytes: more than follow
        Append(stream, Bytes(header.begin(), header.end()));
        if (c.messagesAfter) {
            Append(stream, OneEpoch(3601000));
        }
        const Result result = Decode(stream);
        EXPECT_EQ(result.epochs.size(), c.messagesAfter ? 2U : 1U);
        EXPECT_EQ(result.counts.damaged, c.damaged);
        const test::Decoded whole = test::DecodeInChunks(stream, 0, make);
        for (std::size_t chunk = 1; chunk <= stream.size(); chunk += chunk < 16 ? 1 : 97) {
            const test::Decoded pieces = test::DecodeInChunks(stream, chunk, make);
            EXPECT_EQ(pieces.records, whole.records) << chunk;
            EXPECT_EQ(pieces.counts, whole.counts) << chunk;
        }
    }
}

// A date or week beyond the calendar (after 2199) dates nothing a file can hold: the message is
// damage, and its epoch is left undated or dropped.
TEST_F(JavadDecoderTest, DatesAndWeeksBeyondTheCalendarAreDamage) {
    // Taken from the calendar itself, so the cases around the limit follow it; both last and last
    // + 1 fit the 16-bit week field.
    const int last = LastGpsWeek();
    struct Case {
        const char* what;
        Bytes dating;
        bool damage;
    };
    const Case cases[] = {
        {"date in 2199", ReceiverDate(2199, 12, 28, 0), false},
        {"date in 2200", ReceiverDate(2200, 1, 1, 0), true},
        {"date in 9999", ReceiverDate(9999, 1, 1, 0), true},
        {"date at the end of 2199 in UTC", ReceiverDate(2199, 12, 31, 1), true},
        {"GPS week, the last", GpsTime(86400000, static_cast<std::uint16_t>(last)), false},
        {"GPS week after the last", GpsTime(86400000, static_cast<std::uint16_t>(last + 1)), true},
        {"GPS week 65535", GpsTime(86400000, 65535), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The last millisecond of the day, chosen for the UTC case: on 31 December 2199 the leap
        // seconds added to reach GPS time carry it into 2200.
        Bytes stream = ReceiverTime(86399999);
        Append(stream, c.dating);
        Append(stream, Message("SI", {5}));
        Append(stream, Message("rc", Array<std::int32_t>({1000})));
        const Result result = Decode(stream);
        EXPECT_EQ(result.counts.Damaged(), c.damage ? 1U : 0U);
        // With its dating message rejected, the epoch has no date and is not handed on.
        EXPECT_EQ(result.epochs.size(), c.damage ? 0U : 1U);
        for (const auto& epoch : result.epochs) {
            EXPECT_TRUE(HasCivilDate(EpochTime(*epoch)));
        }
    }
}

// A message cut by the end after garbage may be a false header: garbage, not damage.
TEST_F(JavadDecoderTest, ACutHeaderAfterGarbageIsGarbage) {
    // The text ends with four of the five header characters. Following garbage they may be chance
    // text, so the whole input counts as garbage bytes.
    const std::string text = "$GPZDA,12*00\r\nrc0F";
    const Result garbage = Decode(Bytes(text.begin(), text.end()));
    EXPECT_TRUE(garbage.counts.damaged.empty());
    EXPECT_EQ(garbage.counts.garbageBytes, text.size());
    // The same four characters directly after a whole message stand where the next one was due, so
    // here they are a message cut by the end.
    Bytes stream = ReceiverTime(1000);
    const std::string cut = "rc0F";
    Append(stream, Bytes(cut.begin(), cut.end()));
    const Result afterMessage = Decode(stream);
    EXPECT_EQ(afterMessage.counts.damaged.at("cut frame"), 1U);
}

// A length that reaches beyond the end of the input, with whole messages after it: a damaged
// message inside the input, not the cut one at the end, and the messages after it decode.
TEST_F(JavadDecoderTest, ALengthBeyondTheEndDoesNotHideTheMessagesAfterIt) {
    Bytes stream = OneEpoch(3600000);
    Bytes lying = Message("EL", {14, 30, 40});
    // The length was "004", so the frame is really 9 bytes long. Unlike "TC0FF" in the damaged
    // stream, whose length fits into the data and fails by its check, this one reaches past the
    // last byte, so the check can never be tried.
    lying[2] = 'F';  // "ELF04": 3844 bytes claimed
    Append(stream, lying);
    Append(stream, OneEpoch(3601000));
    Append(stream, OneEpoch(3602000));
    const Result result = Decode(stream);
    // One epoch before the false header and two after it: waiting for 3844 bytes must not swallow
    // the later ones.
    EXPECT_EQ(result.epochs.size(), 3U);
    EXPECT_EQ(result.counts.damaged,
              (std::map<std::string, std::uint64_t>{{"length beyond the data", 1}}));
    const auto make = [](Decoder::Sink sink) {
        return std::make_unique<JavadDecoder>(std::move(sink), DecoderOptions{});
    };
    const test::Decoded whole = test::DecodeInChunks(stream, 0, make);
    for (std::size_t chunk = 1; chunk <= stream.size(); chunk += chunk < 64 ? 1 : 37) {
        const test::Decoded pieces = test::DecodeInChunks(stream, chunk, make);
        EXPECT_EQ(pieces.records, whole.records) << chunk;
        EXPECT_EQ(pieces.counts, whole.counts) << chunk;
    }
}

}  // namespace
}  // namespace gn::javad
