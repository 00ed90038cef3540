#include "RecordFileStandIn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "GnDecoder/GnDecoder.h"
#include "GnDecoder/framework/RecordFormat.h"
#include "GnDecoder/framework/SOArchive.h"

namespace gn {
namespace {

struct ClassInfo {
    RecordClass recordClass;
    std::string_view name;
    const RecordFormat* format;
};

constexpr ClassInfo kClasses[] = {
    {RecordClass::kRawObs, "RawObsBlock", &kRawObsBlockRecord},
    {RecordClass::kQualityProcObs, "QualityProcObsBlock", &kRawObsBlockRecord},
    {RecordClass::kRawEph, "RawEphBlock", &kRawEphBlockRecord},
    {RecordClass::kRawEphGlo, "RawEphGloBlock", &kRawEphGloBlockRecord},
};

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

std::size_t EphemerisPayload(RecordClass recordClass, unsigned short version) {
    if (version == 0) {
        return 0;
    }
    return recordClass == RecordClass::kRawEph ? 212 : 137;
}

std::string Hex(unsigned int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

using Bytes = std::span<const unsigned char>;

std::optional<int> LoadInt(Bytes bytes, std::size_t position) {
    if (position + 4 > bytes.size()) {
        return std::nullopt;
    }
    SOArchive archive(const_cast<unsigned char*>(bytes.data() + position), 4, SOArchive::kLoad);
    int value = 0;
    archive.Load(value);
    return value;
}

EnvelopeCheck CheckEnvelope(Bytes bytes, std::size_t position, const RecordFormat& format) {
    SOArchive archive(const_cast<unsigned char*>(bytes.data() + position),
                      static_cast<int>(std::min<std::size_t>(bytes.size() - position, 1 << 20)),
                      SOArchive::kLoad);
    return LoadEnvelope(archive, format);
}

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

RecordMeasure Refuse(RecordMeasure measure, RecordStatus status, std::string reason) {
    measure.status = status;
    measure.reason = std::move(reason);
    return measure;
}

RecordMeasure Truncated(RecordMeasure measure, std::size_t left) {
    const bool epoch = measure.recordClass == RecordClass::kRawObs ||
                       measure.recordClass == RecordClass::kQualityProcObs;
    const std::string satellites =
        epoch ? " with " + std::to_string(measure.satellites) + " satellites" : "";
    const std::string reason = "record truncated: " + measure.KindAndVersion() + satellites +
                               " takes " + std::to_string(measure.length) + " bytes, " +
                               std::to_string(left) + " left";
    return Refuse(measure, RecordStatus::kTruncated, reason);
}

RecordMeasure WithQualityPart(Bytes bytes, RecordMeasure measure) {
    const std::size_t qualityOffset = measure.length;
    const std::optional<int> nextCode = LoadInt(bytes, qualityOffset);
    if (!nextCode || *nextCode != kQualityProcObsBlockRecord.typeCode) {
        measure.status = RecordStatus::kAccepted;
        return measure;
    }
    measure.recordClass = RecordClass::kQualityProcObs;
    const EnvelopeCheck check = CheckEnvelope(bytes, qualityOffset, kQualityProcObsBlockRecord);
    if (!check.Accepted()) {
        return Refuse(measure, RecordStatus::kBadQualityPart,
                      "quality part at offset +" + std::to_string(qualityOffset) + ": " +
                          EnvelopeReason(check, "QualityProcObsBlock", kQualityProcObsBlockRecord,
                                         bytes.size() - qualityOffset));
    }
    measure.qualityVersion = check.header.version;
    measure.length +=
        kEnvelopeHeaderSize + QualityPayload(measure.qualityVersion, measure.satellites);
    if (measure.length > bytes.size()) {
        return Truncated(measure, bytes.size());
    }
    measure.status = RecordStatus::kAccepted;
    return measure;
}

RecordMeasure MeasureObservation(Bytes bytes, RecordMeasure measure) {
    if (measure.version >= 1) {
        const std::optional<int> stored = LoadInt(bytes, kEnvelopeHeaderSize + 8);
        if (!stored) {
            return Refuse(measure, RecordStatus::kTruncated,
                          "record truncated: " + measure.KindAndVersion() +
                              " ends before its satellite count, " + std::to_string(bytes.size()) +
                              " bytes left");
        }
        const std::string count = "satellite count " + std::to_string(*stored);
        if (*stored < 0) {
            return Refuse(measure, RecordStatus::kNegativeSatelliteCount,
                          count + " of RawObsBlock is negative");
        }
        if (*stored > kRecordMaxSatellites) {
            return Refuse(measure, RecordStatus::kTooManySatellites,
                          count + " of RawObsBlock is above " +
                              std::to_string(kRecordMaxSatellites));
        }
        measure.satellites = *stored;
    }
    measure.length = kEnvelopeHeaderSize + ObservationPayload(measure.version, measure.satellites);
    if (measure.length > bytes.size()) {
        return Truncated(measure, bytes.size());
    }
    return WithQualityPart(bytes, measure);
}

const ClassInfo& Info(RecordClass recordClass) {
    for (const ClassInfo& info : kClasses) {
        if (info.recordClass == recordClass) {
            return info;
        }
    }
    return kClasses[0];
}

}  // namespace

std::string_view RecordClassName(RecordClass recordClass) {
    return Info(recordClass).name;
}

std::string RecordMeasure::KindAndVersion() const {
    std::string text(RecordClassName(recordClass));
    if (recordClass == RecordClass::kQualityProcObs) {
        return text + " v" + std::to_string(qualityVersion) + " (obs v" +
               std::to_string(version) + ")";
    }
    return text + " v" + std::to_string(version);
}

RecordMeasure MeasureRecord(std::span<const unsigned char> bytes) {
    RecordMeasure measure;
    const std::optional<int> typeCode = LoadInt(bytes, 0);
    if (!typeCode || bytes.size() < static_cast<std::size_t>(kEnvelopeHeaderSize)) {
        return Refuse(measure, RecordStatus::kTruncated,
                      "header truncated: " + std::to_string(bytes.size()) +
                          " bytes left, a header takes " + std::to_string(kEnvelopeHeaderSize));
    }
    if (*typeCode == kQualityProcObsBlockRecord.typeCode) {
        return Refuse(measure, RecordStatus::kOrphanQualityPart,
                      "quality record without the observation record it belongs to");
    }
    const ClassInfo* info = nullptr;
    for (const ClassInfo& candidate : kClasses) {
        if (candidate.recordClass != RecordClass::kQualityProcObs &&
            candidate.format->typeCode == *typeCode) {
            info = &candidate;
        }
    }
    if (info == nullptr) {
        return Refuse(measure, RecordStatus::kUnknownTypeCode,
                      "unknown type code " + Hex(static_cast<unsigned int>(*typeCode)));
    }
    measure.recordClass = info->recordClass;
    const EnvelopeCheck check = CheckEnvelope(bytes, 0, *info->format);
    if (!check.Accepted()) {
        const RecordStatus status = check.status == EnvelopeStatus::kWrongChecksum
                                        ? RecordStatus::kWrongChecksum
                                        : RecordStatus::kVersionTooNew;
        return Refuse(measure, status,
                      EnvelopeReason(check, info->name, *info->format, bytes.size()));
    }
    measure.version = check.header.version;
    if (info->recordClass == RecordClass::kRawObs) {
        return MeasureObservation(bytes, measure);
    }
    measure.length = kEnvelopeHeaderSize + EphemerisPayload(info->recordClass, measure.version);
    if (measure.length > bytes.size()) {
        return Truncated(measure, bytes.size());
    }
    measure.status = RecordStatus::kAccepted;
    return measure;
}

RecordFileReader::RecordFileReader(const std::string& path) : owned_(true), name_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = path + ": " + std::strerror(errno);
        return;
    }
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && S_ISDIR(status.st_mode)) {
        error_ = path + ": " + std::strerror(EISDIR);
        ::close(fd_);
        fd_ = -1;
    }
}

