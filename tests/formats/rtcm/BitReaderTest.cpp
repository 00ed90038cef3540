#include "formats/rtcm/BitReader.h"

#include <gtest/gtest.h>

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
