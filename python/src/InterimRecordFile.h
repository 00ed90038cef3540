// Stand-in for the core's streaming record file API until it lands: the same declarations,
// served by the record tool's reader over the whole file in memory. Removed on the merge.

#ifndef GNDECODER_PYTHON_INTERIMRECORDFILE_H_
#define GNDECODER_PYTHON_INTERIMRECORDFILE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "GnDecoder/GnDecoder.h"

namespace gn {

enum class RecordClass { kRawObs, kQualityProcObs, kRawEph, kRawEphGlo };

struct RecordMeasure {
    RecordClass recordClass;
    unsigned short version;
    int satellites;
    std::size_t length;
};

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
    RecordFileReader(int fd, std::string name);
    bool IsOpen() const { return open_; }
    const std::string& Error() const { return error_; }
    std::optional<RecordFileRecord> Next();
    const std::optional<RecordFileFault>& Fault() const { return fault_; }

private:
    bool open_ = false;
    std::string error_;
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
    std::optional<RecordFileFault> fault_;
};

NotifyData* LoadRecordBlock(const RecordFileRecord& record, std::string* reason = nullptr);
std::optional<RecordClass> RecordClassOf(NotifyData& block);

class RecordFileWriter {
public:
    ~RecordFileWriter() { Discard(); }
    bool Open(const std::string& path);
    bool Write(NotifyData& block);
    bool Commit();
    void Discard();
    const std::string& Error() const { return error_; }

private:
    std::string path_;
    std::string temporary_;
    std::vector<unsigned char> bytes_;
    std::string error_;
    bool open_ = false;
};

}  // namespace gn

#endif  // GNDECODER_PYTHON_INTERIMRECORDFILE_H_
