#include "formats/rtcm/BitReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace gn::rtcm::detail {
namespace {

TEST(BitReader, ReadsWhatTheWriterWrote) {
    struct Field {
        std::int64_t value;
        int bits;
        enum { kUnsigned, kSigned, kSignMagnitude } kind;
    };
    const Field fields[] = {
        {1077, 12, Field::kUnsigned},
        {0, 1, Field::kUnsigned},
        {-1, 14, Field::kSigned},
        {-8192, 14, Field::kSigned},
        {8191, 14, Field::kSigned},
        {-5, 27, Field::kSignMagnitude},
        {67108863, 27, Field::kSignMagnitude},
        {0x1234567890LL, 38, Field::kSigned},
        {-0x1234567890LL, 38, Field::kSigned},
        {0x7FFFFFFFFFFFFFFFLL, 64, Field::kUnsigned},
        {3, 2, Field::kUnsigned},
    };
    BitWriter writer;
    for (const Field& field : fields) {
        if (field.kind == Field::kSignMagnitude) {
            writer.PutSignMagnitude(field.value, field.bits);
        } else {
            writer.PutSigned(field.value, field.bits);
        }
    }
    BitReader reader(writer.Bytes());
    for (const Field& field : fields) {
        switch (field.kind) {
            case Field::kUnsigned:
                EXPECT_EQ(reader.Unsigned(field.bits), static_cast<std::uint64_t>(field.value));
                break;
            case Field::kSigned:
                EXPECT_EQ(reader.Signed(field.bits), field.value);
                break;
            case Field::kSignMagnitude:
                EXPECT_EQ(reader.SignMagnitude(field.bits), field.value);
                break;
        }
    }
    EXPECT_FALSE(reader.Overrun());
    EXPECT_LT(reader.BitsLeft(), 8U);
}

TEST(BitReader, MostSignificantBitFirst) {
    const unsigned char bytes[] = {0xD3, 0x00, 0x13, 0x3E};
    BitReader reader(bytes);
    EXPECT_EQ(reader.Unsigned(8), 0xD3U);
    EXPECT_EQ(reader.Unsigned(6), 0U);
    EXPECT_EQ(reader.Unsigned(10), 0x13U);
    EXPECT_EQ(reader.Unsigned(4), 0x3U);
    EXPECT_EQ(reader.Unsigned(4), 0xEU);
    EXPECT_FALSE(reader.Overrun());
}

// Fields are taken from a 64-bit window, or byte by byte within a body's last eight bytes:
// every width at every bit position of a body, the last ones included, reads what the bits
// say one by one, and the reader then stands right after the field.
TEST(BitReader, EveryWidthAtEveryPositionReadsItsBits) {
    std::vector<unsigned char> bytes(24);
    unsigned state = 12345;
    for (unsigned char& byte : bytes) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<unsigned char>(state >> 16);
    }
    const auto bitAt = [&bytes](std::size_t at) {
        return static_cast<std::uint64_t>(bytes[at / 8] >> (7 - at % 8) & 1U);
    };
    const std::size_t total = bytes.size() * 8;
    for (int bits = 1; bits <= 64; ++bits) {
        for (std::size_t at = 0; at + static_cast<std::size_t>(bits) <= total; ++at) {
            std::uint64_t expected = 0;
            for (std::size_t i = at; i < at + static_cast<std::size_t>(bits); ++i) {
                expected = expected << 1 | bitAt(i);
            }
            BitReader reader(bytes);
            reader.Skip(static_cast<int>(at));
            ASSERT_EQ(reader.Unsigned(bits), expected) << bits << " bits at " << at;
            ASSERT_EQ(reader.BitsLeft(), total - at - static_cast<std::size_t>(bits));
            ASSERT_FALSE(reader.Overrun());
        }
    }
}

TEST(BitReader, ReadingPastTheEndGivesZeroAndMarksOverrun) {
    const unsigned char bytes[] = {0xFF, 0xFF};
    BitReader reader(bytes);
    EXPECT_EQ(reader.Unsigned(12), 0xFFFU);
    EXPECT_FALSE(reader.Overrun());
    EXPECT_EQ(reader.Unsigned(5), 0U);
    EXPECT_TRUE(reader.Overrun());
    EXPECT_EQ(reader.BitsLeft(), 0U);
    EXPECT_EQ(reader.Signed(3), 0);
}

}  // namespace
}  // namespace gn::rtcm::detail
