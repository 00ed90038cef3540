// The GPS LNAV decoder on subframes built in the test from IS-GPS-200's own tables (20.3.3):
// each field is placed bit by bit at its word and bits, the parity computed by the
// document's equations, and the decoded values compared with the
// encoded ones times their scale factors.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/gnss/Calendar.h"
#include "GnDecoder/gnss/EphemerisFields.h"
#include "GnDecoder/gnss/GpsLnav.h"
#include "gnss/NavigationChecks.h"

namespace gn {
namespace {

// The decoded angles are compared with EXPECT_EQ, so this must be the same rounded pi the decoder
// multiplies by. A more precise pi differs from it by about 7e-15 and would change the low bits of
// each angle.
constexpr double kPi = 3.1415926535898;

// ldexp gives an exact power of two, so multiplying a raw integer by it changes the exponent and
// loses no bits. That is what lets the tests compare doubles for equality.
double Pow2(int exponent) {
    return std::ldexp(1.0, exponent);
}

// Where a field lies: its most significant part and, for a field split over two words, the
// least significant part (word, first bit, bits), numbered as IS-GPS-200 numbers them.
struct Place {
    int word;
    // Bit 1 is the most significant of the 24 data bits, so bit n sits at shift 24 - n. {2, 20,
    // 3}, the subframe id, covers bits 20 to 22 at shifts 4 to 2.
    int bit;
    int length;
};

// Ten words of 24 data bits, built field by field.
class SubframeBuilder {
public:
    // Bits that no field sets stay 0. `howTow` counts 6-s steps and names the start of the
    // following subframe, so a subframe's own start is howTow * 6 - 6.
    SubframeBuilder(int id, int howTow) {
        Put({1, 1, 8}, 0x8B);  // preamble
        Put({2, 1, 17}, howTow);
        Put({2, 20, 3}, id);
    }

    // `raw` in two's complement over the field's bits.
    SubframeBuilder& Put(Place place, std::int64_t raw) {
        // Walks from the field's top bit down, so a negative value needs no separate case: -3 over
        // 8 bits goes out as 11111101. Bits of `raw` above the field's length are dropped without
        // notice, so the caller must keep the value in range.
        for (int i = 0; i < place.length; ++i) {
            const auto value = static_cast<std::uint32_t>((raw >> (place.length - 1 - i)) & 1);
            const int bit = place.bit + i;
            std::uint32_t& word = data_[static_cast<std::size_t>(place.word - 1)];
            // Clearing the bit before setting it lets a second Put on the same place replace the
            // first. The malformed-preamble test overwrites the constructor's preamble this way.
            word &= ~(1U << (24 - bit));
            word |= value << (24 - bit);
        }
        return *this;
    }
    // The right shift keeps the sign in the upper part, and the mask leaves the lower part as
    // plain bits. For m0 = -1234567890, or 0xB669FD2E in 32 bits, the upper 8 bits 0xB6 go to word
    // 4 and the lower 24 bits 0x69FD2E to word 5.
    SubframeBuilder& PutSplit(Place msb, Place lsb, std::int64_t raw) {
        Put(msb, raw >> lsb.length);
        return Put(lsb, raw & ((std::int64_t{1} << lsb.length) - 1));
    }

    std::array<std::uint32_t, 10> DataWords() const { return data_; }

