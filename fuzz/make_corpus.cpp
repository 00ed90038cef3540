// Writes the seed corpus of the fuzz targets: valid records of every version that each reader
// accepts, laid out byte by byte from the record formats (not by the blocks themselves, so the
// seeds also check the readers against the formats), plus a few near misses.
//
// Usage: gndecoder_make_corpus <corpus folder>; writes <corpus folder>/<target>/<seed>.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GnDecoder/framework/RecordFormat.h"

namespace {

// Little-endian bytes, appended one value at a time.
class Bytes {
public:
    template <typename T>
    Bytes& Put(T value) {
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));  // the corpus is written on little-endian hosts
        data_.insert(data_.end(), raw, raw + sizeof(T));
        return *this;
    }

    Bytes& Header(const gn::RecordFormat& format, std::uint16_t version) {
        return Put<std::int32_t>(format.typeCode)
            .Put<std::uint32_t>(format.Checksum())
            .Put<std::uint16_t>(version);
    }

    Bytes& Append(const Bytes& other) {
        data_.insert(data_.end(), other.data_.begin(), other.data_.end());
        return *this;
    }

    Bytes Prefix(std::size_t size) const {
        Bytes prefix;
        prefix.data_.assign(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(size));
        return prefix;
    }

    const std::vector<unsigned char>& Data() const { return data_; }
    std::size_t Size() const { return data_.size(); }

private:
    std::vector<unsigned char> data_;
};

// Epoch payload of the observation record, versions 1 and 2, for `satellites` satellites.
Bytes ObservationPayload(int satellites, std::uint16_t version) {
    Bytes payload;
    payload.Put<std::int32_t>(0x1106).Put<std::int32_t>(7).Put<std::int32_t>(satellites);
    payload.Put<std::int32_t>(3);
    for (int type : {0, 2, 12, -1, -1}) {
        payload.Put<std::int32_t>(type);
    }
    payload.Put<double>(345600.5).Put<double>(1.25e-4).Put<double>(-3.5e-9);
    payload.Put<std::int32_t>(2).Put<std::uint8_t>(0x81).Put<std::int32_t>(2345);
    payload.Put<std::uint32_t>(0x00010002u).Put<float>(0.5f);
    for (int i = 0; i < satellites; ++i) {
        payload.Put<std::uint8_t>(static_cast<std::uint8_t>(i + 1));
        payload.Put<double>(10.0 + i).Put<double>(200.0 - i).Put<std::uint8_t>(0x10);
        payload.Put<std::int32_t>(i - 7).Put<std::int32_t>(i * 3).Put<double>(2.1e7 + i);
        for (int band = 0; band < 5; ++band) {
            payload.Put<std::int32_t>(band).Put<float>(40.0f + band);
            payload.Put<double>(2.0e7 + i * 1000.0 + band).Put<double>(1.0e8 + band);
            payload.Put<double>(-1500.0 + band).Put<double>(1.0e6 * (3 * i + band));
        }
    }
    const int issues = version >= 2 ? 65 : 64;
    for (int entry = 0; entry < issues; ++entry) {
        payload.Put<std::int32_t>(entry * 2);
    }
    if (version >= 2) {
        payload.Put<std::uint8_t>(1).Put<double>(1.5e-7).Put<std::uint8_t>(0).Put<double>(0.0);
    }
    payload.Put<std::uint8_t>(1);
    return payload;
}

Bytes ObservationRecord(int satellites, std::uint16_t version) {
    Bytes record;
    record.Header(gn::kRawObsBlockRecord, version);
    if (version == 0) {
        record.Put<std::uint8_t>(1);
    } else {
        record.Append(ObservationPayload(satellites, version));
    }
    return record;
}

Bytes QualityRecord(int satellites, std::uint16_t version) {
    Bytes record;
    record.Header(gn::kQualityProcObsBlockRecord, version);
    if (version >= 1) {
        for (int i = 0; i < satellites; ++i) {
            record.Put<double>(i + 0.5).Put<double>(0.01).Put<double>(1.5);
            record.Put<std::uint32_t>(static_cast<std::uint32_t>(i + 10)).Put<double>(30.0);
            record.Put<double>(-i - 0.25).Put<double>(0.02);
            if (version >= 3) {
                record.Put<double>(i * 2.0).Put<double>(0.03);
            }
        }
    }
    if (version >= 2) {
        record.Put<double>(1.0e-3);
    }
    return record;
}

Bytes KeplerRecord(std::uint16_t version) {
    Bytes record;
    record.Header(gn::kRawEphBlockRecord, version);
    if (version == 0) {
        return record;
    }
    record.Put<std::int32_t>(17).Put<std::int32_t>(2345);
    for (int i = 1; i <= 20; ++i) {
        record.Put<double>(i * 1.5e-3);
    }
    record.Put<std::int32_t>(3).Put<double>(-2.5e-9);
    for (int i = 4; i <= 7; ++i) {
        record.Put<std::int32_t>(i * 11);
    }
    record.Put<double>(7.0e-10).Put<std::int32_t>(12).Put<std::int32_t>(7);
    return record;
}

