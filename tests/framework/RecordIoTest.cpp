/*
 * Checks storing and loading of versioned records through an SOArchive: a 10-byte header with type
 * code, checksum and version, then a payload. A store states its payload size and passes its
 * fields to a sink. A load checks the header, lets a callback judge the payload length from the
 * stored bytes, and runs the unchecked reader once both have passed, which is why a refused load
 * leaves its target untouched. Sample supplies the payload, and SerializeRecord has to produce the
 * same bytes as Sample's own store.
 */
#include "framework/RecordIo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/EnvelopeCases.h"

namespace {

// A record kind of the tests' own: version 0 carries a count, version 1 adds that many
// doubles after it.
constexpr gn::RecordFormat kTestRecord{0x7777, "TestRecord", 1};

// count has to stay within 0 to 4, the size of values, because PayloadSize and Store use it
// unchecked; Load enforces that range on stored data. Equality compares all four values, including
// those past count.
struct Sample {
    std::int32_t count = 0;
    double values[4] = {};

    bool operator==(const Sample&) const = default;

    std::size_t PayloadSize() const { return 4 + 8 * static_cast<std::size_t>(count); }

    // The lambda is generic, so one field order serves whichever sink StoreRecord hands it. What
    // it writes has to add up to PayloadSize(): 4 + 8 * 3 = 28 bytes for a count of 3.
    int Store(SOArchive& archive) const {
        return gn::detail::StoreRecord(archive, kTestRecord, PayloadSize(), [&](auto& sink) {
            sink.Store(count);
            for (int i = 0; i < count; ++i) {
                sink.Store(values[i]);
            }
        });
    }

