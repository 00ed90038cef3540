// The stored form of an observation epoch: bytes, sizes, older versions, refusals and
// truncations, and round trips of random epochs.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GnDecoder/framework/SOArchive.h"
#include "GnDecoder/observations/RawObsBlock.h"
#include "observations/ObsTestSupport.h"
#include "support/EnvelopeCases.h"
#include "support/RecordBytes.h"

namespace {

using gn::test::FillEpoch;
using gn::test::ReadOut;

using Bytes = gn::test::RecordBuilder;

template <typename T>
T At(const std::vector<unsigned char>& bytes, std::size_t offset) {
    return gn::test::ReadAt<T>(bytes, offset);
}

// Stored low byte first, as 13 1E AF C0, between the type code and the version.
constexpr unsigned int kObsChecksum = 0xC0AF1E13u;

std::vector<unsigned char> Store(RawObsBlock& block, int* result = nullptr) {
    // The buffer has exactly the size the block announces. Together with the cursor check below
    // this proves that BinarySize is neither too small nor too large, so stores that are meant to
    // fail need an archive of their own.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(block.BinarySize()));
    SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    const int stored = block.Serialize(archive);
    if (result != nullptr) {
        *result = stored;
    }
    EXPECT_EQ(archive.cursor - archive.buffer, static_cast<std::ptrdiff_t>(bytes.size()));
    return bytes;
}

int Load(RawObsBlock& block, std::vector<unsigned char> bytes, std::ptrdiff_t* consumed = nullptr) {
    SOArchive archive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kLoad);
    const int result = block.Serialize(archive);
    // Reported after a refusal as well, so tests can check where a failed load leaves the cursor.
    if (consumed != nullptr) {
        *consumed = archive.cursor - archive.buffer;
    }
    return result;
}

// Puts an epoch part with `satellites` satellites, availability list C1, P2.
void PutEpochPart(Bytes& b, int satellites) {
    // Each Put adds as many bytes as its argument's type has, so the casts are part of the layout.
    // The part comes to 77 bytes: four ints, five list entries, three doubles, an int, a byte, the
    // week, the 32-bit flags and a float. List entries past the two in use are -1.
    b.Put(0x1106).Put(5).Put(satellites).Put(2);
    b.Put(0).Put(2).Put(-1).Put(-1).Put(-1);
    b.Put(100.5).Put(1e-3).Put(2e-6).Put(7).Put(static_cast<std::uint8_t>(9)).Put(2300);
    b.Put(0xFFFF0000u).Put(0.5F);
}

void PutSatellite(Bytes& b, int i) {
    // One satellite takes 234 bytes: 34 ahead of the bands, then five bands of 40.
    b.Put(static_cast<std::uint8_t>(20 + i)).Put(30.0 + i).Put(200.0 + i);
    b.Put(static_cast<std::uint8_t>(3)).Put(-2).Put(1000 + i).Put(2.2e7 + i);
    // Each band ends with one position element, valued by its number in the whole table: 3 * i +
    // k. Satellite 0 carries elements 0 to 4 and satellite 1 carries 3 to 7, so elements 3 and 4
    // appear twice with equal values.
    for (int k = 0; k < 5; ++k) {
        b.Put(k)
            .Put(35.0F + k)
            .Put(2.0e7 + k)
            .Put(1.0e8 + k)
            .Put(-100.0 - k)
            .Put(1.0e6 * (3 * i + k));
    }
}

TEST(RawObsBlock, StoredHeaderAndEmptyRecord) {
    RawObsBlock block;
    int result = 0;
    const std::vector<unsigned char> bytes = Store(block, &result);
    EXPECT_EQ(result, 1);
    // 10 bytes of header, 77 of epoch part and 279 of tail; the tail is written even without
    // satellites.
    ASSERT_EQ(bytes.size(), 366u);
    const std::vector<unsigned char> header(bytes.begin(), bytes.begin() + 10);
    EXPECT_EQ(header, (std::vector<unsigned char>{0x06, 0x11, 0x00, 0x00, 0x13, 0x1E, 0xAF, 0xC0,
                                                  0x02, 0x00}));
    for (int entry = 0; entry < 5; ++entry) {
        // A list entry that is not in use is stored as -1, not as 0, which is itself a valid type.
        EXPECT_EQ(At<int>(bytes, 10 + 16 + 4 * entry), -1);
    }
}

