// Temporary: the core's record-file reader and writer, with the interface the core is getting,
// until they are in the core. Removed when the core provides <GnDecoder/records/RecordFile.h>.
//
// Thread-safety: each object is used by one thread at a time.

#ifndef GNDECODER_TOOLS_GNRECORD_RECORDFILESTANDIN_H_
#define GNDECODER_TOOLS_GNRECORD_RECORDFILESTANDIN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "GnDecoder/framework/ADataBlock.h"

namespace gn {

enum class RecordClass { kRawObs, kQualityProcObs, kRawEph, kRawEphGlo };
std::string_view RecordClassName(RecordClass recordClass);
inline constexpr int kRecordMaxSatellites = 24;
inline constexpr std::size_t kMaxRecordLength = 7632;

enum class RecordStatus {
    kAccepted,
    kTruncated,
    kUnknownTypeCode,
    kWrongChecksum,
    kVersionTooNew,
    kNegativeSatelliteCount,
    kTooManySatellites,
    kOrphanQualityPart,
    kBadQualityPart
};

struct RecordMeasure {
    RecordStatus status = RecordStatus::kTruncated;
    RecordClass recordClass = RecordClass::kRawObs;
    unsigned short version = 0;
    unsigned short qualityVersion = 0;
    int satellites = 0;
    std::size_t length = 0;
    std::string reason;  // stand-in only

    bool Accepted() const { return status == RecordStatus::kAccepted; }
    std::string Reason() const { return reason; }
    std::string KindAndVersion() const;
};

RecordMeasure MeasureRecord(std::span<const unsigned char> bytes);

struct RecordFileRecord {
    std::uint64_t offset;
    RecordMeasure measure;
    std::span<const unsigned char> bytes;
};

struct RecordFileFault {
    std::uint64_t offset;
    std::string reason;
};

class RecordFileReader {
public:
    explicit RecordFileReader(const std::string& path);
    RecordFileReader(int fd, std::string name);
    RecordFileReader(RecordFileReader&& other) noexcept;
    RecordFileReader& operator=(RecordFileReader&&) = delete;
    RecordFileReader(const RecordFileReader&) = delete;
    RecordFileReader& operator=(const RecordFileReader&) = delete;
    ~RecordFileReader();

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }
    std::optional<RecordFileRecord> Next();
    const std::optional<RecordFileFault>& Fault() const { return fault_; }
    std::uint64_t Offset() const { return offset_; }

private:
    bool Fill();

    int fd_ = -1;
    bool owned_ = false;
    bool end_ = false;
    std::string name_;
    std::string error_;
    std::vector<unsigned char> buffer_;
    std::size_t begin_ = 0;  // first byte not yet delivered
    std::size_t end_data_ = 0;
    std::uint64_t offset_ = 0;
    std::optional<RecordFileFault> fault_;
};

NotifyData* LoadRecordBlock(const RecordFileRecord& record, std::string* reason = nullptr);
std::optional<RecordClass> RecordClassOf(NotifyData& block);

class RecordFileWriter {
public:
    RecordFileWriter() = default;
    RecordFileWriter(const RecordFileWriter&) = delete;
    RecordFileWriter& operator=(const RecordFileWriter&) = delete;
    ~RecordFileWriter();

    bool Open(const std::string& path);
    bool Write(NotifyData& block);
    bool WriteBytes(std::span<const unsigned char> record);
    bool Commit();
    bool KeepAs(const std::string& path);
    void Discard();
    const std::string& Error() const { return error_; }
    std::uint64_t BytesWritten() const { return bytes_; }
    std::uint64_t Records() const { return records_; }

private:
    bool Flush();
    bool Fail(const std::string& name);

    int fd_ = -1;
    std::string path_;
    std::string temporary_;
    std::string error_;
    std::vector<unsigned char> buffer_;
    std::vector<unsigned char> record_;
    std::uint64_t bytes_ = 0;
    std::uint64_t records_ = 0;
};

}  // namespace gn

#endif  // GNDECODER_TOOLS_GNRECORD_RECORDFILESTANDIN_H_
