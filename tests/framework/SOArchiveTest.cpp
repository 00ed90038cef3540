/*
 * Fixes the byte format of SOArchive, a cursor over a buffer that either stores or loads, and
 * checks the class name checksum and the record header. Store and Load return the archive for
 * chaining and so report no failure: an operation that lacks room, a cursor or the right mode is
 * skipped, and the cursor stays put. LoadEnvelope, in contrast, returns a status that a caller can
 * act on.
 */
#include "GnDecoder/framework/SOArchive.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "GnDecoder/framework/RecordFormat.h"
#include "support/EnvelopeCases.h"

namespace {

TEST(ClassNameChecksum, KnownValues) {
    struct Case {
        std::string name;
        unsigned int checksum;
    };
    const Case cases[] = {
        {"", 0xFFFFFFFFu},
        {"abc", 0xD111C409u},
        {"RawObsBlock", 0xC0AF1E13u},
        {"QualityProcObsBlock", 0xC960939Au},
        {"RawEphBlock", 0x09277755u},
        {"RawEphGloBlock", 0xF26452E3u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassNameChecksum(c.name.data(), static_cast<int>(c.name.size())), c.checksum)
            << c.name;
    }
}

TEST(ClassNameChecksum, CoversOnlyTheGivenLength) {
    EXPECT_EQ(ClassNameChecksum("abcdef", 3), 0xD111C409u);
    // A null name contributes no bytes, whatever length is given, and yields the same value as the
    // empty string.
    EXPECT_EQ(ClassNameChecksum(nullptr, 5), 0xFFFFFFFFu);
}

TEST(SOArchive, StoresEveryWidthLittleEndianWithoutPadding) {
    std::array<unsigned char, 32> bytes{};
    SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    archive.Store(true)
        .Store(std::int8_t{-2})
        .Store(std::uint16_t{0x1234})
        .Store(std::int32_t{0x1106})
        .Store(1.0f)
        .Store(1.0);
    // The widths add up to 1 + 1 + 2 + 4 + 4 + 8 = 20. The double starts at offset 12, where a
    // struct with 8-byte alignment would pad to 16.
    const std::array<unsigned char, 20> expected{0x01, 0xFE, 0x34, 0x12, 0x06, 0x11, 0x00,
                                                 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00,
                                                 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F};
    EXPECT_EQ(archive.cursor - archive.buffer, 20);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin()));
}

TEST(SOArchive, LoadsWhatWasStored) {
    std::array<unsigned char, 32> bytes{};
    SOArchive out(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    out.Store(std::uint8_t{200}).Store(std::int16_t{-300}).Store(std::uint32_t{4000000000u});
    out.Store(-2.5);
    SOArchive in(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
    std::uint8_t u8 = 0;
    std::int16_t i16 = 0;
    std::uint32_t u32 = 0;
    double f64 = 0.0;
    in.Load(u8).Load(i16).Load(u32).Load(f64);
    EXPECT_EQ(u8, 200);
    EXPECT_EQ(i16, -300);
    EXPECT_EQ(u32, 4000000000u);
    EXPECT_EQ(f64, -2.5);
}

TEST(SOArchive, ValueThatDoesNotFitIsSkippedAndANarrowerOneStillFits) {
    std::array<unsigned char, 5> bytes{};
    bytes.fill(0xAA);
    SOArchive archive(bytes.data(), 5, SOArchive::kStore);
    archive.Store(1.0);
    EXPECT_EQ(archive.cursor, bytes.data());
    EXPECT_EQ(bytes[0], 0xAA);
    // The skipped store leaves no error state behind, so a 4-byte value still goes in. A chain of
    // stores can therefore lack a value in its middle, and how far the cursor moved is what tells.
    archive.Store(std::int32_t{7});
    EXPECT_EQ(archive.cursor, bytes.data() + 4);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[4], 0xAA);
}

TEST(SOArchive, OperationsNeedBufferCursorAndTheirMode) {
    std::array<unsigned char, 8> bytes{};
    struct Case {
        const char* what;
        SOArchive archive;
    };
    Case cases[] = {
        {"no buffer", SOArchive(nullptr, 8, SOArchive::kStore)},
        {"load mode", SOArchive(bytes.data(), 8, SOArchive::kLoad)},
        {"mode 2", SOArchive(bytes.data(), 8, 2)},
    };
    cases[0].archive.cursor = nullptr;
    for (Case& c : cases) {
        unsigned char* before = c.archive.cursor;
        c.archive.Store(std::int32_t{1});
        EXPECT_EQ(c.archive.cursor, before) << c.what;
    }
    EXPECT_EQ(bytes[0], 0);

    SOArchive noCursor(bytes.data(), 8, SOArchive::kLoad);
    // The buffer is present here, so the null cursor alone has to stop the load.
    noCursor.cursor = nullptr;
    std::int32_t value = 5;
    noCursor.Load(value);
    EXPECT_EQ(value, 5);

    SOArchive storing(bytes.data(), 8, SOArchive::kStore);
    storing.Load(value);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(storing.cursor, bytes.data());
}

TEST(SOArchive, LoadedBoolIsTrueForAnyNonZeroByte) {
    std::array<unsigned char, 2> bytes{0x00, 0x02};
    SOArchive archive(bytes.data(), 2, SOArchive::kLoad);
    // Each variable starts as the opposite of what is expected, so both loads have to write. Byte
    // 0x02 must be converted to true, not copied into the bool, where it would not be a valid
    // value.
    bool first = true;
    bool second = false;
    archive.Load(first).Load(second);
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
}

TEST(SOArchive, LoadHeaderReturnsOneEvenOnAnEmptyBuffer) {
    SOArchive archive(nullptr, 0, SOArchive::kLoad);
    int type = 9;
    unsigned int checksum = 9;
    unsigned short version = 9;
    // The result 1 does not tell whether a header was there: nothing is read here, and type keeps
    // its old value.
    EXPECT_EQ(archive.LoadHeader(type, checksum, version), 1);
    EXPECT_EQ(type, 9);
}

// Envelope checks, as every record loader makes them (the same cases each loader's tests walk).
class LoadEnvelopeTest : public testing::TestWithParam<gn::test::EnvelopeCase> {};

TEST_P(LoadEnvelopeTest, ChecksTypeCodeChecksumAndVersion) {
    gn::test::Bytes bytes = GetParam().header;
    SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
    const gn::EnvelopeCheck check = gn::LoadEnvelope(archive, gn::kRawEphBlockRecord);
    EXPECT_EQ(check.status, GetParam().status);
    EXPECT_EQ(check.Accepted(), GetParam().status == gn::EnvelopeStatus::kAccepted);
    // The cursor is part of the contract, since a loader reads on from where the header check
    // stopped.
    EXPECT_EQ(archive.cursor - archive.buffer, GetParam().cursor);
}

INSTANTIATE_TEST_SUITE_P(Envelope, LoadEnvelopeTest,
                         testing::ValuesIn(gn::test::EnvelopeCases(gn::kRawEphBlockRecord)),
                         [](const testing::TestParamInfo<gn::test::EnvelopeCase>& info) {
                             // GoogleTest accepts letters, digits and underscores in these names
                             // and rejects duplicates, so two case names must not differ in
                             // punctuation alone.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // isalnum is undefined for negative values other than EOF, which
                                 // a plain char can hold, hence the cast.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
