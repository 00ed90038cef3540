// The two ephemeris blocks described for tests side by side, so that the behaviour they share
// is tested once over both (EphemerisBlockTest.cpp) and each file keeps only its own: a record
// with a distinct value in every field, the bytes it is stored as, and what a load may change.

#ifndef GNDECODER_TESTS_NAVIGATION_EPHEMERISRECORDS_H_
#define GNDECODER_TESTS_NAVIGATION_EPHEMERISRECORDS_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GnDecoder/framework/RecordLayout.h"
#include "GnDecoder/framework/SOArchive.h"
#include "GnDecoder/navigation/RawEphBlock.h"
#include "GnDecoder/navigation/RawEphGloBlock.h"
#include "support/RecordBytes.h"

namespace gn::test {

// A store into `room` bytes in `mode`: its result and the bytes written.
struct StoreCase {
    int room;
    int mode;
    int result;
    std::ptrdiff_t cursor;
};

// A load of the first `length` bytes: the cursor after it.
struct TruncationCase {
    int length;
    std::ptrdiff_t cursor;
};

struct GpsEphemeris {
    using Block = RawEphBlock;
    using Interface = ARawEphBlock;
    using Record = KeplerData;

    static constexpr const char* kRegistryName = "RawEphBlock";
    static constexpr RecordClass kRecordClass = RecordClass::kRawEph;
    static constexpr int kRecordSize = 222;
    static constexpr int kBinarySize = 242;
    static constexpr int kTypeCode = 0x1108;
    static constexpr std::uint32_t kChecksum = 0x09277755u;

    static Record* RecordOf(Block& block) { return block.GetKepler(); }

    // A record whose every field holds a value of its own, so that a swapped pair shows.
    static Record DistinctRecord() {
        KeplerData k;
        k.int1 = 101;
        k.int2 = -102;
        k.real1 = 1.25;
        k.real2 = 2.75;
        k.real3 = 4.25;
        k.real4 = 5.75;
        k.real5 = 7.25;
        k.real6 = 8.75;
        k.real7 = 10.25;
        k.real8 = 11.75;
        k.real9 = 13.25;
        k.real10 = 14.75;
        k.real11 = 16.25;
        k.real12 = 17.75;
        k.real13 = 19.25;
        k.real14 = 20.75;
        k.real15 = 22.25;
        k.real16 = 23.75;
        k.real17 = 25.25;
        k.real18 = 26.75;
        k.real19 = 28.25;
        k.real20 = 29.75;
        k.int3 = 103;
        k.real21 = -21.125;
        k.int4 = 104;
        k.int5 = 105;
        k.int6 = -106;
        k.int7 = 107;
        k.real22 = 22.0625;
        return k;
    }

    // The record of `k` with station id and status, byte by byte, in stored order.
    static Bytes ExpectedRecord(const Record& k, int stationId, int status) {
        Bytes bytes = {0x08, 0x11, 0x00, 0x00, 0x55, 0x77, 0x27, 0x09, 0x01, 0x00};
        Append<std::int32_t>(bytes, k.int1);
        Append<std::int32_t>(bytes, k.int2);
        for (double real : {k.real1,  k.real2,  k.real3,  k.real4,  k.real5,  k.real6,  k.real7,
                            k.real8,  k.real9,  k.real10, k.real11, k.real12, k.real13, k.real14,
                            k.real15, k.real16, k.real17, k.real18, k.real19, k.real20}) {
            Append<double>(bytes, real);
        }
        Append<std::int32_t>(bytes, k.int3);
        Append<double>(bytes, k.real21);
        Append<std::int32_t>(bytes, k.int4);
        Append<std::int32_t>(bytes, k.int5);
        Append<std::int32_t>(bytes, k.int6);
        Append<std::int32_t>(bytes, k.int7);
        Append<double>(bytes, k.real22);
        Append<std::int32_t>(bytes, stationId);
        Append<std::int32_t>(bytes, status);
        return bytes;
    }