TEST(RawObsBlock, SizeBySatelliteCount) {
    struct Case {
        int satellites;
        int size;
    };
    // Each satellite adds 234 bytes to the 366 of an empty record: 366 + 3 * 234 = 1068.
    for (const Case& c : {Case{0, 366}, Case{1, 600}, Case{3, 1068}, Case{24, 5982}}) {
        RawObsBlock block;
        FillEpoch(block, c.satellites);
        EXPECT_EQ(block.BinarySize(), c.size);
        EXPECT_EQ(Store(block).size(), static_cast<std::size_t>(c.size));
    }
}

TEST(RawObsBlock, StoredLayout) {
    RawObsBlock block;
    FillEpoch(block, 24);
    const std::vector<unsigned char> b = Store(block);
    const std::size_t p = 10;  // payload
    EXPECT_EQ(At<int>(b, p + 0), 0x1106);
    EXPECT_EQ(At<int>(b, p + 4), 77);
    EXPECT_EQ(At<int>(b, p + 8), 24);
    EXPECT_EQ(At<int>(b, p + 12), 5);
    EXPECT_EQ(At<int>(b, p + 16 + 12), Obs12);
    EXPECT_EQ(At<double>(b, p + 36), 345600.5);
    EXPECT_EQ(At<double>(b, p + 44), 1.5e-4);
    EXPECT_EQ(At<double>(b, p + 52), -2.5e-6);
    EXPECT_EQ(At<int>(b, p + 60), 3);
    EXPECT_EQ(b[p + 64], 0x42);
    EXPECT_EQ(At<int>(b, p + 65), 2300);
    // The writer takes 16 bits, but the record has a 32-bit field for them; the upper half is zero
    // here.
    EXPECT_EQ(At<unsigned int>(b, p + 69), 0xBEEFu);
    EXPECT_EQ(At<float>(b, p + 73), 0.25F);
    for (int i : {0, 1, 23}) {
        SCOPED_TRACE(i);
        const std::size_t s = p + 77 + 234 * static_cast<std::size_t>(i);
        EXPECT_EQ(b[s], 10 + i);
        EXPECT_EQ(At<double>(b, s + 1), 10.0 + i);
        EXPECT_EQ(At<double>(b, s + 9), 100.0 + i);
        EXPECT_EQ(b[s + 17], i + 1);
        EXPECT_EQ(At<int>(b, s + 18), i - 7);
        // A reserved word: no writer sets it, so a block that was never loaded stores 0.
        EXPECT_EQ(At<int>(b, s + 22), 0);
        EXPECT_EQ(At<double>(b, s + 26), 2.0e7 + i);
        for (int k = 0; k < 5; ++k) {
            // A band is an int, a float, three doubles and a position element, 4 + 4 + 24 + 8 = 40
            // bytes. The type it was written with is not among them, so a loaded block cannot know
            // it.
            const std::size_t r = s + 34 + 40 * static_cast<std::size_t>(k);
            EXPECT_EQ(At<int>(b, r), k + i);
            EXPECT_EQ(At<float>(b, r + 4), 40.0F + k);
            EXPECT_EQ(At<double>(b, r + 8), 2.1e7 + 100.0 * i + k);
            EXPECT_EQ(At<double>(b, r + 16), 1.1e8 + 100.0 * i + k);
            EXPECT_EQ(At<double>(b, r + 24), -1000.0 + 10.0 * i + k);
        }
        // Position elements 3i to 3i + 4: own X, Y, Z, then X and Y of the next index; past
        // the table, the raw ranges of indices 0 and 1.
        const std::size_t pos = s + 34 + 32;
        EXPECT_EQ(At<double>(b, pos + 0), 1.0e6 + i);
        EXPECT_EQ(At<double>(b, pos + 40), 2.0e6 + i);
        EXPECT_EQ(At<double>(b, pos + 80), 3.0e6 + i);
        // The table has 24 * 3 = 72 elements, 0 to 71. Satellite 23 starts at element 69, so its
        // fourth and fifth are 72 and 73, which lie past the end and read as raw ranges.
        EXPECT_EQ(At<double>(b, pos + 120), i < 23 ? 1.0e6 + i + 1 : 2.0e7);
        EXPECT_EQ(At<double>(b, pos + 160), i < 23 ? 2.0e6 + i + 1 : 2.0e7 + 1);
    }
    const std::size_t tail = p + 77 + 234 * 24;
    // This table is indexed by satellite id, not by slot: FillEpoch wrote 100 for id 10 and 123
    // for id 33.
    EXPECT_EQ(At<int>(b, tail + 4 * 10), 100);
    EXPECT_EQ(At<int>(b, tail + 4 * 33), 123);
    EXPECT_EQ(b[tail + 260], 0);
    EXPECT_EQ(At<double>(b, tail + 261), 0.0);
    EXPECT_EQ(b[tail + 269], 0);
    EXPECT_EQ(b[tail + 278], 1);
    // The tail is 65 ints, two pairs of a flag byte and a double, and one last flag byte: 260 + 9
    // + 9 + 1 = 279.
    EXPECT_EQ(tail + 279, b.size());
}

