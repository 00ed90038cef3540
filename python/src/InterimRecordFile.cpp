#include "InterimRecordFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "RecordReader.h"

namespace gn {

RecordFileReader::RecordFileReader(int fd, std::string name) {
    unsigned char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            error_ = name + ": " + std::strerror(errno);
            return;
        }
        if (got == 0) {
            break;
        }
        bytes_.insert(bytes_.end(), buffer, buffer + got);
    }
    open_ = true;
}

std::optional<RecordFileRecord> RecordFileReader::Next() {
    if (fault_ || position_ >= bytes_.size()) {
        return std::nullopt;
    }
    const record::ReadResult read = record::ReadRecord(bytes_, position_);
    if (!read.record) {
        fault_ = RecordFileFault{read.fault->offset, read.fault->reason};
        return std::nullopt;
    }
    const record::Record& r = *read.record;
    RecordFileRecord result{
        r.offset,
        {static_cast<RecordClass>(r.kind), r.version, r.satellites, r.length},
        std::span<const unsigned char>(bytes_.data() + r.offset, r.length)};
    position_ = r.offset + r.length;
    return result;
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
    if (block->Serialize(archive) != 1 ||
        static_cast<std::size_t>(archive.cursor - archive.buffer) != record.bytes.size()) {
        if (reason != nullptr) {
            *reason = "the library refuses the record";
        }
        block->Delete();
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

bool RecordFileWriter::Open(const std::string& path) {
    path_ = path;
    temporary_ = path + ".partial";
    open_ = true;
    return true;
}

bool RecordFileWriter::Write(NotifyData& block) {
    if (!RecordClassOf(block)) {
        error_ = "no byte format";
        return false;
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(block.BinarySize()));
    SOArchive archive(buffer.data(), static_cast<int>(buffer.size()), SOArchive::kStore);
    if (block.Serialize(archive) != 1) {
        error_ = "store failed";
        return false;
    }
    bytes_.insert(bytes_.end(), buffer.data(), archive.cursor);
    return true;
}

bool RecordFileWriter::Commit() {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (file == nullptr) {
        error_ = path_ + ": " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes_.data(), 1, bytes_.size(), file) == bytes_.size();
    const bool closed = std::fclose(file) == 0;
    open_ = false;
    if (!written || !closed) {
        error_ = path_ + ": write error";
        return false;
    }
    return true;
}

void RecordFileWriter::Discard() {
    open_ = false;
}

}  // namespace gn