    // The record's fields as they lie in memory: equal fields give equal bytes.
    static Bytes FieldBytes(const Record& k) { return ObjectBytes(k); }
    static Bytes DefaultFieldBytes() { return Bytes(sizeof(KeplerData), 0); }

    // Everything a load may change, to compare before and after: the flag too, which no
    // record carries.
    struct Snapshot {
        Bytes record;
        int status;
        int stationId;
        bool ignoreLocalTime;

        explicit Snapshot(Block& block)
            : record(ObjectBytes(*block.GetKepler())),
              status(block.GetStatus()),
              stationId(block.GetStationID()),
              ignoreLocalTime(block.GetIgnoreLocalTime()) {}

        bool operator==(const Snapshot&) const = default;
    };

    // A block with distinct values everywhere, status 7, station id 3 and the flag set.
    static Block* DistinctBlock() {
        const Record record = DistinctRecord();
        auto* block = new Block(&record);
        block->SetStatus(7);
        block->SetStationID(3);
        block->SetIgnoreLocalTime(true);
        return block;
    }

    static constexpr StoreCase kStoreCases[] = {
        {0, SOArchive::kStore, 0, 0},
        {9, SOArchive::kStore, 0, 8},
        {10, SOArchive::kStore, 0, 10},
        {217, SOArchive::kStore, 0, 214},
        {221, SOArchive::kStore, 0, 218},
        {222, SOArchive::kStore, 1, 222},
        {242, SOArchive::kStore, 1, 222},
        {242, 2, 0, 0},
        {242, -1, 0, 0},
    };
    static constexpr TruncationCase kTruncationCases[] = {
        {0, 0},   {3, 2},   {4, 4},    {8, 8},    {9, 8},    {10, 10},
        {14, 10}, {17, 10}, {178, 10}, {213, 10}, {217, 10}, {221, 10}};
};

struct GlonassEphemeris {
    using Block = RawEphGloBlock;
    using Interface = ARawEphGloBlock;
    using Record = GlonassEph;

    static constexpr const char* kRegistryName = "RawEphGloBlock";
    static constexpr RecordClass kRecordClass = RecordClass::kRawEphGlo;
    static constexpr int kRecordSize = 147;
    static constexpr int kBinarySize = 170;
    static constexpr int kTypeCode = 0x1109;
    static constexpr std::uint32_t kChecksum = 0xF26452E3u;
    static constexpr std::size_t kFlagOffset = 95;  // of flag1's byte in the stored record

    static Record* RecordOf(Block& block) { return block.GetEph(); }

    static Record DistinctRecord() {
        GlonassEph e;
        e.position[0] = 1.5;
        e.position[1] = -2.5;
        e.position[2] = 3.5;
        e.velocity[0] = 4.25;
        e.velocity[1] = -5.25;
        e.velocity[2] = 6.25;
        e.acceleration[0] = 7.125F;
        e.acceleration[1] = -8.125F;
        e.acceleration[2] = 9.125F;
        e.real1 = 10.0625;
        e.float1 = 11.5F;
        e.float2 = -12.5F;
        e.int1 = 13;
        e.byte1 = 14;
        e.byte2 = -15;
        e.byte3 = 16;
        e.byte4 = 17;
        e.byte5 = 18;
        e.flag1 = 1;
        e.uint1 = 0xF0000019u;
        e.uint2 = 20;
        e.word1 = 0xF015;
        e.int2 = -22;
        e.int3 = 23;
        e.byte6 = 24;
        e.byte7 = 25;
        e.word2 = 26;
        e.int4 = -27;
        e.byte8 = 28;
        e.real2 = 29.75;
        e.real3 = -30.75;
        return e;
    }