TEST(RawObsBlock, RoundTripKeepsEveryCarriedField) {
    for (int satellites : {0, 1, 3, 24}) {
        SCOPED_TRACE(satellites);
        RawObsBlock source;
        FillEpoch(source, satellites);
        std::vector<unsigned char> bytes = Store(source);
        // Reserved words and clock errors are set only by loading: put them in the bytes.
        for (int i = 0; i < satellites; ++i) {
            const int reserved = 5000 + i;
            std::memcpy(&bytes[10 + 77 + 234 * i + 22], &reserved, 4);
        }
        const std::size_t tail = 10 + 77 + 234 * static_cast<std::size_t>(satellites);
        const double c1 = 1.25e-7;
        // The flag byte and the double behind it belong together: the flag says whether the clock
        // error is valid.
        bytes[tail + 260] = 1;
        std::memcpy(&bytes[tail + 261], &c1, 8);
        RawObsBlock loaded;
        loaded.NumSatWrite(2);
        loaded.CodeWrite(1, Obs3, 1.0);  // a mode entry the load must leave alone
        ASSERT_EQ(Load(loaded, bytes), 1);
        EXPECT_EQ(Store(loaded), bytes);
        EXPECT_EQ(loaded.NumSat(), satellites);
        double clock = 0.0;
        EXPECT_TRUE(loaded.ClockErrorGlnC1(clock));
        EXPECT_EQ(clock, c1);
        if (satellites >= 2) {
            // Obs3 and ObsP2 share a band, so the type written before the load is read back
            // through ObsP2. The record has no such entry, and the load leaves the old one in
            // place while it replaces the band's values.
            EXPECT_EQ(loaded.ModeRead(1, ObsP2), Obs3);
            EXPECT_EQ(loaded.ModeRead(0, ObsC1), ObsNone);
            EXPECT_EQ(loaded.CodeRead(1, Obs12), source.CodeRead(1, Obs12));
        }
        if (satellites == 24) {
            // Satellite 23 stores two raw ranges as its last position elements. Loading them again
            // must leave both the ranges and the last position intact.
            EXPECT_EQ(loaded.rawRange(0), 2.0e7);
            EXPECT_EQ(loaded.xecf(23, 1), 2.0e6 + 23);
        }
    }
}

TEST(RawObsBlock, LoadsVersion1) {
    Bytes b;
    b.Header(0x1106, kObsChecksum, 1);
    PutEpochPart(b, 2);
    PutSatellite(b, 0);
    PutSatellite(b, 1);
    // Version 1 carries 64 entries instead of 65, and the fallback byte follows directly, with no
    // clock errors between them.
    for (int id = 0; id < 64; ++id) {
        b.Put(id + 1);
    }
    b.Put(static_cast<std::uint8_t>(1));
    RawObsBlock block;
    // Index 64 is preset to a recognisable value to show that the load leaves it alone.
    block.iodeW(64, 99);
    ASSERT_EQ(Load(block, b.data), 1);
    EXPECT_EQ(block.NumSat(), 2);
    EXPECT_EQ(block.GetStationID(), 5);
    EXPECT_EQ(block.Week(), 2300);
    EXPECT_EQ(block.flags(), 0);  // low 16 bits of 0xFFFF0000
    EXPECT_EQ(block.IdRead(1), 21);
    EXPECT_EQ(block.FreqIdRead(1), -2);
    EXPECT_EQ(block.CodeRead(1, ObsP2), 2.0e7 + 2);
    EXPECT_EQ(block.xecf(1, 0), 3.0e6);  // element 3, carried again by satellite 1
    EXPECT_EQ(block.xecf(2, 0), 6.0e6);  // the entry after the last keeps elements 6 and 7
    EXPECT_EQ(block.xecf(2, 1), 7.0e6);
    EXPECT_EQ(block.iode(63), 64);
    EXPECT_EQ(block.iode(64), 99);  // not carried by version 1
    double clock = 5.0;
    // With no clock errors in the record, the reader reports that there is none.
    EXPECT_FALSE(block.ClockErrorGpsC1(clock));
    EXPECT_TRUE(block.UseL2CWithLegacyFallback());
    // The stored flags keep their upper bits until the compact writer replaces them.
    EXPECT_EQ(At<unsigned int>(Store(block), 10 + 69), 0xFFFF0000u);
    block.flagsW(0x1234);
    EXPECT_EQ(At<unsigned int>(Store(block), 10 + 69), 0x1234u);
}

