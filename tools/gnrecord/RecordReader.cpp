#include "RecordReader.h"

#include <cstdint>
#include <cstdio>

#include "GnDecoder/framework/SOArchive.h"

namespace gn::record {
namespace {

// Payload bytes of an observation record of `version` with `satellites` satellites (0 to
// 24): version 0 holds only the fallback flag; version 1 has no clock errors and one
// issue-of-data entry fewer.
std::size_t ObservationPayload(unsigned short version, int satellites) {
    const std::size_t perSatellite = 234 * static_cast<std::size_t>(satellites);
    switch (version) {
        case 0:
            return 1;
        case 1:
            return 77 + perSatellite + 64 * 4 + 1;
        default:
            return 77 + perSatellite + 279;
    }
}

// Payload bytes of the quality part of `version` for `satellites` slots.
std::size_t QualityPayload(unsigned short version, int satellites) {
    const auto slots = static_cast<std::size_t>(satellites);
    switch (version) {
        case 0:
            return 0;
        case 1:
            return 52 * slots;
        case 2:
            return 52 * slots + 8;
        default:
            return 68 * slots + 8;
    }
}

std::size_t EphemerisPayload(RecordKind kind, unsigned short version) {
    if (version == 0) {
        return 0;
    }
    return kind == RecordKind::kRawEph ? 212 : 137;
}

std::string Hex(unsigned int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// A signed 32-bit value at `position`, when four bytes are there.
std::optional<int> LoadInt(std::span<unsigned char> bytes, std::size_t position) {
    if (position + 4 > bytes.size()) {
        return std::nullopt;
    }
    SOArchive archive(bytes.data() + position, 4, SOArchive::kLoad);
    int value = 0;
    archive.Load(value);
    return value;
}

// Why an envelope at `offset` that LoadEnvelope refused cannot be read.
std::string EnvelopeReason(const EnvelopeCheck& check, std::string_view className,
                           const RecordFormat& format, std::size_t left) {
    switch (check.status) {
        case EnvelopeStatus::kTruncated:
            return "header truncated: " + std::to_string(left) + " bytes left, a header takes " +
                   std::to_string(kEnvelopeHeaderSize);
        case EnvelopeStatus::kWrongTypeCode:
            return "unknown type code " + Hex(static_cast<unsigned int>(check.header.typeCode));
        case EnvelopeStatus::kWrongChecksum:
            return "wrong class-name checksum " + Hex(check.header.checksum) + " for " +
                   std::string(className) + " (expected " + Hex(format.Checksum()) + ")";
        case EnvelopeStatus::kVersionTooNew:
            return "version " + std::to_string(check.header.version) + " of " +
                   std::string(className) + " is newer than the supported " +
                   std::to_string(format.currentVersion);
        case EnvelopeStatus::kAccepted:
            break;
    }
    return "accepted";
}

EnvelopeCheck CheckEnvelope(std::span<unsigned char> bytes, std::size_t position,
                            const RecordFormat& format) {
    SOArchive archive(bytes.data() + position, static_cast<int>(bytes.size() - position),
                      SOArchive::kLoad);
    return LoadEnvelope(archive, format);
}

const KindInfo* KindOfTypeCode(int typeCode) {
    for (const KindInfo& info : kKinds) {
        if (info.kind != RecordKind::kQualityProcObs && info.format->typeCode == typeCode) {
            return &info;
        }
    }
    return nullptr;
}

ReadResult Refuse(std::size_t offset, std::string reason) {
    return {std::nullopt, Fault{offset, std::move(reason)}};
}

ReadResult Truncated(const Record& record, std::size_t left) {
    const bool epoch =
        record.kind == RecordKind::kRawObs || record.kind == RecordKind::kQualityProcObs;
    const std::string satellites =
        epoch ? " with " + std::to_string(record.satellites) + " satellites" : "";
    return Refuse(record.offset, "record truncated: " + KindAndVersion(record) + satellites +
                                     " takes " + std::to_string(record.length) + " bytes, " +
                                     std::to_string(left) + " left");
}

// Adds the quality part when one follows the observation record that `record` describes.
ReadResult WithQualityPart(std::span<unsigned char> bytes, Record record) {
    const std::size_t qualityOffset = record.offset + record.length;
    const std::optional<int> nextCode = LoadInt(bytes, qualityOffset);
    if (!nextCode || *nextCode != kQualityProcObsBlockRecord.typeCode) {
        return {record, std::nullopt};
    }
    record.kind = RecordKind::kQualityProcObs;
    const EnvelopeCheck check = CheckEnvelope(bytes, qualityOffset, kQualityProcObsBlockRecord);
    if (!check.Accepted()) {
        return Refuse(record.offset,
                      "quality part at offset " + std::to_string(qualityOffset) + ": " +
                          EnvelopeReason(check, "QualityProcObsBlock", kQualityProcObsBlockRecord,
                                         bytes.size() - qualityOffset));
    }
    record.qualityVersion = check.header.version;
    record.length += kEnvelopeHeaderSize + QualityPayload(record.qualityVersion, record.satellites);
    const std::size_t left = bytes.size() - record.offset;
    if (record.length > left) {
        return Truncated(record, left);
    }
    return {record, std::nullopt};
}

ReadResult ReadObservation(std::span<unsigned char> bytes, Record record) {
    const std::size_t left = bytes.size() - record.offset;
    if (record.version >= 1) {
        const std::optional<int> stored = LoadInt(bytes, record.offset + kEnvelopeHeaderSize + 8);
        if (!stored) {
            return Refuse(record.offset, "record truncated: " + KindAndVersion(record) +
                                             " ends before its satellite count, " +
                                             std::to_string(left) + " bytes left");
        }
        const std::string count = "satellite count " + std::to_string(*stored);
        if (*stored < 0) {
            return Refuse(record.offset, count + " of RawObsBlock is negative");
        }
        if (*stored > kMaxSatellites) {
            return Refuse(record.offset,
                          count + " of RawObsBlock is above " + std::to_string(kMaxSatellites));
        }
        record.satellites = *stored;
    }
    record.length = kEnvelopeHeaderSize + ObservationPayload(record.version, record.satellites);
    if (record.length > left) {
        return Truncated(record, left);
    }
    return WithQualityPart(bytes, record);
}

}  // namespace

const KindInfo& Info(RecordKind kind) {
    for (const KindInfo& info : kKinds) {
        if (info.kind == kind) {
            return info;
        }
    }
    return kKinds[0];
}

std::string KindAndVersion(const Record& record) {
    std::string text(Info(record.kind).className);
    if (record.kind == RecordKind::kQualityProcObs) {
        return text + " v" + std::to_string(record.qualityVersion) + " (obs v" +
               std::to_string(record.version) + ")";
    }
    return text + " v" + std::to_string(record.version);
}

ReadResult ReadRecord(std::span<unsigned char> bytes, std::size_t offset) {
    const std::size_t left = bytes.size() - offset;
    const std::optional<int> typeCode = LoadInt(bytes, offset);
    if (!typeCode || left < static_cast<std::size_t>(kEnvelopeHeaderSize)) {
        return Refuse(offset, "header truncated: " + std::to_string(left) +
                                  " bytes left, a header takes " +
                                  std::to_string(kEnvelopeHeaderSize));
    }
    if (*typeCode == kQualityProcObsBlockRecord.typeCode) {
        return Refuse(offset, "quality record without the observation record it belongs to");
    }
    const KindInfo* info = KindOfTypeCode(*typeCode);
    if (info == nullptr) {
        return Refuse(offset, "unknown type code " + Hex(static_cast<unsigned int>(*typeCode)));
    }
    const EnvelopeCheck check = CheckEnvelope(bytes, offset, *info->format);
    if (!check.Accepted()) {
        return Refuse(offset, EnvelopeReason(check, info->className, *info->format, left));
    }
    Record record;
    record.offset = offset;
    record.kind = info->kind;
    record.version = check.header.version;
    if (info->kind == RecordKind::kRawObs) {
        return ReadObservation(bytes, record);
    }
    record.length = kEnvelopeHeaderSize + EphemerisPayload(info->kind, record.version);
    if (record.length > left) {
        return Truncated(record, left);
    }
    return {record, std::nullopt};
}

ScanResult Scan(std::span<unsigned char> bytes) {
    ScanResult result;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        ReadResult read = ReadRecord(bytes, offset);
        if (!read.record) {
            result.fault = std::move(read.fault);
            break;
        }
        result.records.push_back(*read.record);
        offset += read.record->length;
    }
    return result;
}

}  // namespace gn::record
