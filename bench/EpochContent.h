// The content of one 24-satellite observation epoch as plain data, and its field-by-field
// unchecked copy into and out of the observation record's byte layout: the baseline that the
// epoch store and load benchmarks, and the other serialization libraries, are measured against.

#ifndef GNDECODER_BENCH_EPOCHCONTENT_H_
#define GNDECODER_BENCH_EPOCHCONTENT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gn::bench {

inline constexpr int kSatellites = 24;
inline constexpr int kBands = 5;
// Header, epoch part, satellite records and tail of the observation record.
inline constexpr std::size_t kEpochRecordSize = 10 + 77 + 234 * kSatellites + 279;

struct EpochContent {
    std::int32_t status;
    std::int32_t stationId;
    std::int32_t satellites;
    std::int32_t availableTypes;
    std::int32_t availability[5];
    double seconds;
    double clockOffset;
    double gpsToGloOffset;
    std::int32_t raimInfo;
    std::uint8_t headerFlags;
    std::int32_t week;
    std::uint32_t flags;
    float referenceDelay;
    std::uint8_t ids[kSatellites];
    std::int32_t lli[kSatellites][kBands];
    double elevations[kSatellites];
    double azimuths[kSatellites];
    std::uint8_t svFlags[kSatellites];
    float snr[kSatellites][kBands];
    std::int32_t frequencyIds[kSatellites];
    double code[kSatellites][kBands];
    double phase[kSatellites][kBands];
    double doppler[kSatellites][kBands];
    std::int32_t reserved[kSatellites];
    double positions[kSatellites * 3 + 2];  // two spare elements keep the band copy in range
    double rawRanges[kSatellites];
    std::int32_t issueOfData[65];
    bool c1Valid;
    double c1ClockError;
    bool p1Valid;
    double p1ClockError;
    bool l2cFallback;
};

// A full epoch with distinct, plausible values.
inline EpochContent MakeEpochContent() {
    EpochContent epoch{};
    epoch.status = 0x1106;
    epoch.stationId = 7;
    epoch.satellites = kSatellites;
    epoch.availableTypes = 3;
    const std::int32_t availability[5] = {0, 2, 12, -1, -1};
    std::memcpy(epoch.availability, availability, sizeof availability);
    epoch.seconds = 345600.5;
    epoch.clockOffset = 1.25e-4;
    epoch.week = 2345;
    for (int i = 0; i < kSatellites; ++i) {
        epoch.ids[i] = static_cast<std::uint8_t>(i + 1);
        epoch.elevations[i] = 10.0 + i;
        epoch.azimuths[i] = 200.0 - i;
        epoch.frequencyIds[i] = i - 7;
        epoch.rawRanges[i] = 2.1e7 + i;
        for (int k = 0; k < 3; ++k) {
            epoch.positions[3 * i + k] = 1.0e6 * (3 * i + k);
        }
        for (int band = 0; band < kBands; ++band) {
            epoch.lli[i][band] = band;
            epoch.snr[i][band] = 40.0f + static_cast<float>(band);
            epoch.code[i][band] = 2.0e7 + i * 1000.0 + band;
            epoch.phase[i][band] = 1.0e8 + band;
            epoch.doppler[i][band] = -1500.0 + band;
        }
    }
    for (int entry = 0; entry < 65; ++entry) {
        epoch.issueOfData[entry] = entry * 2;
    }
    epoch.c1Valid = true;
    epoch.c1ClockError = 1.5e-7;
    epoch.l2cFallback = true;
    return epoch;
}

// Copies one value with memcpy, no bound test, and returns the position after it. The
// position travels by value, so the compiler keeps it in a register: the least work that
// writing or reading the record's layout can take.
template <typename T>
unsigned char* PutValue(unsigned char* out, const T& value) {
    std::memcpy(out, &value, sizeof(T));
    return out + sizeof(T);
}

template <typename T>
unsigned char* GetValue(unsigned char* in, T& value) {
    std::memcpy(&value, in, sizeof(T));
    return in + sizeof(T);
}

// Walks the record's fields in order: cursor = visit(cursor, field) for each.
template <typename Epoch, typename Visit>
unsigned char* VisitEpochRecord(unsigned char* cursor, Epoch& epoch, Visit visit) {
    std::int32_t typeCode = 0x1106;
    std::uint32_t checksum = 0xC0AF1E13u;
    std::uint16_t version = 2;
    cursor = visit(cursor, typeCode);
    cursor = visit(cursor, checksum);
    cursor = visit(cursor, version);
    cursor = visit(cursor, epoch.status);
    cursor = visit(cursor, epoch.stationId);
    cursor = visit(cursor, epoch.satellites);
    cursor = visit(cursor, epoch.availableTypes);
    for (auto& type : epoch.availability) {
        cursor = visit(cursor, type);
    }
    cursor = visit(cursor, epoch.seconds);
    cursor = visit(cursor, epoch.clockOffset);
    cursor = visit(cursor, epoch.gpsToGloOffset);
    cursor = visit(cursor, epoch.raimInfo);
    cursor = visit(cursor, epoch.headerFlags);
    cursor = visit(cursor, epoch.week);
    cursor = visit(cursor, epoch.flags);
    cursor = visit(cursor, epoch.referenceDelay);
    for (int i = 0; i < kSatellites; ++i) {
        cursor = visit(cursor, epoch.ids[i]);
        cursor = visit(cursor, epoch.elevations[i]);
        cursor = visit(cursor, epoch.azimuths[i]);
        cursor = visit(cursor, epoch.svFlags[i]);
        cursor = visit(cursor, epoch.frequencyIds[i]);
        cursor = visit(cursor, epoch.reserved[i]);
        cursor = visit(cursor, epoch.rawRanges[i]);
        for (int band = 0; band < kBands; ++band) {
            cursor = visit(cursor, epoch.lli[i][band]);
            cursor = visit(cursor, epoch.snr[i][band]);
            cursor = visit(cursor, epoch.code[i][band]);
            cursor = visit(cursor, epoch.phase[i][band]);
            cursor = visit(cursor, epoch.doppler[i][band]);
            cursor = visit(cursor, epoch.positions[3 * i + band]);
        }
    }
    for (auto& entry : epoch.issueOfData) {
        cursor = visit(cursor, entry);
    }
    cursor = visit(cursor, epoch.c1Valid);
    cursor = visit(cursor, epoch.c1ClockError);
    cursor = visit(cursor, epoch.p1Valid);
    cursor = visit(cursor, epoch.p1ClockError);
    cursor = visit(cursor, epoch.l2cFallback);
    return cursor;
}

inline std::size_t StoreUnchecked(const EpochContent& epoch, unsigned char* out) {
    const unsigned char* end = VisitEpochRecord(
        out, epoch, [](unsigned char* at, const auto& value) { return PutValue(at, value); });
    return static_cast<std::size_t>(end - out);
}

inline std::size_t LoadUnchecked(EpochContent& epoch, unsigned char* in) {
    const unsigned char* end = VisitEpochRecord(
        in, epoch, [](unsigned char* at, auto& value) { return GetValue(at, value); });
    return static_cast<std::size_t>(end - in);
}

}  // namespace gn::bench

#endif  // GNDECODER_BENCH_EPOCHCONTENT_H_