TEST(RawObsBlock, LoadsVersion0) {
    Bytes b;
    // A version 0 record consists of the header and the fallback flag, nothing else.
    b.Header(0x1106, kObsChecksum, 0).Put(static_cast<std::uint8_t>(1));
    RawObsBlock block;
    FillEpoch(block, 3);
    block.SetL2CsWithLegacyFallback(false);
    // Taken with the flag off. The record switches it on, so it is switched off again before the
    // comparison, which then shows that nothing else changed.
    std::vector<double> expected = ReadOut(block);
    std::ptrdiff_t consumed = 0;
    ASSERT_EQ(Load(block, b.data, &consumed), 1);
    EXPECT_EQ(consumed, 11);  // the header and the one flag byte
    EXPECT_TRUE(block.UseL2CWithLegacyFallback());
    block.SetL2CsWithLegacyFallback(false);
    EXPECT_EQ(ReadOut(block), expected);
}

// A version-0 record followed by a current one: the second loads from where the first ended.
TEST(RawObsBlock, RecordAfterAVersion0RecordLoads) {
    RawObsBlock second;
    FillEpoch(second, 2);
    const std::vector<unsigned char> secondBytes = Store(second);
    Bytes b;
    b.Header(0x1106, kObsChecksum, 0).Put(static_cast<std::uint8_t>(0));
    b.data.insert(b.data.end(), secondBytes.begin(), secondBytes.end());

    // One archive serves both loads, so the first has to leave the cursor right behind its 11
    // bytes. A cursor left anywhere else would make the second load read a wrong header.
    SOArchive archive(b.data.data(), static_cast<int>(b.data.size()), SOArchive::kLoad);
    RawObsBlock first;
    ASSERT_EQ(first.Serialize(archive), 1);
    EXPECT_FALSE(first.UseL2CWithLegacyFallback());
    RawObsBlock loaded;
    ASSERT_EQ(loaded.Serialize(archive), 1);
    EXPECT_EQ(Store(loaded), secondBytes);
    EXPECT_EQ(archive.cursor, archive.buffer + archive.size);
}

// Every flag a record carries loads as true for any non-zero byte, and is stored again as 1.
TEST(RawObsBlock, LoadedFlagsAreTrueForEveryNonZeroByte) {
    RawObsBlock source;
    FillEpoch(source, 3);
    source.SetL2CsWithLegacyFallback(false);
    const std::vector<unsigned char> good = Store(source);
    // With three satellites the tail starts at 789, so the flags lie at 1049, 1058 and 1067, the
    // last byte of the 1068-byte record.
    const std::size_t tail = 10 + 77 + 234 * 3;
    struct Flag {
        const char* name;
        std::size_t offset;
        bool (*read)(RawObsBlock&);
    };
    const Flag flags[] = {
        {"C1 clock error valid", tail + 260,
         [](RawObsBlock& block) {
             double value = 0.0;
             return block.ClockErrorGpsC1(value);
         }},
        {"P1 clock error valid", tail + 269,
         [](RawObsBlock& block) {
             double value = 0.0;
             return block.ClockErrorGpsP1(value);
         }},
        {"L2C fallback", tail + 278,
         [](RawObsBlock& block) { return block.UseL2CWithLegacyFallback(); }},
    };
    for (const Flag& flag : flags) {
        // 0x02 and 0x80 have a clear lowest bit, so a load that tested only that bit would read
        // them as false.
        for (unsigned char byte : {0x01, 0x02, 0x80, 0xFF}) {
            SCOPED_TRACE(std::string(flag.name) + ", byte " + std::to_string(byte));
            std::vector<unsigned char> bytes = good;
            // Makes sure the flag was off in the source, so that a true after the load can only
            // come from the patched byte.
            ASSERT_EQ(bytes[flag.offset], 0);
            bytes[flag.offset] = byte;
            RawObsBlock loaded;
            ASSERT_EQ(Load(loaded, bytes), 1);
            EXPECT_TRUE(flag.read(loaded));
            EXPECT_EQ(Store(loaded)[flag.offset], 1);
        }
    }
    for (unsigned char byte : {0x02, 0x80}) {
        SCOPED_TRACE("version 0, byte " + std::to_string(byte));
        Bytes b;
        b.Header(0x1106, kObsChecksum, 0).Put(byte);
        RawObsBlock loaded;
        ASSERT_EQ(Load(loaded, b.data), 1);
        EXPECT_TRUE(loaded.UseL2CWithLegacyFallback());
    }
}