RecordFileReader::RecordFileReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

RecordFileReader::RecordFileReader(RecordFileReader&& other) noexcept
    : fd_(other.fd_),
      owned_(other.owned_),
      end_(other.end_),
      name_(std::move(other.name_)),
      error_(std::move(other.error_)),
      buffer_(std::move(other.buffer_)),
      begin_(other.begin_),
      end_data_(other.end_data_),
      offset_(other.offset_),
      fault_(std::move(other.fault_)) {
    other.fd_ = -1;
}

RecordFileReader::~RecordFileReader() {
    if (owned_ && fd_ >= 0) {
        ::close(fd_);
    }
}

bool RecordFileReader::Fill() {
    if (buffer_.empty()) {
        buffer_.resize(4 * kMaxRecordLength);
    }
    if (begin_ > 0) {
        std::copy(buffer_.begin() + static_cast<long>(begin_),
                  buffer_.begin() + static_cast<long>(end_data_), buffer_.begin());
        end_data_ -= begin_;
        begin_ = 0;
    }
    while (!end_ && end_data_ < 2 * kMaxRecordLength) {
        const ssize_t got = ::read(fd_, buffer_.data() + end_data_, buffer_.size() - end_data_);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            fault_ = RecordFileFault{offset_, name_ + ": " + std::strerror(errno)};
            error_ = fault_->reason;
            return false;
        }
        if (got == 0) {
            end_ = true;
        }
        end_data_ += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<RecordFileRecord> RecordFileReader::Next() {
    if (fd_ < 0 || fault_) {
        return std::nullopt;
    }
    if (end_data_ - begin_ < 2 * kMaxRecordLength && !Fill()) {
        return std::nullopt;
    }
    if (begin_ == end_data_) {
        return std::nullopt;
    }
    const std::span<const unsigned char> bytes(buffer_.data() + begin_, end_data_ - begin_);
    RecordMeasure measure = MeasureRecord(bytes);
    if (!measure.Accepted()) {
        fault_ = RecordFileFault{offset_, measure.Reason()};
        return std::nullopt;
    }
    RecordFileRecord record{offset_, measure, bytes.first(measure.length)};
    begin_ += measure.length;
    offset_ += measure.length;
    return record;
}

NotifyData* LoadRecordBlock(const RecordFileRecord& record, std::string* reason) {
    NotifyData* block = nullptr;
    switch (record.measure.recordClass) {
        case RecordClass::kRawObs:
            block = new RawObsBlock();
            break;
        case RecordClass::kQualityProcObs:
            block = new QualityProcObsBlock();
            break;
        case RecordClass::kRawEph:
            block = new RawEphBlock();
            break;
        case RecordClass::kRawEphGlo:
            block = new RawEphGloBlock();
            break;
    }
    SOArchive archive(const_cast<unsigned char*>(record.bytes.data()),
                      static_cast<int>(record.bytes.size()), SOArchive::kLoad);
    std::string problem;
    if (block->Serialize(archive) != 1) {
        problem = "the library refuses the " + record.measure.KindAndVersion() + " record";
    } else if (static_cast<std::size_t>(archive.cursor - archive.buffer) != record.bytes.size()) {
        problem = "the library reads " + std::to_string(archive.cursor - archive.buffer) +
                  " bytes of the " + std::to_string(record.bytes.size()) + "-byte " +
                  record.measure.KindAndVersion() + " record";
    }
    if (!problem.empty()) {
        block->Delete();
        if (reason != nullptr) {
            *reason = problem;
        }
        return nullptr;
    }
    return block;
}

std::optional<RecordClass> RecordClassOf(NotifyData& block) {
    if (dynamic_cast<QualityProcObsBlock*>(&block) != nullptr) {
        return RecordClass::kQualityProcObs;
    }
    if (dynamic_cast<RawObsBlock*>(&block) != nullptr) {
        return RecordClass::kRawObs;
    }
    if (dynamic_cast<RawEphBlock*>(&block) != nullptr) {
        return RecordClass::kRawEph;
    }
    if (dynamic_cast<RawEphGloBlock*>(&block) != nullptr) {
        return RecordClass::kRawEphGlo;
    }
    return std::nullopt;
}

RecordFileWriter::~RecordFileWriter() {
    Discard();
}

bool RecordFileWriter::Fail(const std::string& name) {
    error_ = name + ": " + std::strerror(errno);
    return false;
}

bool RecordFileWriter::Open(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return Fail(path);
    }
    path_ = path;
    temporary_ = path + ".partial-XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temporary_.clear();
        return Fail(path);
    }
    ::fchmod(fd_, 0644);
    return true;
}