    // The words as sent: each data bit XORed with D30* of the previous word, then the six
    // parity bits of table 20-XIV. The word before word 1 ends with D29 = D30 = 0.
    std::array<std::uint32_t, 10> ParityWords() const {
        // One row for each parity bit, D25 to D30 in order. The first number in a row picks D29*
        // or D30* of the previous word, and the rest are data bits of the current word.
        static const std::array<std::vector<int>, 6> kEquations = {{
            {29, 1, 2, 3, 5, 6, 10, 11, 12, 13, 14, 17, 18, 20, 23},
            {30, 2, 3, 4, 6, 7, 11, 12, 13, 14, 15, 18, 19, 21, 24},
            {29, 1, 3, 4, 5, 7, 8, 12, 13, 14, 15, 16, 19, 20, 22},
            {30, 2, 4, 5, 6, 8, 9, 13, 14, 15, 16, 17, 20, 21, 23},
            {30, 1, 3, 5, 6, 7, 9, 10, 14, 15, 16, 17, 18, 21, 22, 24},
            {29, 3, 5, 6, 8, 9, 10, 11, 13, 15, 19, 22, 23, 24},
        }};
        std::array<std::uint32_t, 10> words{};
        unsigned d29 = 0;
        unsigned d30 = 0;
        for (std::size_t w = 0; w < words.size(); ++w) {
            // Reads the data bit before inversion. The parity equations below use these source
            // bits and not the ones sent, so the two must not be swapped when D30* is 1.
            const auto d = [&](int bit) { return (data_[w] >> (24 - bit)) & 1U; };
            std::uint32_t word = 0;
            for (int bit = 1; bit <= 24; ++bit) {
                word = word << 1 | (d(bit) ^ d30);
            }
            for (const std::vector<int>& equation : kEquations) {
                unsigned parity = equation[0] == 29 ? d29 : d30;
                for (std::size_t k = 1; k < equation.size(); ++k) {
                    parity ^= d(equation[k]);
                }
                // After 24 data and 6 parity shifts D1 is at bit 29 and D30 at bit 0. Bits 31 and
                // 30 stay 0, which the test that copies the previous parity bits into them relies
                // on.
                word = word << 1 | parity;
            }
            words[w] = word;
            // Each word's last two parity bits feed the next word's inversion and parity, so the
            // words have to be built in order.
            d29 = (word >> 1) & 1U;
            d30 = word & 1U;
        }
        return words;
    }

private:
    std::array<std::uint32_t, 10> data_{};
};

// The fields of subframes 1 to 3 with raw values and what they stand for (IS-GPS-200 tables
// 20-I, 20-III and figure 20-1).
struct EphemerisRaw {
    int week10 = 69;
    // A raw index, compared as it stands with no scale factor, like health, iodc, iode and the fit
    // flag.
    int ura = 3;
    int health = 0;
    int iodc = 0x2A5;  // low 8 bits 0xA5, the IODE
    int tgd = -23;
    int toc = 21600;  // 2^4 s: 345600 s
    int af2 = -3;
    int af1 = -1234;
    int af0 = -765432;
    int iode = 0xA5;
    int crs = -1405;
    int deltaN = 12345;
    std::int64_t m0 = -1234567890;
    int cuc = -4321;
    std::int64_t e = 87654321;
    int cus = 5678;
    // This is above 2^31 - 1, so it needs a 64-bit type here, and its top bit is set in the 32-bit
    // field. A decoder that read the field as signed would return a negative root and fail the
    // comparison.
    std::int64_t sqrtA = 2702183137;  // about 5153.8 m^1/2
    int toe = 21600;
    int fit = 1;
    int cic = -321;
    std::int64_t omega0 = 1987654321;
    int cis = 432;
    std::int64_t i0 = 654321987;
    int crc = 7777;
    std::int64_t omega = -987654321;
    int omegaDot = -2345678;
    int idot = -4567;
};

// Builds three consecutive subframes whose HOW counts rise by one. The issue of data appears in
// all three: as the low 8 bits of iodc in the first and as iode in the other two. A test that
// changes iode must therefore change iodc to match, or the set will not agree with itself.
std::array<SubframeBuilder, 3> EphemerisSubframes(const EphemerisRaw& r, int firstTow) {
    SubframeBuilder one(1, firstTow);
    one.Put({3, 1, 10}, r.week10).Put({3, 13, 4}, r.ura).Put({3, 17, 6}, r.health);
    // The 10-bit iodc is split over two words that are not neighbours: for 0x2A5 the upper two
    // bits, 2, end word 3 and the low byte, 0xA5, starts word 8.
    one.Put({3, 23, 2}, r.iodc >> 8).Put({8, 1, 8}, r.iodc & 0xFF);
    one.Put({7, 17, 8}, r.tgd).Put({8, 9, 16}, r.toc);
    one.Put({9, 1, 8}, r.af2).Put({9, 9, 16}, r.af1).Put({10, 1, 22}, r.af0);
    SubframeBuilder two(2, firstTow + 1);
    two.Put({3, 1, 8}, r.iode).Put({3, 9, 16}, r.crs).Put({4, 1, 16}, r.deltaN);
    two.PutSplit({4, 17, 8}, {5, 1, 24}, r.m0);
    two.Put({6, 1, 16}, r.cuc).PutSplit({6, 17, 8}, {7, 1, 24}, r.e);
    two.Put({8, 1, 16}, r.cus).PutSplit({8, 17, 8}, {9, 1, 24}, r.sqrtA);
    two.Put({10, 1, 16}, r.toe).Put({10, 17, 1}, r.fit);
    SubframeBuilder three(3, firstTow + 2);
    three.Put({3, 1, 16}, r.cic).PutSplit({3, 17, 8}, {4, 1, 24}, r.omega0);
    three.Put({5, 1, 16}, r.cis).PutSplit({5, 17, 8}, {6, 1, 24}, r.i0);
    three.Put({7, 1, 16}, r.crc).PutSplit({7, 17, 8}, {8, 1, 24}, r.omega);
    three.Put({9, 1, 24}, r.omegaDot).Put({10, 1, 8}, r.iode).Put({10, 9, 14}, r.idot);
    return {one, two, three};
}

struct Collected {
    std::vector<GpsEphemerisFields> ephemerides;
    std::vector<GpsAlmanacFields> almanacs;
    std::vector<IONOT> iono;
    // Unlike the other results these are the blocks themselves, not copies. They stay alive until
    // the fixture's destructor deletes them, so tests may read them but must not delete them.
    std::vector<UTCTimeBlock*> utc;
};

class GpsLnavDecoderTest : public ::testing::Test {
protected:
    GpsLnavDecoderTest()
        : decoder_([this](NotifyData* block) {
              // The callback owns the block it receives. The fields are copied into `got_` first,
              // because Delete at the end of the callback ends the block's life.
              if (auto* eph = dynamic_cast<RawEphBlock*>(block)) {
                  got_.ephemerides.push_back(FromKepler(*eph->GetKepler()));
              } else if (auto* alm = dynamic_cast<RawAlmBlock*>(block)) {
                  got_.almanacs.push_back(FromAlmanac(*alm));
              } else if (auto* iono = dynamic_cast<IonoRawBlock*>(block)) {
                  got_.iono.push_back(IONOT{{iono->a0(), iono->a1(), iono->a2(), iono->a3()},
                                            {iono->b0(), iono->b1(), iono->b2(), iono->b3()},
                                            static_cast<unsigned int>(iono->Rtime())});
              } else if (auto* utc = dynamic_cast<UTCTimeBlock*>(block)) {
                  got_.utc.push_back(utc);
                  return;  // deleted by the fixture
              }
              block->Delete();
          }) {}
    ~GpsLnavDecoderTest() override {
        for (UTCTimeBlock* block : got_.utc) {
            block->Delete();
        }
    }