TEST(RawObsBlock, RefusedRecordsChangeNothing) {
    RawObsBlock filled;
    FillEpoch(filled, 3);
    const std::vector<unsigned char> good = Store(filled);
    struct Case {
        const char* name;
        std::size_t offset;
        std::vector<unsigned char> patch;
    };
    // The count lies at 10 + 8 = 18, low byte first. The huge case is 0x7FFFFFFF, and 234 times
    // that overflows an int, so the range has to be checked before a size is computed from the
    // count.
    const Case cases[] = {
        {"25 satellites", 18, {25, 0, 0, 0}},
        {"negative count", 18, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"huge count", 18, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes = good;
        std::copy(c.patch.begin(), c.patch.end(), bytes.begin() + c.offset);
        // Without the extra bytes a record with 25 satellites would fail for lack of data, and the
        // count check itself would go untested.
        bytes.resize(bytes.size() + 25 * 234);  // room enough for any count
        RawObsBlock block;
        // Five satellites against the record's three, so even a partly applied load shows in the
        // read-out.
        FillEpoch(block, 5);
        const std::vector<double> before = ReadOut(block);
        std::ptrdiff_t consumed = 0;
        EXPECT_EQ(Load(block, bytes, &consumed), 0);
        // Only the header has been consumed, although the count that causes the refusal comes
        // later in the payload.
        EXPECT_EQ(consumed, 10);
        EXPECT_EQ(ReadOut(block), before);
    }
}

// Every envelope refusal (another class's type code or checksum, a newer version, a header cut
// short) changes nothing.
TEST(RawObsBlock, EnvelopeRefusalsChangeNothing) {
    RawObsBlock filled;
    FillEpoch(filled, 3);
    const std::vector<unsigned char> good = Store(filled);
    for (const gn::test::EnvelopeCase& c : gn::test::EnvelopeRefusals(gn::kRawObsBlockRecord)) {
        SCOPED_TRACE(c.name);
        RawObsBlock block;
        FillEpoch(block, 5);
        block.SetL2CsWithLegacyFallback(false);
        const std::vector<double> before = ReadOut(block);
        // Starts at a value the cursor can never have, so the check below cannot pass on a
        // leftover zero.
        std::ptrdiff_t consumed = -1;
        EXPECT_EQ(Load(block, gn::test::WithEnvelope(good, c), &consumed), 0);
        EXPECT_EQ(consumed, c.cursor);
        EXPECT_EQ(ReadOut(block), before);
    }
}

TEST(RawObsBlock, TruncatedRecordsChangeNothing) {
    RawObsBlock filled;
    FillEpoch(filled, 3);
    const std::vector<unsigned char> good = Store(filled);
    struct Case {
        const char* name;
        std::size_t length;
        std::ptrdiff_t consumed;
    };
    // The count starts at 18, so 15 ends before it. 60 lies in the epoch part, which runs from 10
    // to 87, and 421 is 100 bytes into the second satellite. The tail starts at 789 of 1068. The
    // cursor stays at 10 in all the cases, however much of the payload is there.
    const Case cases[] = {
        {"header only", 10, 10},
        {"before the count", 15, 10},
        {"inside the epoch part", 60, 10},
        {"inside a satellite record", 10 + 77 + 234 + 100, 10},
        {"inside the tail", good.size() - 100, 10},
        {"one byte short", good.size() - 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawObsBlock block;
        FillEpoch(block, 5);
        block.SetL2CsWithLegacyFallback(false);
        const std::vector<double> before = ReadOut(block);
        std::ptrdiff_t consumed = -1;
        EXPECT_EQ(Load(block, {good.begin(), good.begin() + c.length}, &consumed), 0);
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(ReadOut(block), before);
    }
}

TEST(RawObsBlock, StoresThatDoNotFitFail) {
    RawObsBlock block;
    FillEpoch(block, 1);
    const std::vector<unsigned char> whole = Store(block);
    // The filler makes a byte that was never written show up in the comparison below.
    std::vector<unsigned char> bytes(whole.size() - 1, 0xAA);
    SOArchive shortArchive(bytes.data(), static_cast<int>(bytes.size()), SOArchive::kStore);
    EXPECT_EQ(block.Serialize(shortArchive), 0);
    // What fits is still written: everything but the last byte.
    EXPECT_EQ(bytes, std::vector<unsigned char>(whole.begin(), whole.end() - 1));

    // A null buffer has to fail even though the size claims room enough for the record.
    SOArchive noBuffer(nullptr, 1000, SOArchive::kStore);
    EXPECT_EQ(block.Serialize(noBuffer), 0);

    std::vector<unsigned char> room(whole.size());
    // With mode 2 Serialize returns 0 and must not move the cursor.
    SOArchive modeTwo(room.data(), static_cast<int>(room.size()), 2);
    EXPECT_EQ(block.Serialize(modeTwo), 0);
    EXPECT_EQ(modeTwo.cursor, room.data());
}

// The loaded block has no record of which type each band was written with, and its clone comes out
// with zero band values, whereas positions, raw ranges, angles and ids are copied. Assignment
// differs: it reproduces the loaded block down to the last stored byte.
TEST(RawObsBlock, CloneOfALoadedBlockCarriesNoPerBandValues) {
    RawObsBlock source;
    FillEpoch(source, 3);
    std::vector<unsigned char> bytes = Store(source);
    // Uses the upper half of the flags as well. The clone keeps only the low 16 bits, 0x5678, and
    // also loses the reserved word, while the assigned block below keeps both.
    const unsigned int flags = 0x12345678u;
    std::memcpy(&bytes[10 + 69], &flags, 4);
    const int reserved = 42;
    std::memcpy(&bytes[10 + 77 + 22], &reserved, 4);
    RawObsBlock loaded;
    ASSERT_EQ(Load(loaded, bytes), 1);
    NotifyData* copy = loaded.Clone();
    auto* clone = dynamic_cast<RawObsBlock*>(copy);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->NumSat(), 3);
    EXPECT_EQ(clone->IdRead(2), 12);
    EXPECT_EQ(clone->EleRead(2), 12.0);
    EXPECT_EQ(clone->xecf(2, 2), 3.0e6 + 2);
    EXPECT_EQ(clone->rawRange(1), 2.0e7 + 1);
    EXPECT_EQ(clone->iode(11), 101);
    EXPECT_EQ(clone->CodeRead(0, ObsC1), 0.0);
    EXPECT_EQ(clone->LliRead(0, ObsC1), 0);
    EXPECT_EQ(clone->ModeRead(0, ObsC1), ObsNone);
    const std::vector<unsigned char> cloned = Store(*clone);
    EXPECT_EQ(At<unsigned int>(cloned, 10 + 69), 0x5678u);
    EXPECT_EQ(At<int>(cloned, 10 + 77 + 22), 0);
    copy->Delete();
    RawObsBlock assigned;
    assigned = loaded;
    EXPECT_EQ(Store(assigned), bytes);
}

// Random epochs, random bytes and random truncations.
class RawObsBlockProperty : public ::testing::Test {
protected:
    // The seed is fixed, and GoogleTest builds a new fixture for each test, so each one starts the
    // same sequence regardless of which tests ran before it.
    std::mt19937 random{20240611u};

    // Finite values only: a NaN is unequal to itself and would break the comparisons of values.
    double AnyDouble() { return std::uniform_real_distribution<double>(-1e9, 1e9)(random); }
    int AnyInt() { return std::uniform_int_distribution<int>(-100000, 100000)(random); }

    void FillRandom(RawObsBlock& block) {
        const int satellites = std::uniform_int_distribution<int>(0, 24)(random);
        const int types = std::uniform_int_distribution<int>(0, 5)(random);
        ObsType list[5];
        for (ObsType& t : list) {
            // All five entries get a type, even when fewer are announced in the availability list,
            // because the loop below writes with each of them. Types may repeat or share a band;
            // the later write then replaces the earlier one.
            t = static_cast<ObsType>(std::uniform_int_distribution<int>(0, 19)(random));
        }
        block.AvailFreqTypesWrite(types, list);
        block.SetStationID(AnyInt());
        block.WeekWrite(AnyInt());
        block.SecWrite(AnyDouble());
        block.ClockOffsetWrite(AnyDouble());
        block.flagsW(static_cast<unsigned short>(AnyInt()));
        // Fills all 24 slots whatever the count is, so slots past the count hold leftovers that a
        // store must not let into the record by accident.
        for (int i = 0; i < 24; ++i) {
            block.IdWrite(i, AnyInt());
            block.EleWrite(i, AnyDouble());
            block.rawRangeW(static_cast<unsigned char>(i), AnyDouble());
            block.xecfW(static_cast<unsigned char>(i), i % 3, AnyDouble());
            for (ObsType t : list) {
                block.CodeWrite(i, t, AnyDouble());
                block.LliWrite(i, t, AnyInt());
                block.SNRWrite(i, t, static_cast<float>(AnyInt()));
            }
        }
        // The mask keeps the index within 0 to 63, for negative numbers too.
        block.iodeW(static_cast<unsigned char>(AnyInt() & 63), 7);
        block.NumSatWrite(satellites);
        block.SetL2CsWithLegacyFallback(AnyInt() % 2 == 0);
    }
};

TEST_F(RawObsBlockProperty, RandomEpochsRoundTrip) {
    for (int iteration = 0; iteration < 300; ++iteration) {
        RawObsBlock source;
        FillRandom(source);
        const std::vector<unsigned char> bytes = Store(source);
        RawObsBlock loaded;
        ASSERT_EQ(Load(loaded, bytes), 1);
        // Comparing the stored bytes tests every field the record carries at once; the reads below
        // confirm that the accessors agree.
        ASSERT_EQ(Store(loaded), bytes) << iteration;
        ASSERT_EQ(loaded.NumSat(), source.NumSat());
        for (int i = 0; i < source.NumSat(); ++i) {
            ASSERT_EQ(loaded.CodeRead(i, ObsC1), source.CodeRead(i, ObsC1));
            ASSERT_EQ(loaded.xecf(static_cast<unsigned char>(i), 1),
                      source.xecf(static_cast<unsigned char>(i), 1));
        }
    }
}

TEST_F(RawObsBlockProperty, DamagedInputNeverChangesABlockOnFailure) {
    RawObsBlock model;
    FillRandom(model);
    const std::vector<unsigned char> valid = Store(model);
    for (int iteration = 0; iteration < 2000; ++iteration) {
        std::vector<unsigned char> bytes;
        switch (iteration % 3) {
            case 0: {  // random bytes behind a valid header
                bytes.assign(valid.begin(), valid.begin() + 10);
                // The length may exceed the 5982 bytes of the largest record, so a random but
                // valid count can also find data enough to load.
                bytes.resize(std::uniform_int_distribution<std::size_t>(10, 7000)(random));
                for (std::size_t i = 10; i < bytes.size(); ++i) {
                    bytes[i] = static_cast<unsigned char>(random());
                }
                break;
            }
            case 1: {  // a valid record cut short
                const std::size_t length =
                    std::uniform_int_distribution<std::size_t>(0, valid.size() - 1)(random);
                bytes.assign(valid.begin(), valid.begin() + length);
                break;
            }
            default: {  // a valid record with random bytes changed
                bytes = valid;
                for (int n = 0; n < 4; ++n) {
                    // Positions 0 to 30 cover the header, the satellite count at 18 and the start
                    // of the availability list, which are the fields that steer the load.
                    bytes[std::uniform_int_distribution<std::size_t>(0, 30)(random)] =
                        static_cast<unsigned char>(random());
                }
                break;
            }
        }
        RawObsBlock block;
        FillRandom(block);
        const std::vector<double> before = ReadOut(block);
        // Damage does not have to cause a refusal: a changed station id, for example, loads
        // normally. The block is compared only after a failure, so a NaN from random bytes cannot
        // disturb the comparison. After a success it is enough that the count stays within the 24
        // slots.
        if (Load(block, bytes) == 0) {
            ASSERT_EQ(ReadOut(block), before) << iteration;
        } else {
            ASSERT_LE(block.NumSat(), 24);
        }
    }
}

}  // namespace