bool RecordFileWriter::Write(NotifyData& block) {
    const int size = block.BinarySize();
    if (size <= 0) {
        error_ = path_ + ": a block without a byte format";
        return false;
    }
    record_.assign(static_cast<std::size_t>(size), 0);
    SOArchive archive(record_.data(), size, SOArchive::kStore);
    if (block.Serialize(archive) != 1) {
        error_ = path_ + ": the block did not store a whole record";
        return false;
    }
    return WriteBytes(std::span(record_.data(), static_cast<std::size_t>(archive.cursor -
                                                                         archive.buffer)));
}

bool RecordFileWriter::WriteBytes(std::span<const unsigned char> record) {
    if (fd_ < 0) {
        errno = EBADF;
        return Fail(path_);
    }
    buffer_.insert(buffer_.end(), record.begin(), record.end());
    bytes_ += record.size();
    ++records_;
    return buffer_.size() < (1 << 16) || Flush();
}

bool RecordFileWriter::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            buffer_.clear();
            return Fail(path_);
        }
        done += static_cast<std::size_t>(wrote);
    }
    buffer_.clear();
    return true;
}

bool RecordFileWriter::Commit() {
    return KeepAs(path_);
}

bool RecordFileWriter::KeepAs(const std::string& path) {
    if (fd_ < 0) {
        errno = EBADF;
        return Fail(path);
    }
    if (!Flush() || ::fsync(fd_) != 0) {
        return Fail(path_);
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        return Fail(path_);
    }
    fd_ = -1;
    if (::rename(temporary_.c_str(), path.c_str()) != 0) {
        return Fail(path);
    }
    temporary_.clear();
    return true;
}

void RecordFileWriter::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace gn