    // A form other than kDataBits gets the words as broadcast. Words that carry the previous
    // parity bits must be prepared by the test and passed to AddSubframe directly.
    bool Add(const SubframeBuilder& subframe, WordForm form = WordForm::kDataBits,
             const WeekContext& context = kContext) {
        const std::array<std::uint32_t, 10> words =
            form == WordForm::kDataBits ? subframe.DataWords() : subframe.ParityWords();
        return decoder_.AddSubframe(kPrn, words, form, context);
    }

    static constexpr int kPrn = 7;
    // No receiver time, just a reference date. Ten-bit week 69 could mean 1093, 2117 or 3141, and
    // 2117 is the one within 512 weeks of June 2020, which is why the tests expect it.
    static inline const WeekContext kContext{std::nullopt, GpsSecondsOfDate(2020, 6, 10)};
    // Declared before `decoder_`, so it is built first and destroyed last: the decoder's callback
    // writes into it.
    Collected got_;
    GpsLnavDecoder decoder_;
};

// Fits only subframes added under kPrn, which is 7. Week and transmission time are not compared
// here; tests that care about them check them separately.
void ExpectEphemeris(const GpsEphemerisFields& f, const EphemerisRaw& r) {
    EXPECT_EQ(f.prn, 7);
    EXPECT_EQ(f.uraIndex, r.ura);
    EXPECT_EQ(f.health, r.health);
    EXPECT_EQ(f.iodc, r.iodc);
    EXPECT_EQ(f.iode, r.iode);
    EXPECT_EQ(f.fitIntervalFlag, r.fit);
    EXPECT_EQ(f.tgd, r.tgd * Pow2(-31));
    EXPECT_EQ(f.toc, r.toc * 16.0);
    EXPECT_EQ(f.af2, r.af2 * Pow2(-55));
    EXPECT_EQ(f.af1, r.af1 * Pow2(-43));
    EXPECT_EQ(f.af0, r.af0 * Pow2(-31));
    EXPECT_EQ(f.crs, r.crs * Pow2(-5));
    // Angles are sent in semicircles and decoded to radians. Scaling by a power of two is exact,
    // so the product with pi is the one rounding step and exact equality still holds.
    EXPECT_EQ(f.deltaN, r.deltaN * Pow2(-43) * kPi);
    EXPECT_EQ(f.m0, static_cast<double>(r.m0) * Pow2(-31) * kPi);
    EXPECT_EQ(f.cuc, r.cuc * Pow2(-29));
    EXPECT_EQ(f.e, static_cast<double>(r.e) * Pow2(-33));
    EXPECT_EQ(f.cus, r.cus * Pow2(-29));
    EXPECT_EQ(f.sqrtA, static_cast<double>(r.sqrtA) * Pow2(-19));
    EXPECT_EQ(f.toe, r.toe * 16.0);
    EXPECT_EQ(f.cic, r.cic * Pow2(-29));
    EXPECT_EQ(f.omega0, static_cast<double>(r.omega0) * Pow2(-31) * kPi);
    EXPECT_EQ(f.cis, r.cis * Pow2(-29));
    EXPECT_EQ(f.i0, static_cast<double>(r.i0) * Pow2(-31) * kPi);
    EXPECT_EQ(f.crc, r.crc * Pow2(-5));
    EXPECT_EQ(f.omega, static_cast<double>(r.omega) * Pow2(-31) * kPi);
    EXPECT_EQ(f.omegaDot, r.omegaDot * Pow2(-43) * kPi);
    EXPECT_EQ(f.idot, r.idot * Pow2(-43) * kPi);
}

// Subframe 1 of the frame starting at 345000 s of week: HOW counts 6-s steps of the next
// subframe's start.
constexpr int kFirstTow = 345000 / 6 + 1;

TEST_F(GpsLnavDecoderTest, SubframesOneToThreeGiveTheEphemerisInBothWordForms) {
    const EphemerisRaw raw;
    for (const WordForm form : {WordForm::kDataBits, WordForm::kWithParity}) {
        SCOPED_TRACE(form == WordForm::kDataBits ? "24-bit words" : "30-bit words");
        // Each word form gets a fresh decoder, because one that had already delivered this
        // ephemeris would give nothing for its repeat. It also lets the counters below start from
        // zero.
        GpsLnavDecoder decoder([this](NotifyData* block) {
            if (auto* eph = dynamic_cast<RawEphBlock*>(block)) {
                got_.ephemerides.push_back(FromKepler(*eph->GetKepler()));
            }
            block->Delete();
        });
        got_.ephemerides.clear();
        for (const SubframeBuilder& subframe : EphemerisSubframes(raw, kFirstTow)) {
            const auto words =
                form == WordForm::kDataBits ? subframe.DataWords() : subframe.ParityWords();
            EXPECT_TRUE(decoder.AddSubframe(kPrn, words, form, kContext));
        }
        ASSERT_EQ(got_.ephemerides.size(), 1U);
        ExpectEphemeris(got_.ephemerides[0], raw);
        EXPECT_EQ(got_.ephemerides[0].week, 2117);  // week 69 of 2020
        // The transmission time is the HOW of subframe 1 in seconds, 57501 * 6 = 345006, which is
        // the end of that subframe and not its start.
        EXPECT_EQ(got_.ephemerides[0].transmissionTime, kFirstTow * 6.0);
        EXPECT_EQ(decoder.Stats().subframes, 3U);
        EXPECT_EQ(decoder.Stats().ephemerides, 1U);
    }
}

TEST_F(GpsLnavDecoderTest, ParityWordsInvertTheirDataAfterASetD30) {
    // The test's subframes hold words sent inverted; their data must come back as built.
    int inverted = 0;
    for (const SubframeBuilder& subframe : EphemerisSubframes(EphemerisRaw{}, kFirstTow)) {
        const auto words = subframe.ParityWords();
        // Starts at the second word, since the first has no previous word in the subframe to
        // invert it.
        for (std::size_t i = 1; i < words.size(); ++i) {
            if ((words[i - 1] & 1U) != 0) {
                ++inverted;
                const std::int64_t data =
                    detail::CheckedDataBits(words[i], (words[i - 1] >> 1) & 1U, 1U);
                EXPECT_EQ(data, subframe.DataWords()[i]);
                EXPECT_EQ(
                    detail::EncodeGpsWord(subframe.DataWords()[i], (words[i - 1] >> 1) & 1U, 1U),
                    words[i]);
            }
        }
    }
    // Without this the test would pass with nothing checked if a change to the raw values left no
    // word after a set D30.
    EXPECT_GT(inverted, 0);
}

TEST_F(GpsLnavDecoderTest, AParityErrorRejectsTheSubframeAndIsCounted) {
    const auto subframes = EphemerisSubframes(EphemerisRaw{}, kFirstTow);
    for (const int flipped : {1, 13, 24, 25, 30}) {  // data bits and parity bits
        SCOPED_TRACE(flipped);
        auto words = subframes[1].ParityWords();
        // Word 5, with D1 at bit 29 and D30 at bit 0. Flipping bit 30 also changes the D30* that
        // word 6 is checked with, yet the counter must rise by one: it counts rejected subframes,
        // not failed words.
        words[4] ^= 1U << (30 - flipped);
        const std::uint64_t before = decoder_.Stats().parityErrors;
        EXPECT_FALSE(decoder_.AddSubframe(kPrn, words, WordForm::kWithParity, kContext));
        EXPECT_EQ(decoder_.Stats().parityErrors, before + 1);
    }
    EXPECT_TRUE(Add(subframes[0], WordForm::kWithParity));
    EXPECT_TRUE(Add(subframes[2], WordForm::kWithParity));
    EXPECT_TRUE(got_.ephemerides.empty());  // subframe 2 never arrived intact
    EXPECT_EQ(decoder_.Stats().subframes, 2U);
}

// Subframes 3, 4 and 5 of G25 as a ZED-F9P delivered them (RXM-SFRBX): bits 31 and 30 of
// each word hold the D29* and D30* its parity depends on, and words after a set D30* come
// complemented, so they fail when read as broadcast.
TEST_F(GpsLnavDecoderTest, RealWordsOfAReceiverThatCarriesTheirPreviousParityBits) {
    const std::array<std::array<std::uint32_t, 10>, 3> subframes = {{
        {0x22c03d38, 0x1b626b0c, 0x3fe74766, 0x9b39e17a, 0x8000c9dc, 0x15fc6484, 0x06850998,
         0x0e397a36, 0xbfea5a74, 0x04fd9090},
        {0x22c03d38, 0x1b628cfc, 0x1dd155c3, 0x0d8ace91, 0x94965583, 0x134d8e8f, 0x080cc83a,
         0x90d2d221, 0x92525627, 0x10940090},
        {0x22c03d38, 0x1b62ad74, 0x145b11a8, 0x1ec6b8ca, 0xbf580017, 0x28435712, 0x929628c7,
         0x2f479f83, 0x2bffd5c2, 0x89001563},
    }};
    for (const auto& words : subframes) {
        EXPECT_TRUE(decoder_.AddSubframe(25, words, WordForm::kWithParityAndPrevious, kContext));
    }
    // Subframes 3 to 5 hold no complete ephemeris set, so this test looks at acceptance and the
    // counters and not at decoded values.
    EXPECT_EQ(decoder_.Stats().parityErrors, 0U);
    EXPECT_EQ(decoder_.Stats().subframes, 3U);
    // Read as broadcast, the first holds (no word follows a set D30*), the others do not.
    GpsLnavDecoder broadcast([](NotifyData* block) { block->Delete(); });
    EXPECT_TRUE(broadcast.AddSubframe(25, subframes[0], WordForm::kWithParity, kContext));
    EXPECT_FALSE(broadcast.AddSubframe(25, subframes[1], WordForm::kWithParity, kContext));
    EXPECT_FALSE(broadcast.AddSubframe(25, subframes[2], WordForm::kWithParity, kContext));
}

TEST_F(GpsLnavDecoderTest, WordsCarryingTheirPreviousParityBitsDecodeAsBroadcastOnes) {
    // The broadcast words with D29* and D30* of the previous word copied into bits 31 and 30.
    const EphemerisRaw raw;
    for (const SubframeBuilder& subframe : EphemerisSubframes(raw, kFirstTow)) {
        auto words = subframe.ParityWords();
        for (std::size_t i = words.size() - 1; i > 0; --i) {
            // The low two bits of a word are D29 and D30, and the shift by 30 puts them in the
            // next word's two free bits. Word 1 keeps zeros there, which matches the D29 = D30 = 0
            // that ParityWords starts from.
            words[i] |= (words[i - 1] & 3U) << 30;
        }
        EXPECT_TRUE(decoder_.AddSubframe(kPrn, words, WordForm::kWithParityAndPrevious, kContext));
    }
    ASSERT_EQ(got_.ephemerides.size(), 1U);
    ExpectEphemeris(got_.ephemerides[0], raw);
}

TEST_F(GpsLnavDecoderTest, AWrongPreambleOrSubframeIdIsMalformed) {
    SubframeBuilder subframe(2, kFirstTow);
    subframe.Put({1, 1, 8}, 0x8A);
    EXPECT_FALSE(Add(subframe));
    // Seven fits the 3-bit field but is no subframe number, as those run from 1 to 5.
    SubframeBuilder idSeven(7, kFirstTow);
    EXPECT_FALSE(Add(idSeven));
    // The subframe itself is well formed. It is the PRN, 33, that lies outside 1 to 32, and it is
    // counted as malformed like the other two.
    EXPECT_FALSE(decoder_.AddSubframe(33, SubframeBuilder(1, kFirstTow).DataWords(),
                                      WordForm::kDataBits, kContext));
    EXPECT_EQ(decoder_.Stats().malformed, 3U);
    EXPECT_EQ(decoder_.Stats().subframes, 0U);
}

TEST_F(GpsLnavDecoderTest, SubframesOfAnotherIssueOfDataAreNotMixed) {
    EphemerisRaw oldIssue;
    EphemerisRaw newIssue;
    newIssue.iode = 0x11;
    // The low byte repeats iode 0x11, so the new issue agrees with itself and differs from the old
    // one.
    newIssue.iodc = 0x011;
    newIssue.crs = 99;
    const auto oldFrame = EphemerisSubframes(oldIssue, kFirstTow);
    // A frame is five subframes of 6 s, so the next frame's HOW counts are 5 higher.
    const auto newFrame = EphemerisSubframes(newIssue, kFirstTow + 5);
    EXPECT_TRUE(Add(oldFrame[0]));
    EXPECT_TRUE(Add(oldFrame[1]));
    EXPECT_TRUE(Add(newFrame[2]));  // disagrees with both held
    EXPECT_TRUE(got_.ephemerides.empty());
    EXPECT_EQ(decoder_.Stats().iodMismatches, 1U);
    // The new subframe 3 is still held, so subframes 1 and 2 complete the set although they arrive
    // after it. The changed crs, which travels in subframe 2, shows that none of the old issue's
    // subframe 2 was used.
    EXPECT_TRUE(Add(newFrame[0]));
    EXPECT_TRUE(Add(newFrame[1]));
    ASSERT_EQ(got_.ephemerides.size(), 1U);
    ExpectEphemeris(got_.ephemerides[0], newIssue);
}

TEST_F(GpsLnavDecoderTest, TheSameEphemerisAgainGivesNothingAndANewUploadGivesOne) {
    const EphemerisRaw first;
    for (const SubframeBuilder& subframe : EphemerisSubframes(first, kFirstTow)) {
        Add(subframe);
    }
    for (const SubframeBuilder& subframe : EphemerisSubframes(first, kFirstTow + 5)) {
        Add(subframe);
    }
    EXPECT_EQ(got_.ephemerides.size(), 1U);
    EphemerisRaw second = first;
    second.iode = 0x33;
    second.iodc = 0x133;
    // 21825 * 16 = 349200 s, one hour after the first ephemeris.
    second.toe = 21825;
    for (const SubframeBuilder& subframe : EphemerisSubframes(second, kFirstTow + 10)) {
        Add(subframe);
    }
    ASSERT_EQ(got_.ephemerides.size(), 2U);
    ExpectEphemeris(got_.ephemerides[1], second);
    // A normal cutover to a new upload is no mismatch.
    EXPECT_EQ(decoder_.Stats().iodMismatches, 0U);
}

TEST_F(GpsLnavDecoderTest, ASubframeReplacedBeforeItsSetIsCompleteIsCounted) {
    const auto frame = EphemerisSubframes(EphemerisRaw{}, kFirstTow);
    Add(frame[0]);
    Add(frame[1]);
    // Repeats subframe 1 while subframe 3 is still awaited. That counts one incomplete set but
    // does not discard subframe 2, so the subframe 3 added next still completes an ephemeris.
    Add(EphemerisSubframes(EphemerisRaw{}, kFirstTow + 5)[0]);
    EXPECT_EQ(decoder_.Stats().incompleteSets, 1U);
    Add(frame[2]);
    EXPECT_EQ(got_.ephemerides.size(), 1U);
}

// The 10-bit week placed by what is known of the time (the week-69 case of a 2020 subframe).
TEST(GpsLnavWeek, TenBitWeeksArePlacedByTheReceiverTheReferenceOrTheHostClock) {
    struct Case {
        const char* what;
        int week10;
        // Receiver time first, then the reference time, both in GPS seconds. With neither set the
        // host clock decides.
        WeekContext context;
        int week;
    };
    const double june2020 = *GpsSecondsOfDate(2020, 6, 10);
    const double april1999 = *GpsSecondsOfDate(1999, 4, 1);
    // The numbers are chosen so that a wrong choice shows. By the 1999 reference, in week 1003,
    // week 69 would become 1093, so 2117 proves that the receiver time came first. For 1023 with a
    // reference at week 2048, adding the reference's own cycle would give 3071, while the nearest
    // candidate is 2047.
    const Case cases[] = {
        {"receiver time in 2020", 69, {june2020, std::nullopt}, 2117},
        {"receiver time wins over the reference", 69, {june2020, april1999}, 2117},
        {"reference date in 2020", 69, {std::nullopt, june2020}, 2117},
        {"reference date in 1999", 1000, {std::nullopt, april1999}, 1000},
        {"reference just after a rollover", 1023, {std::nullopt, 2048 * kSecondsPerWeek}, 2047},
        // (from 2020 until the next rollover, in 2039)
        {"host clock, latest not in the future", 69, {std::nullopt, std::nullopt}, 2117},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FullWeek(c.week10, c.context), c.week);
        std::vector<GpsEphemerisFields> got;
        GpsLnavDecoder decoder([&got](NotifyData* block) {
            // The cast is not checked for null: subframes 1 to 3 are all this decoder is fed, so
            // an ephemeris block is what it is expected to deliver.
            got.push_back(FromKepler(*dynamic_cast<RawEphBlock*>(block)->GetKepler()));
            block->Delete();
        });
        EphemerisRaw raw;
        raw.week10 = c.week10;
        for (const SubframeBuilder& subframe : EphemerisSubframes(raw, kFirstTow)) {
            decoder.AddSubframe(3, subframe.DataWords(), WordForm::kDataBits, c.context);
        }
        ASSERT_EQ(got.size(), 1U);
        EXPECT_EQ(got[0].week, c.week);
    }
    // The host clock never places a week in the future.
    const int hostWeek = static_cast<int>(HostGpsSeconds() / kSecondsPerWeek);
    // Asks for the number of the week after the host's. With the host in week 2117 that is 70,
    // which must resolve to 1094, a cycle back, and not to 2118.
    EXPECT_LE(FullWeek(hostWeek % kWeekRollover + 1, {}), hostWeek);
}

TEST(GpsLnavWeek, TheWeekOfToeFollowsToeAcrossTheEndOfTheWeek) {
    struct Case {
        int tow;    // HOW of subframe 1
        int toe16;  // toe in units of 16 s
        int week;
    };
    // The week field stays 69, or 2117, throughout, and the expected week is that of toe. In the
    // first case subframe 1 starts at 604788 s and toe = 0 is 12 s later, in week 2118. In the
    // third it starts at 0 s and toe = 604784 is 16 s earlier, in week 2116.
    const Case cases[] = {
        {604794 / 6, 0, 2118},       // sent at the end of week 2117, toe at the start of the next
        {0, 0, 2118},                // a HOW of 0: sent in the last 6 s of 2117
        {6 / 6, 604784 / 16, 2116},  // sent at the start of 2117, toe at the end of the last
        {345000 / 6, 21600, 2117},
    };
    const WeekContext context{std::nullopt, *GpsSecondsOfDate(2020, 6, 10)};
    for (const Case& c : cases) {
        std::vector<GpsEphemerisFields> got;
        GpsLnavDecoder decoder([&got](NotifyData* block) {
            got.push_back(FromKepler(*dynamic_cast<RawEphBlock*>(block)->GetKepler()));
            block->Delete();
        });
        EphemerisRaw raw;
        raw.toe = c.toe16;
        raw.toc = c.toe16;
        for (const SubframeBuilder& subframe : EphemerisSubframes(raw, c.tow)) {
            decoder.AddSubframe(3, subframe.DataWords(), WordForm::kDataBits, context);
        }
        ASSERT_EQ(got.size(), 1U);
        EXPECT_EQ(got[0].week, c.week) << c.tow;
    }
}

TEST_F(GpsLnavDecoderTest, PageEighteenGivesTheIonosphereAndUtcParameters) {
    SubframeBuilder page(4, kFirstTow + 3);
    // SV id 56 in word 3 marks this as page 18; the HOW and subframe number alone do not tell the
    // pages of subframe 4 apart.
    page.Put({3, 1, 2}, 1).Put({3, 3, 6}, 56);
    page.Put({3, 9, 8}, 17).Put({3, 17, 8}, -3).Put({4, 1, 8}, -60).Put({4, 9, 8}, 5);
    page.Put({4, 17, 8}, 44).Put({5, 1, 8}, -2).Put({5, 9, 8}, -3).Put({5, 17, 8}, 4);
    // Here the upper part is the 24-bit one and the lower part has 8 bits: -56789 splits into -222
    // and 43, as -222 * 256 + 43 = -56789.
    page.Put({6, 1, 24}, -1234).PutSplit({7, 1, 24}, {8, 1, 8}, -56789);
    page.Put({8, 9, 8}, 147).Put({8, 17, 8}, 69 % 256);
    page.Put({9, 1, 8}, 18).Put({9, 9, 8}, 137).Put({9, 17, 8}, 7).Put({10, 1, 8}, 18);
    EXPECT_TRUE(Add(page));
    ASSERT_EQ(got_.iono.size(), 1U);
    ASSERT_EQ(got_.utc.size(), 1U);
    const IONOT& iono = got_.iono[0];
    EXPECT_EQ(iono.alpha[0], 17 * Pow2(-30));
    EXPECT_EQ(iono.alpha[1], -3 * Pow2(-27));
    EXPECT_EQ(iono.alpha[2], -60 * Pow2(-24));
    EXPECT_EQ(iono.alpha[3], 5 * Pow2(-24));
    EXPECT_EQ(iono.beta[0], 44 * Pow2(11));
    EXPECT_EQ(iono.beta[1], -2 * Pow2(14));
    EXPECT_EQ(iono.beta[2], -3 * Pow2(16));
    EXPECT_EQ(iono.beta[3], 4 * Pow2(16));
    // The page's HOW is kFirstTow + 3, or 18 s past kFirstTow * 6, and names the next subframe's
    // start. Taking off 6 s gives the page's own start, hence the 12.
    EXPECT_EQ(iono.receivedTime, static_cast<unsigned int>(kFirstTow * 6 + 12));
    UTCTimeBlock& utc = *got_.utc[0];
    EXPECT_EQ(utc.Drift(), -1234 * Pow2(-50));
    EXPECT_EQ(utc.Offset(), -56789 * Pow2(-30));
    EXPECT_EQ(utc.ReferenceTime(), 147 * Pow2(12));
    EXPECT_EQ(utc.ReferenceWeek(), 2117);  // 8 bits placed near June 2020
    EXPECT_EQ(utc.LeapSeconds(), 18);
    // The 8-bit week 137 could be 1929 or 2185. The second is 68 weeks from the reference week
    // 2117 and the first 188, so the nearer one is expected.
    EXPECT_EQ(utc.ChangeWeek(), 2185);  // 137 of 256
    EXPECT_EQ(utc.ChangeDay(), 7);
    EXPECT_EQ(utc.ChangeLeapSeconds(), 18);
}

// A page whose HOW is 0 (the next week's start) was received in the last 6 s of the week.
TEST_F(GpsLnavDecoderTest, APageWithAHowOfZeroWasReceivedAtTheEndOfTheWeek) {
    SubframeBuilder page(4, 0);
    page.Put({3, 1, 2}, 1).Put({3, 3, 6}, 56);
    EXPECT_TRUE(Add(page));
    ASSERT_EQ(got_.iono.size(), 1U);
    ASSERT_EQ(got_.utc.size(), 1U);
    // Plain HOW * 6 - 6 would give -6, which this unsigned field cannot hold. The time has to wrap
    // to 604800 - 6 = 604794.
    EXPECT_EQ(got_.iono[0].receivedTime, 604794U);
    EXPECT_EQ(got_.utc[0]->ReceivedTime(), 604794);
}

// `toa` is raw, in units of 4096 s, and `svId` names the satellite the almanac describes, not the
// one sending it. The orbit values are the same for each page, so one set of expectations serves
// them all.
SubframeBuilder AlmanacPage(int subframe, int svId, int toa, int health) {
    SubframeBuilder page(subframe, kFirstTow + subframe - 1);
    page.Put({3, 1, 2}, 1).Put({3, 3, 6}, svId).Put({3, 9, 16}, 20000);
    page.Put({4, 1, 8}, toa).Put({4, 9, 16}, -1500).Put({5, 1, 16}, -700);
    page.Put({5, 17, 8}, health).Put({6, 1, 24}, 10554432).Put({7, 1, 24}, -3000000);
    page.Put({8, 1, 24}, 4000000).Put({9, 1, 24}, -5000000);
    // The 11-bit af0 is split around af1, with its upper 8 bits before and its lower 3 after: -200
    // gives -25 and 0, as -25 * 8 + 0 = -200.
    page.Put({10, 1, 8}, -200 >> 3).Put({10, 9, 11}, -9).Put({10, 20, 3}, -200 & 7);
    return page;
}

TEST_F(GpsLnavDecoderTest, AlmanacPagesGiveAlmanacsOnceTheirWeekIsKnown) {
    EXPECT_TRUE(Add(AlmanacPage(5, 12, 144, 0)));  // subframe 5 page 12
    EXPECT_TRUE(Add(AlmanacPage(4, 28, 144, 0)));  // subframe 4 page 4
    EXPECT_TRUE(got_.almanacs.empty());            // no almanac week yet
    SubframeBuilder page25(5, kFirstTow + 4);
    // SV id 51 marks page 25 of subframe 5, which carries the almanac's reference time and 8-bit
    // week. Its toa, 144, equals that of the two pages already held.
    page25.Put({3, 1, 2}, 1).Put({3, 3, 6}, 51).Put({3, 9, 8}, 144).Put({3, 17, 8}, 69);
    EXPECT_TRUE(Add(page25));
    // Both held almanacs come out on this one page, in the order they arrived: PRN 12, then 28.
    ASSERT_EQ(got_.almanacs.size(), 2U);
    for (const GpsAlmanacFields& a : got_.almanacs) {
        EXPECT_EQ(a.week, 2117);
        EXPECT_EQ(a.toa, 144 * Pow2(12));
        EXPECT_EQ(a.e, 20000 * Pow2(-21));
        // The field holds the offset from 0.30 semicircles, so -1500 stands for about 0.29714. The
        // sum is rounded, so this allows a few units in the last place where the purely scaled
        // fields are compared exactly.
        EXPECT_DOUBLE_EQ(a.i0, (0.30 + -1500 * Pow2(-19)) * kPi);
        EXPECT_EQ(a.omegaDot, -700 * Pow2(-38) * kPi);
        EXPECT_EQ(a.health, 0);
        EXPECT_DOUBLE_EQ(a.sqrtA, 10554432 * Pow2(-11));
        EXPECT_EQ(a.omega0, -3000000 * Pow2(-23) * kPi);
        EXPECT_EQ(a.omega, 4000000 * Pow2(-23) * kPi);
        EXPECT_EQ(a.m0, -5000000 * Pow2(-23) * kPi);
        EXPECT_EQ(a.af0, -200 * Pow2(-20));
        EXPECT_EQ(a.af1, -9 * Pow2(-38));
    }
    EXPECT_EQ(got_.almanacs[0].prn, 12);
    EXPECT_EQ(got_.almanacs[1].prn, 28);
    // Dated from now on, and repeats give nothing.
    EXPECT_TRUE(Add(AlmanacPage(5, 12, 144, 0)));
    // With the week known the almanac comes out at once, and a non-zero health does not hold it
    // back.
    EXPECT_TRUE(Add(AlmanacPage(5, 13, 144, 0x3F)));
    ASSERT_EQ(got_.almanacs.size(), 3U);
    EXPECT_EQ(got_.almanacs[2].prn, 13);
    EXPECT_EQ(got_.almanacs[2].health, 0x3F);
    // Counts almanacs delivered, not pages accepted: the repeat for PRN 12 was accepted but adds
    // nothing.
    EXPECT_EQ(decoder_.Stats().almanacs, 3U);
}

}  // namespace
}  // namespace gn