    static Bytes ExpectedRecord(const Record& e, int stationId, int status) {
        Bytes bytes = {0x09, 0x11, 0x00, 0x00, 0xE3, 0x52, 0x64, 0xF2, 0x01, 0x00};
        for (double v : {e.position[0], e.position[1], e.position[2], e.velocity[0], e.velocity[1],
                         e.velocity[2]}) {
            Append<double>(bytes, v);
        }
        for (float v : {e.acceleration[0], e.acceleration[1], e.acceleration[2]}) {
            Append<float>(bytes, v);
        }
        Append<double>(bytes, e.real1);
        Append<float>(bytes, e.float1);
        Append<float>(bytes, e.float2);
        Append<std::int32_t>(bytes, e.int1);
        Append<std::uint8_t>(bytes, e.byte1);
        Append<std::int8_t>(bytes, e.byte2);
        Append<std::uint8_t>(bytes, e.byte3);
        Append<std::uint8_t>(bytes, e.byte4);
        Append<std::uint8_t>(bytes, e.byte5);
        Append<std::uint8_t>(bytes, e.flag1);
        Append<std::uint32_t>(bytes, e.uint1);
        Append<std::uint32_t>(bytes, e.uint2);
        Append<std::uint16_t>(bytes, e.word1);
        Append<std::int32_t>(bytes, e.int2);
        Append<std::int32_t>(bytes, e.int3);
        Append<std::uint8_t>(bytes, e.byte6);
        Append<std::uint8_t>(bytes, e.byte7);
        Append<std::uint16_t>(bytes, e.word2);
        Append<std::int32_t>(bytes, e.int4);
        Append<std::uint8_t>(bytes, e.byte8);
        Append<double>(bytes, e.real2);
        Append<double>(bytes, e.real3);
        Append<std::int32_t>(bytes, stationId);
        Append<std::int32_t>(bytes, status);
        return bytes;
    }

    // The record's fields, as the record lays them out, without its padding: equal fields give
    // equal bytes, and a field that moved gives a difference.
    static Bytes FieldBytes(const Record& e) {
        Bytes all = ExpectedRecord(e, 0, 0);
        return Bytes(all.begin() + 10, all.end() - 8);
    }

    // Every field 0 except byte1, 255.
    static Bytes DefaultFieldBytes() {
        Bytes expected(kRecordSize - 10 - 8, 0);
        expected[90 - 10] = 255;
        return expected;
    }

    struct Snapshot {
        Bytes fields;
        int status;
        int stationId;

        explicit Snapshot(Block& block)
            : fields(FieldBytes(*block.GetEph())),
              status(block.GetStatus()),
              stationId(block.GetStationID()) {}

        bool operator==(const Snapshot&) const = default;
    };

    // A block with distinct values everywhere (flag1 set), status 7 and station id 3.
    static Block* DistinctBlock() {
        const Record record = DistinctRecord();
        auto* block = new Block(&record);
        block->SetStatus(7);
        block->SetStationID(3);
        return block;
    }

    static constexpr StoreCase kStoreCases[] = {
        {0, SOArchive::kStore, 0, 0},     {10, SOArchive::kStore, 0, 10},
        {96, SOArchive::kStore, 0, 96},   {145, SOArchive::kStore, 0, 143},
        {146, SOArchive::kStore, 0, 143}, {147, SOArchive::kStore, 1, 147},
        {170, SOArchive::kStore, 1, 147}, {170, 2, 0, 0},
    };
    static constexpr TruncationCase kTruncationCases[] = {
        {0, 0},   {7, 6},   {9, 8},    {10, 10},  {33, 10},  {90, 10},
        {95, 10}, {96, 10}, {122, 10}, {139, 10}, {143, 10}, {146, 10}};
};

// The whole stored record of `block`, which must fit `Kind::kRecordSize` bytes.
template <typename Kind>
Bytes StoredRecord(typename Kind::Block& block) {
    Bytes bytes(Kind::kRecordSize);
    SOArchive archive(bytes.data(), Kind::kRecordSize, SOArchive::kStore);
    EXPECT_EQ(block.Serialize(archive), 1);
    return bytes;
}

}  // namespace gn::test

#endif  // GNDECODER_TESTS_NAVIGATION_EPHEMERISRECORDS_H_