Bytes GlonassRecord(std::uint16_t version, std::uint8_t flagByte) {
    Bytes record;
    record.Header(gn::kRawEphGloBlockRecord, version);
    if (version == 0) {
        return record;
    }
    for (double value : {1.9e7, -4.1e6, 1.7e7, 1.1e3, -2.6e3, 8.0e2}) {
        record.Put<double>(value);
    }
    record.Put<float>(1.0e-6f).Put<float>(-2.0e-6f).Put<float>(3.0e-6f);
    record.Put<double>(1.5e-4).Put<float>(2.5e-9f).Put<float>(-1.5e-9f).Put<std::int32_t>(-7);
    for (std::uint8_t value : {std::uint8_t{4}, std::uint8_t{0xF9}, std::uint8_t{2},
                               std::uint8_t{3}, std::uint8_t{5}, flagByte}) {
        record.Put<std::uint8_t>(value);
    }
    record.Put<std::uint32_t>(43200u).Put<std::uint32_t>(900u).Put<std::uint16_t>(1234);
    record.Put<std::int32_t>(-12).Put<std::int32_t>(33).Put<std::uint8_t>(6).Put<std::uint8_t>(7);
    record.Put<std::uint16_t>(99).Put<std::int32_t>(44).Put<std::uint8_t>(8);
    record.Put<double>(3.0e-5).Put<double>(-4.0e-5).Put<std::int32_t>(5).Put<std::int32_t>(0x1109);
    return record;
}

// A header alone, of any version.
Bytes HeaderOnly(const gn::RecordFormat& format, std::uint16_t version) {
    Bytes record;
    record.Header(format, version);
    return record;
}

struct Seed {
    std::string target;
    std::string name;
    Bytes bytes;
};

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    const auto add = [&seeds](const char* target, std::string name, Bytes bytes) {
        seeds.push_back({target, std::move(name), std::move(bytes)});
    };
    for (int satellites : {0, 1, 3, 24}) {
        for (std::uint16_t version : {1, 2}) {
            add("raw_obs_block",
                "v" + std::to_string(version) + "-sats" + std::to_string(satellites),
                ObservationRecord(satellites, version));
        }
    }
    add("raw_obs_block", "v0", ObservationRecord(0, 0));
    add("raw_obs_block", "truncated-v2-sats3", ObservationRecord(3, 2).Prefix(700));
    add("raw_obs_block", "refused-v3", HeaderOnly(gn::kRawObsBlockRecord, 3));

    for (int satellites : {0, 2, 24}) {
        for (std::uint16_t version : {0, 1, 2, 3}) {
            Bytes record = ObservationRecord(satellites, 2);
            record.Append(QualityRecord(satellites, version));
            add("quality_proc_obs_block",
                "v" + std::to_string(version) + "-sats" + std::to_string(satellites),
                std::move(record));
        }
    }
    Bytes observationOnly = ObservationRecord(2, 2);
    add("quality_proc_obs_block", "observation-only", observationOnly);
    Bytes refusedQuality = ObservationRecord(2, 1);
    refusedQuality.Append(HeaderOnly(gn::kQualityProcObsBlockRecord, 4));
    add("quality_proc_obs_block", "refused-quality-v4", std::move(refusedQuality));

    add("raw_eph_block", "v0", KeplerRecord(0));
    add("raw_eph_block", "v1", KeplerRecord(1));
    add("raw_eph_block", "truncated-v1", KeplerRecord(1).Prefix(100));
    add("raw_eph_block", "header-without-version", KeplerRecord(1).Prefix(8));

    add("raw_eph_glo_block", "v0", GlonassRecord(0, 1));
    add("raw_eph_glo_block", "v1-flag3", GlonassRecord(1, 3));
    add("raw_eph_glo_block", "v1-flag2", GlonassRecord(1, 2));
    add("raw_eph_glo_block", "truncated-after-byte5", GlonassRecord(1, 1).Prefix(95));

    add("record_envelope", "raw-obs", ObservationRecord(0, 2).Prefix(10));
    add("record_envelope", "quality", QualityRecord(0, 3).Prefix(10));
    add("record_envelope", "raw-eph", KeplerRecord(1).Prefix(10));
    add("record_envelope", "raw-eph-glo", GlonassRecord(1, 0).Prefix(10));
    add("record_envelope", "short", KeplerRecord(1).Prefix(6));
    return seeds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    for (const Seed& seed : Seeds()) {
        const std::filesystem::path folder = root / seed.target;
        std::filesystem::create_directories(folder);
        std::ofstream file(folder / seed.name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(seed.bytes.Data().data()),
                   static_cast<std::streamsize>(seed.bytes.Size()));
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", (folder / seed.name).c_str());
            return 1;
        }
    }
    return 0;
}
