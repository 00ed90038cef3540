// Record files: records back to back, each exactly the bytes one Serialize wrote.
//
// RecordFileReader streams a file (or a pipe) with a fixed buffer, whatever its length, and
// frames every record by MeasureRecord; it stops at the first record that cannot be read and
// keeps where it starts and why. LoadRecordBlock turns a framed record into a block of its
// class through the block's own Serialize. RecordFileWriter writes records into a temporary
// file beside the target and renames it over the target only when everything was written, so
// a failed or stopped run never destroys a good file; every write is checked.
//
// Thread-safety: one reader or writer per thread; they share nothing.
//
// Example:
//   gn::RecordFileReader reader("demo.gnr");
//   while (std::optional<gn::RecordFileRecord> record = reader.Next()) {
//       NotifyData* block = gn::LoadRecordBlock(*record);
//       ...
//       block->Delete();
//   }
//   if (reader.Fault()) { report(reader.Fault()->offset, reader.Fault()->reason); }

#ifndef GNDECODER_RECORDS_RECORDFILE_H_
#define GNDECODER_RECORDS_RECORDFILE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "GnDecoder/Export.h"
#include "GnDecoder/framework/ADataBlock.h"
#include "GnDecoder/framework/RecordLayout.h"

namespace gn {

struct RecordFileRecord {
    std::uint64_t offset = 0;  // of the record's first byte in the file
    RecordMeasure measure;
    std::span<const unsigned char> bytes;  // the whole record; valid until the next Next()
};

struct RecordFileFault {
    std::uint64_t offset = 0;  // where the record that cannot be read starts
    std::string reason;        // "NAME: reason" for a read error
    bool readError = false;    // the file could not be read, rather than a record be framed
};

class GNDECODER_EXPORT RecordFileReader {
public:
    // Opens `path` for reading; a missing file or a directory leaves the reader closed.
    explicit RecordFileReader(const std::string& path);
    // Reads the descriptor `fd` (0 for standard input), which stays the caller's; `name` is
    // used in messages.
    RecordFileReader(int fd, std::string name);
    RecordFileReader(RecordFileReader&& other) noexcept;
    RecordFileReader& operator=(RecordFileReader&& other) noexcept;
    RecordFileReader(const RecordFileReader&) = delete;
    RecordFileReader& operator=(const RecordFileReader&) = delete;
    ~RecordFileReader();

    bool IsOpen() const { return fd_ >= 0; }
    // Why the file could not be opened, "PATH: reason"; empty when it is open.
    const std::string& Error() const { return error_; }

    // The next record; nullopt at the end of the data, at a record that cannot be read, or on
    // a read error (both then in Fault()).
    std::optional<RecordFileRecord> Next();
    const std::optional<RecordFileFault>& Fault() const { return fault_; }
    // Bytes of the whole records delivered so far.
    std::uint64_t Offset() const { return offset_; }

private:
    bool Fill();
    void Close();

    int fd_ = -1;
    bool owned_ = false;
    bool atEnd_ = false;
    std::string name_;
    std::string error_;
    std::vector<unsigned char> buffer_;
    std::size_t begin_ = 0;  // of the bytes not yet delivered
    std::size_t end_ = 0;
    std::uint64_t offset_ = 0;
    std::optional<RecordFileFault> fault_;
};

// Loads `record` into a new block of its class through Serialize and checks that the library
// read exactly the record's bytes. The caller owns the block (Delete). Null when the library
// refuses the record; `reason`, when given, then says why.
GNDECODER_EXPORT NotifyData* LoadRecordBlock(const RecordFileRecord& record,
                                             std::string* reason = nullptr);

// The record class of a block of the library's classes with a byte format; nullopt for others.
GNDECODER_EXPORT std::optional<RecordClass> RecordClassOf(NotifyData& block);

class GNDECODER_EXPORT RecordFileWriter {
public:
    RecordFileWriter() = default;
    RecordFileWriter(const RecordFileWriter&) = delete;
    RecordFileWriter& operator=(const RecordFileWriter&) = delete;
    // Discards what was not committed.
    ~RecordFileWriter();

    // Creates a temporary file "<path>.partial-XXXXXX" beside `path`; `path` itself is not
    // touched until Commit. False, with Error(), when the folder cannot take it.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }

    // Stores `block` with Serialize and writes the record. False for a block without a byte
    // format, a store that failed, or a write error (Error() tells; the writer stays failed).
    bool Write(NotifyData& block);
    // Writes the bytes of one record as they are.
    bool WriteBytes(std::span<const unsigned char> record);

    // Writes what is buffered, flushes it to the device and renames the file over the target.
    bool Commit();
    // Finishes the file like Commit, but under `path` instead of the target (a stopped run
    // keeps its records under a name that says so).
    bool KeepAs(const std::string& path);
    // Removes the temporary file.
    void Discard();

    // "PATH: reason" of the first failure; empty while everything went well.
    const std::string& Error() const { return error_; }
    const std::string& TemporaryPath() const { return temporary_; }
    std::uint64_t BytesWritten() const { return bytes_; }
    std::uint64_t Records() const { return records_; }

private:
    bool Fail(const std::string& what, int error);
    bool Flush();
    bool Finish(const std::string& path);

    int fd_ = -1;
    std::string target_;
    std::string temporary_;
    std::string error_;
    std::vector<unsigned char> pending_;
    std::vector<unsigned char> scratch_;
    std::uint64_t bytes_ = 0;
    std::uint64_t records_ = 0;
};

}  // namespace gn

#endif  // GNDECODER_RECORDS_RECORDFILE_H_
