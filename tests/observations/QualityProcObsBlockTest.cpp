/*
 * Checks a block that adds nine result arrays of 24 slots and a receiver clock to an observation
 * epoch. FillResults gives the slots known values and Results reads them back as one vector, so a
 * test can compare the whole state before and after an operation. Store and Load run the block
 * through Serialize in the two directions. The stored form is two records in a row, the epoch and
 * then the quality record, each with its own header. Since the second can fail after the first has
 * loaded, the load tests check the epoch and the results separately.
 */
#include "GnDecoder/observations/QualityProcObsBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GnDecoder/framework/SOArchive.h"
#include "observations/ObsTestSupport.h"
#include "support/EnvelopeCases.h"
#include "support/RecordBytes.h"
#include "support/TestHost.h"

namespace {

using gn::test::FillEpoch;
using gn::test::ReadOut;

// Follows the type code in the header of the quality record, low byte first: 9A 93 60 C9.
constexpr unsigned int kQualityChecksum = 0xC960939Au;

// The nine arrays and the clock, all 24 slots, in declaration order.
std::vector<double> Results(const QualityProcObsBlock& block) {
    std::vector<double> values;
    for (int i = 0; i < 24; ++i) {
        const auto s = static_cast<unsigned char>(i);
        // The value of array a in slot s lands at index 9 * s + a, which RemKeepsTheArraysAligned
        // relies on. The count is widened to double, which holds every 32-bit value exactly.
        values.insert(
            values.end(),
            {block.ambNW(s), block.variNW(s), block.chi2NW(s), static_cast<double>(block.numNW(s)),
             block.secsNW(s), block.ambNC(s), block.variNC(s), block.ambNL1(s), block.variNL1(s)});
    }
    // The clock is the last element, index 216, so the vector has 24 * 9 + 1 entries.
    values.push_back(block.rcvClock());
    return values;
}

// Slot i of array a holds 100 * a + i (the count 1000 + i).
void FillResults(QualityProcObsBlock& block) {
    // Arrays count from 1 here, and i stays below 100, so the ranges of two arrays never overlap:
    // 102 can only be slot 2 of the first array, and the counts run from 1000 to 1023.
    for (int i = 0; i < 24; ++i) {
        const auto s = static_cast<unsigned char>(i);
        block.ambNWW(s, 100 + i);
        block.variNWW(s, 200 + i);
        block.chi2NWW(s, 300 + i);
        block.numNWW(s, 1000u + static_cast<unsigned int>(i));
        block.secsNWW(s, 500 + i);
        block.ambNCW(s, 600 + i);
        block.variNCW(s, 700 + i);
        block.ambNL1W(s, 800 + i);
        block.variNL1W(s, 900 + i);
    }
    block.rcvClockW(-3.5);
}

std::vector<unsigned char> Store(QualityProcObsBlock& block, int* result = nullptr) {
    // The buffer is exactly as large as BinarySize says, so a size reported too small makes the
    // store fail. The result is handed out only when the caller asks for it.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(block.BinarySize()));
    SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    const int stored = block.Serialize(archive);
    if (result != nullptr) {
        *result = stored;
    }
    return bytes;
}

// Takes the bytes by value, so the caller's record stays as it was and can be compared or loaded
// again.
int Load(QualityProcObsBlock& block, std::vector<unsigned char> bytes) {
    SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
    return block.Serialize(archive);
}

using gn::test::Append;

TEST(QualityProcObsBlock, RegistersOnceUnderItsOwnName) {
    gn::test::TestHost host;
    auto* block = new QualityProcObsBlock();
    // The epoch base class must not register under its own name as well: construction may produce
    // only this one call.
    EXPECT_EQ(host.Calls(),
              (std::vector<gn::test::TestHost::Call>{{true, 0, "QualityProcessedObsBlock"}}));
    EXPECT_EQ(block->GetStatus(), 0x1106);
    EXPECT_EQ(Results(*block), std::vector<double>(24 * 9 + 1, 0.0));
    EXPECT_NE(dynamic_cast<AQualityProcObsBlock*>(static_cast<ADataBlock*>(block)), nullptr);
    block->Release();
    EXPECT_EQ(host.Calls().size(), 2u);
    // The release has to use the same name as the registration, or the host could not match the
    // two.
    EXPECT_EQ(host.Calls()[1].name, "QualityProcessedObsBlock");
    EXPECT_TRUE(host.AllReleased());
}

TEST(QualityProcObsBlock, SlotsPastTheArraysTouchNothing) {
    QualityProcObsBlock block;
    FillResults(block);
    const std::vector<double> before = Results(block);
    // 24 is the first slot past the arrays and 255 the largest the unsigned char index can carry.
    // The writers ignore such slots and the readers return zero.
    for (int slot : {24, 100, 255}) {
        const auto s = static_cast<unsigned char>(slot);
        block.ambNWW(s, 1.0);
        block.variNWW(s, 1.0);
        block.chi2NWW(s, 1.0);
        block.numNWW(s, 1);
        block.secsNWW(s, 1.0);
        block.ambNCW(s, 1.0);
        block.variNCW(s, 1.0);
        block.ambNL1W(s, 1.0);
        block.variNL1W(s, 1.0);
        EXPECT_EQ(block.ambNW(s), 0.0);
        EXPECT_EQ(block.numNW(s), 0u);
        EXPECT_EQ(block.variNL1(s), 0.0);
    }
    EXPECT_EQ(Results(block), before);
}

// Rem looks for the first slot with the id, moves the later slots down by one in all nine arrays
// together with the ids, and lowers the count. If the arrays did not move along, the results would
// belong to the wrong satellite.
TEST(QualityProcObsBlock, RemKeepsTheArraysAligned) {
    struct Case {
        const char* name;
        std::vector<int> ids;
        int remove;
        std::vector<int> keptSlots;  // the former slots now in 0, 1, ...
    };
    // For the ids 5, 9, 12, removing 9 leaves the former slots 0 and 2, so slot 1 then holds 102
    // in the first array. The low byte of 256 is 0, so a comparison cut to one byte would wrongly
    // remove id 0. With 9, 4, 9 only the first 9 goes.
    const Case cases[] = {
        {"middle", {5, 9, 12}, 9, {0, 2}},          {"absent", {5, 9, 12}, 7, {0, 1, 2}},
        {"256 never matches", {0, 9}, 256, {0, 1}}, {"duplicate: first only", {9, 4, 9}, 9, {1, 2}},
        {"last slot", {5, 9, 12}, 12, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QualityProcObsBlock block;
        FillResults(block);
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            block.IdWrite(static_cast<int>(i), c.ids[i]);
        }
        block.NumSatWrite(static_cast<int>(c.ids.size()));
        const std::vector<double> before = Results(block);
        block.Rem(c.remove);
        ASSERT_EQ(block.NumSat(), static_cast<int>(c.keptSlots.size()));
        const std::vector<double> after = Results(block);
        for (std::size_t slot = 0; slot < c.keptSlots.size(); ++slot) {
            EXPECT_EQ(block.IdRead(static_cast<int>(slot)), c.ids[c.keptSlots[slot]]);
            for (std::size_t a = 0; a < 9; ++a) {
                EXPECT_EQ(after[slot * 9 + a], before[c.keptSlots[slot] * 9 + a]) << slot << a;
            }
        }
        // The slot after the shortened list keeps its old contents, as do all later ones.
        for (std::size_t v = c.ids.size() * 9 - 9; v < after.size(); ++v) {
            // With three ids the loop starts at index 18, the first value of slot 2. After a
            // removal from the middle, slot 2 still holds 102, which now also stands in slot 1.
            // The clock at the end is covered too.
            EXPECT_EQ(after[v], before[v]) << v;
        }
    }
}

TEST(QualityProcObsBlock, CloneAndAssignmentCopyAllSlots) {
    gn::test::TestHost host;
    QualityProcObsBlock source;
    FillEpoch(source, 2);
    FillResults(source);
    NotifyData* copy = source.Clone();
    auto* clone = dynamic_cast<QualityProcObsBlock*>(copy);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(host.Live("QualityProcessedObsBlock"), 2);
    EXPECT_EQ(Results(*clone), Results(source));
    EXPECT_EQ(clone->CodeRead(1, ObsP2), source.CodeRead(1, ObsP2));
    // The band writers record which type was written, and the clone keeps that entry along with
    // the values.
    EXPECT_EQ(clone->ModeRead(1, ObsP2), ObsP2);
    copy->Delete();

    QualityProcObsBlock target;
    // Drops the calls made by constructing the target, so the empty list below speaks for the
    // assignment alone: it must neither register nor unregister.
    host.Clear();
    target = source;
    EXPECT_TRUE(host.Calls().empty());
    EXPECT_EQ(Results(target), Results(source));
    EXPECT_EQ(ReadOut(target), ReadOut(source));

    // Through the epoch part only, the name and the results stay.
    RawObsBlock plain;
    // Assigning through a RawObsBlock reference replaces only the epoch part: the satellite count
    // drops from 2 to 0, while results and registry name belong to the derived block and stay.
    RawObsBlock& epochPart = target;
    epochPart = plain;
    EXPECT_EQ(target.NumSat(), 0);
    EXPECT_EQ(Results(target), Results(source));
    EXPECT_EQ(target.RegistryName(), "QualityProcessedObsBlock");
}

TEST(QualityProcObsBlock, ConstructionFromAnEpoch) {
    RawObsBlock epoch;
    FillEpoch(epoch, 4);
    // Construction from an epoch copies all the observations and starts with zero results.
    QualityProcObsBlock block(&epoch);
    EXPECT_EQ(block.NumSat(), 4);
    EXPECT_EQ(block.CodeRead(3, Obs16), epoch.CodeRead(3, Obs16));
    EXPECT_EQ(Results(block), std::vector<double>(24 * 9 + 1, 0.0));
    // For this epoch neither argument changes a value, as the read-out after both calls shows.
    block.RemoveDoubleL1Frequency(true);
    block.RemoveDoubleL1Frequency(false);
    EXPECT_EQ(ReadOut(block), ReadOut(epoch));
}

TEST(QualityProcObsBlock, StoredRecord) {
    for (int satellites : {0, 1, 24}) {
        SCOPED_TRACE(satellites);
        QualityProcObsBlock block;
        FillEpoch(block, satellites);
        FillResults(block);
        const int observationSize = 366 + 234 * satellites;
        // The quality record has a 10-byte header, an 8-byte clock and 68 bytes per satellite:
        // eight doubles and one 4-byte count. One satellite gives 600 + 18 + 68 = 686 bytes in
        // all.
        EXPECT_EQ(block.BinarySize(), observationSize + 18 + 68 * satellites);
        int result = 0;
        const std::vector<unsigned char> bytes = Store(block, &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(bytes[0], 0x06);
        const std::vector<unsigned char> header(bytes.begin() + observationSize,
                                                bytes.begin() + observationSize + 10);
        // Low byte first: type code 0x1116, the checksum and version 3, in 4 + 4 + 2 bytes.
        EXPECT_EQ(header, (std::vector<unsigned char>{0x16, 0x11, 0x00, 0x00, 0x9A, 0x93, 0x60,
                                                      0xC9, 0x03, 0x00}));
        const std::size_t q = static_cast<std::size_t>(observationSize);
        if (satellites > 0) {
            // Does not include the 10-byte header, so the offsets below do: 62 is byte 52 of the
            // slot, the first NL1 array, and 34 is byte 24, the count after three doubles.
            const std::size_t last = q + 68 * static_cast<std::size_t>(satellites - 1);
            double value = 0.0;
            std::memcpy(&value, &bytes[last + 62], 8);
            EXPECT_EQ(value, 800.0 + satellites - 1);
            unsigned int count = 0;
            std::memcpy(&count, &bytes[last + 34], 4);
            EXPECT_EQ(count, 1000u + static_cast<unsigned int>(satellites - 1));
        }
        double clock = 0.0;
        std::memcpy(&clock, &bytes[bytes.size() - 8], 8);
        EXPECT_EQ(clock, -3.5);

        QualityProcObsBlock loaded;
        ASSERT_EQ(Load(loaded, bytes), 1);
        // Storing the loaded block again must give the same bytes, which covers the fields not
        // read one by one above.
        EXPECT_EQ(Store(loaded), bytes);
    }
}

// A record with a good epoch part of two satellites and a quality record of `version`.
std::vector<unsigned char> QualityRecord(unsigned short version, int slots) {
    QualityProcObsBlock epoch;
    FillEpoch(epoch, 2);
    std::vector<unsigned char> bytes(366 + 2 * 234);
    SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    // The qualified call bypasses the override, so only the epoch record is written, and it fills
    // the buffer exactly: 366 + 2 * 234 = 834 bytes.
    EXPECT_EQ(epoch.RawObsBlock::Serialize(archive), 1);
    // The argument types matter: int, unsigned int and unsigned short make up the 4 + 4 + 2 bytes
    // of the header.
    Append(bytes, 0x1116);
    Append(bytes, kQualityChecksum);
    Append(bytes, version);
    for (int i = 0; i < slots; ++i) {
        // Versions before 3 lack the two NL1 arrays and carry seven values per slot. Position 3 is
        // the integer count, the others are doubles: slot 1 gets 1.5 at position 0, the count 71
        // at position 3 and 71.5 at position 7.
        for (int v = 0; v < (version >= 3 ? 9 : 7); ++v) {
            if (v == 3) {
                Append(bytes, 70u + static_cast<unsigned int>(i));
            } else {
                Append(bytes, 10.0 * v + i + 0.5);
            }
        }
    }
    // The clock follows the slots from version 2 on.
    if (version >= 2) {
        Append(bytes, 44.0);
    }
    return bytes;
}

TEST(QualityProcObsBlock, LoadsEveryVersion) {
    struct Case {
        unsigned short version;
        bool nl1;
        bool clock;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, false, false}, Case{2, false, true},
                          Case{3, true, true}}) {
        SCOPED_TRACE(c.version);
        QualityProcObsBlock block;
        FillResults(block);
        // A version 0 quality record is a header alone, so no slots are appended although the
        // epoch has two satellites. In the later versions the number of slots is not stored in the
        // quality record; it follows from the epoch loaded just before.
        ASSERT_EQ(Load(block, QualityRecord(c.version, c.version == 0 ? 0 : 2)), 1);
        EXPECT_EQ(block.NumSat(), 2);
        const bool slots = c.version >= 1;
        // What a version does not carry keeps the value from FillResults: 101 for version 0, but
        // 1.5 from the record for the others.
        EXPECT_EQ(block.ambNW(1), slots ? 1.5 : 101.0);
        EXPECT_EQ(block.numNW(1), slots ? 71u : 1001u);
        EXPECT_EQ(block.variNC(0), slots ? 60.5 : 700.0);
        EXPECT_EQ(block.ambNL1(1), c.nl1 ? 71.5 : 801.0);
        EXPECT_EQ(block.variNL1(0), c.nl1 ? 80.5 : 900.0);
        EXPECT_EQ(block.ambNW(2), 102.0);  // beyond the count
        EXPECT_EQ(block.rcvClock(), c.clock ? 44.0 : -3.5);
    }
}