    // The load's result: kAccepted, or why the record was refused.
    gn::RecordStatus Load(SOArchive& archive) {
        // Runs before read and sees the payload without the header. It returns the length the
        // record needs, not whether that many bytes are there: for version 1 and count 3 it asks
        // for 28, and LoadRecord refuses with kTruncated if fewer remain. The 4-byte check comes
        // first because the count is itself read from these bytes.
        auto size = [](unsigned short version,
                       std::span<const unsigned char> bytes) -> gn::detail::PayloadLength {
            if (bytes.size() < 4) {
                return {gn::RecordStatus::kTruncated, 0};
            }
            const auto stored = gn::detail::GetLittleEndian<std::int32_t>(bytes.data());
            // read fills values from this count without a check of its own, so a count above 4 has
            // to be refused here. Version 0 has the same limit although it carries no values.
            if (stored < 0 || stored > 4) {
                return {gn::RecordStatus::kTooManySatellites, 0};
            }
            return {gn::RecordStatus::kAccepted,
                    version == 0 ? 4 : 4 + 8 * static_cast<std::size_t>(stored)};
        };
        // The reader makes no bounds checks and writes straight into this object, so it relies on
        // size having accepted the record. count is loaded first because it bounds the loop; a
        // version-0 record leaves values as they were.
        auto read = [&](gn::detail::UncheckedReader& source, unsigned short version) {
            source.Load(count);
            if (version >= 1) {
                for (int i = 0; i < count; ++i) {
                    source.Load(values[i]);
                }
            }
        };
        return gn::detail::LoadRecord(archive, kTestRecord, size, read);
    }
};

// The fourth value is 0.0 because it lies past count and is not stored: a loaded Sample keeps its
// default there, and the equality check after a round trip compares it too.
const Sample kFilled{3, {1.5, -2.0, 3.25, 0.0}};

std::vector<unsigned char> Stored(const Sample& sample) {
    std::vector<unsigned char> bytes(gn::kEnvelopeHeaderSize + sample.PayloadSize());
    SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    EXPECT_EQ(sample.Store(archive), 1);
    return bytes;
}

TEST(RecordIo, StoreWritesHeaderAndPayloadAndReportsTheWholeRecord) {
    const std::vector<unsigned char> bytes = Stored(kFilled);
    ASSERT_EQ(bytes.size(), 10u + 4u + 24u);
    const std::vector<unsigned char> header(bytes.begin(), bytes.begin() + 10);
    const unsigned int checksum = kTestRecord.Checksum();
    // Type code and checksum take four bytes each and the version two, all low byte first. That
    // puts the version at offset 8 and the payload at offset 10.
    EXPECT_EQ(header, (std::vector<unsigned char>{
                          0x77, 0x77, 0x00, 0x00, static_cast<unsigned char>(checksum),
                          static_cast<unsigned char>(checksum >> 8),
                          static_cast<unsigned char>(checksum >> 16),
                          static_cast<unsigned char>(checksum >> 24), 0x01, 0x00}));
    EXPECT_EQ(bytes[10], 3);
}

TEST(RecordIo, StoreThatDoesNotFitWritesWhatFitsAndFails) {
    std::vector<unsigned char> bytes(20, 0xAA);
    SOArchive archive(bytes.data(), 20, SOArchive::kStore);
    // A failed store is not rolled back: header and count stay in the buffer, and the result 0 is
    // the sign that the record is incomplete.
    EXPECT_EQ(kFilled.Store(archive), 0);
    // Header (10), count (4) and nothing of the 8-byte values: 14 bytes by the archive's rule.
    EXPECT_EQ(archive.cursor - archive.buffer, 14);
    EXPECT_EQ(bytes[14], 0xAA);
}

TEST(RecordIo, StoreFailsWithoutBufferOrInAnotherMode) {
    std::vector<unsigned char> bytes(64);
    SOArchive noBuffer(nullptr, 0, SOArchive::kStore);
    SOArchive modeTwo(bytes.data(), 64, 2);
    EXPECT_EQ(kFilled.Store(noBuffer), 0);
    EXPECT_EQ(kFilled.Store(modeTwo), 0);
    EXPECT_EQ(modeTwo.cursor, bytes.data());
}

TEST(RecordIo, RoundTripsEachVersion) {
    std::vector<unsigned char> bytes = Stored(kFilled);
    Sample loaded;
    SOArchive in(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
    EXPECT_EQ(loaded.Load(in), gn::RecordStatus::kAccepted);
    EXPECT_EQ(loaded, kFilled);
    EXPECT_EQ(in.cursor - in.buffer, static_cast<long>(bytes.size()));

    bytes[8] = 0;  // the same bytes as a version-0 record: the count only
    Sample countOnly;
    SOArchive in0(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
    EXPECT_EQ(countOnly.Load(in0), gn::RecordStatus::kAccepted);
    EXPECT_EQ(countOnly.count, 3);
    EXPECT_EQ(countOnly.values[0], 0.0);
    // Loading stops after header and count, 10 + 4 bytes, and leaves the 24 bytes of values
    // unread.
    EXPECT_EQ(in0.cursor - in0.buffer, 14);
}

TEST(RecordIo, TruncatedOrRefusedLoadsChangeNothing) {
    const std::vector<unsigned char> good = Stored(kFilled);
    struct Case {
        const char* what;
        std::size_t length;
        std::size_t patchAt;
        unsigned char patch;
        long cursorAfter;
        gn::RecordStatus reason;
    };
    using enum gn::RecordStatus;
    const Case cases[] = {
        {"header only", 10, 0, 0, 10, kTruncated},
        {"inside the count", 12, 0, 0, 10, kTruncated},
        {"inside the values", 30, 0, 0, 10, kTruncated},
        {"one byte short", good.size() - 1, 0, 0, 10, kTruncated},
        {"count out of range", good.size(), 10, 0x05, 10, kTooManySatellites},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes(good.begin(), good.begin() + c.length);
        // The patch is meant for the full-length case. The shortened cases hold zeros as
        // placeholders, which would otherwise overwrite the first byte of the type code and change
        // the reason for the refusal.
        if (c.patchAt < bytes.size() && c.length == good.size()) {
            bytes[c.patchAt] = c.patch;
        }
        // Differs from the stored sample in count and in each value, so even a partly applied load
        // would show.
        const Sample before{2, {7.0, 8.0, 9.0, 10.0}};
        Sample target = before;
        SOArchive in(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
        EXPECT_EQ(target.Load(in), c.reason) << c.what;
        EXPECT_EQ(target, before) << c.what;
        // The cursor is not put back to the start: the header has been consumed and the payload
        // has not, hence 10 in each case.
        EXPECT_EQ(in.cursor - in.buffer, c.cursorAfter) << c.what;
    }
}

// A table passed at once (the unchecked sides) is the same record as the same table passed
// value by value (the archive, or one field at a time), both ways, for any count.
TEST(RecordIo, TablesPassAsTheSameBytesAsValueByValue) {
    const std::int32_t table[4] = {1, -2, 0x01020304, 7};
    for (std::size_t count : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
        SCOPED_TRACE(count);
        // With the 0xAA fill, comparing whole buffers also catches bytes written past the table;
        // for count 0 all 16 have to stay 0xAA.
        std::vector<unsigned char> byValue(16, 0xAA);
        SOArchive one(byValue.data(), 16, SOArchive::kStore);
        for (std::size_t k = 0; k < count; ++k) {
            gn::detail::StoreFields{one}(table[k]);
        }
        std::vector<unsigned char> checked(16, 0xAA);
        SOArchive archive(checked.data(), 16, SOArchive::kStore);
        gn::detail::StoreFields{archive}.Table(table, count);
        std::vector<unsigned char> unchecked(16, 0xAA);
        gn::detail::UncheckedWriter writer(unchecked.data());
        gn::detail::StoreFields{writer}.Table(table, count);
        EXPECT_EQ(checked, byValue);
        EXPECT_EQ(unchecked, byValue);
        EXPECT_EQ(writer.Position() - unchecked.data(), static_cast<long>(4 * count));

        std::int32_t fromArchive[4] = {9, 9, 9, 9};
        SOArchive in(byValue.data(), 16, SOArchive::kLoad);
        gn::detail::LoadFields{in}.Table(fromArchive, count);
        std::int32_t fromReader[4] = {9, 9, 9, 9};
        gn::detail::UncheckedReader reader(byValue.data());
        gn::detail::LoadFields{reader}.Table(fromReader, count);
        for (std::size_t k = 0; k < 4; ++k) {
            const std::int32_t expected = k < count ? table[k] : 9;
            EXPECT_EQ(fromArchive[k], expected) << k;
            EXPECT_EQ(fromReader[k], expected) << k;
        }
        EXPECT_EQ(reader.Position() - byValue.data(), static_cast<long>(4 * count));
    }
}

// SerializeRecord over a payload written once: the record Sample's own store and load give,
// a store in any mode but load, and a refused load that changes nothing.
TEST(RecordIo, SerializeRecordStoresAndLoadsThePayloadWrittenOnce) {
    auto length = [](unsigned short version, std::span<const unsigned char> bytes) {
        if (bytes.size() < 4) {
            return gn::detail::PayloadLength{gn::RecordStatus::kTruncated, 0};
        }
        const auto stored = gn::detail::GetLittleEndian<std::int32_t>(bytes.data());
        if (stored < 0 || stored > 4) {
            return gn::detail::PayloadLength{gn::RecordStatus::kTooManySatellites, 0};
        }
        return gn::detail::PayloadLength{
            gn::RecordStatus::kAccepted,
            version == 0 ? 4 : 4 + 8 * static_cast<std::size_t>(stored)};
    };
    auto serialize = [&](SOArchive& archive, Sample& sample) {
        // PayloadSize() describes the sample as it is now, which is what a store needs. A load
        // goes by the stored count through length instead: the empty sample below passes 4 here
        // and still loads 28 bytes.
        return gn::detail::SerializeRecord(
            archive, kTestRecord, sample.PayloadSize(), length,
            [&](auto&& field, unsigned short version) {
                // One callback serves both directions, so the order matters: on a load,
                // sample.count must already hold the stored count when Table uses it.
                field(sample.count);
                if (version >= 1) {
                    field.Table(sample.values, static_cast<std::size_t>(sample.count));
                }
            });
    };
    Sample source = kFilled;
    std::vector<unsigned char> bytes(gn::kEnvelopeHeaderSize + source.PayloadSize());
    SOArchive out(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    EXPECT_EQ(serialize(out, source), 1);
    EXPECT_EQ(bytes, Stored(kFilled));

    std::vector<unsigned char> modeTwo(bytes.size(), 0xAA);
    SOArchive other(modeTwo.data(), static_cast<int>(modeTwo.size()), 2);
    EXPECT_EQ(serialize(other, source), 0);

    Sample loaded;
    SOArchive in(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
    EXPECT_EQ(serialize(in, loaded), 1);
    EXPECT_EQ(loaded, kFilled);
    EXPECT_EQ(in.cursor - in.buffer, static_cast<long>(bytes.size()));

    const Sample before{2, {7.0, 8.0, 9.0, 10.0}};
    Sample target = before;
    SOArchive shortIn(bytes.data(), static_cast<int>(bytes.size()) - 1, SOArchive::kLoad);
    EXPECT_EQ(serialize(shortIn, target), 0);
    EXPECT_EQ(target, before);
}

// The reason a load gives for each envelope refusal.
gn::RecordStatus ExpectedReason(gn::EnvelopeStatus status) {
    switch (status) {
        case gn::EnvelopeStatus::kTruncated:
            return gn::RecordStatus::kTruncated;
        case gn::EnvelopeStatus::kWrongTypeCode:
            return gn::RecordStatus::kUnknownTypeCode;
        case gn::EnvelopeStatus::kWrongChecksum:
            return gn::RecordStatus::kWrongChecksum;
        case gn::EnvelopeStatus::kVersionTooNew:
            return gn::RecordStatus::kVersionTooNew;
        case gn::EnvelopeStatus::kAccepted:
            break;
    }
    // Reached for kAccepted alone. The switch has no default, so a compiler can warn when a status
    // is left out.
    return gn::RecordStatus::kAccepted;
}

// Every envelope refusal keeps the sample and gives the envelope's reason.
TEST(RecordIo, EnvelopeRefusalsChangeNothingAndSayWhy) {
    const std::vector<unsigned char> good = Stored(kFilled);
    for (const gn::test::EnvelopeCase& c : gn::test::EnvelopeRefusals(kTestRecord)) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = gn::test::WithEnvelope(good, c);
        const Sample before{2, {7.0, 8.0, 9.0, 10.0}};
        Sample target = before;
        SOArchive in(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
        EXPECT_EQ(target.Load(in), ExpectedReason(c.status));
        EXPECT_EQ(target, before);
        EXPECT_EQ(in.cursor - in.buffer, c.cursor);
    }
}

}  // namespace