TEST(QualityProcObsBlock, RefusedAndTruncatedQualityRecords) {
    struct Case {
        std::string name;
        std::vector<unsigned char> bytes;
        bool observationLoaded;
    };
    std::vector<unsigned char> truncated = QualityRecord(3, 2);
    // The missing byte belongs to the clock, so both slots are complete when the load fails, and
    // still none of their values may reach the block.
    truncated.pop_back();
    std::vector<unsigned char> badEpoch = QualityRecord(3, 2);
    // Byte 8 is the low byte of the epoch record's version, after the 4-byte type code and the
    // 4-byte checksum. The current version is 2, so 3 is refused as newer.
    badEpoch[8] = 3;  // epoch record refused: the quality record is not read
    std::vector<Case> cases = {
        {"truncated slots", truncated, true},
        {"refused epoch record", badEpoch, false},
    };
    // Every envelope refusal of the quality record after a good epoch record.
    const std::vector<unsigned char> good = QualityRecord(3, 2);
    const auto qualityAt = static_cast<long>(366 + 2 * 234);
    const std::vector<unsigned char> quality(good.begin() + qualityAt, good.end());
    for (const gn::test::EnvelopeCase& c :
         gn::test::EnvelopeRefusals(gn::kQualityProcObsBlockRecord)) {
        // The epoch record stays intact in front, and only the quality record's envelope is
        // altered.
        std::vector<unsigned char> bytes(good.begin(), good.begin() + qualityAt);
        const std::vector<unsigned char> refused = gn::test::WithEnvelope(quality, c);
        bytes.insert(bytes.end(), refused.begin(), refused.end());
        cases.push_back({"quality record: " + c.name, bytes, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QualityProcObsBlock block;
        FillEpoch(block, 5);
        FillResults(block);
        const std::vector<double> results = Results(block);
        EXPECT_EQ(Load(block, c.bytes), 0);
        EXPECT_EQ(Results(block), results);
        // A failed quality record does not undo the epoch loaded before it: the count is then 2
        // from the record, although Load returned 0. Only a refused epoch record leaves the old 5.
        EXPECT_EQ(block.NumSat(), c.observationLoaded ? 2 : 5);
    }
}

TEST(QualityProcObsBlock, StoreThatDoesNotFitFails) {
    QualityProcObsBlock block;
    FillEpoch(block, 3);
    const std::vector<unsigned char> whole = Store(block);
    // Three satellites give 1068 + 222 = 1290 bytes. Cutting 1 or 100 leaves the quality record
    // short, while cutting 300 leaves 990, too few even for the epoch record.
    for (std::size_t cut : {std::size_t{1}, std::size_t{100}, whole.size() - 300}) {
        std::vector<unsigned char> bytes(whole.size() - cut);
        SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
        EXPECT_EQ(block.Serialize(archive), 0) << cut;
    }
}

TEST(QualityProcObsBlock, RandomTruncationsNeverChangeResultsOnFailure) {
    std::mt19937 random(77u);
    QualityProcObsBlock model;
    FillEpoch(model, 24);
    FillResults(model);
    model.rcvClockW(1.0);
    const std::vector<unsigned char> valid = Store(model);
    for (int iteration = 0; iteration < 500; ++iteration) {
        // The upper bound is one less than the full size, so every record drawn here is incomplete
        // and has to fail.
        const std::size_t length =
            std::uniform_int_distribution<std::size_t>(0, valid.size() - 1)(random);
        QualityProcObsBlock block;
        FillResults(block);
        const std::vector<double> before = Results(block);
        ASSERT_EQ(Load(block, {valid.begin(), valid.begin() + length}), 0);
        // Only the results are compared. The epoch may well have changed, namely when the cut
        // falls behind its 5982 bytes.
        ASSERT_EQ(Results(block), before) << length;
    }
}

}  // namespace
