// A text file written beside its target and renamed over it when complete, through a
// buffer of fixed size. A target that is not a regular file (a device, a pipe) cannot be
// replaced by a rename: it is written directly, and what was written stays in it.

#ifndef GNDECODER_SRC_RINEX_OUTPUTFILE_H_
#define GNDECODER_SRC_RINEX_OUTPUTFILE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace gn::rinex::detail {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // discards an unfinished file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates "<path>.partial-XXXXXX" next to `path`, with the mode of the file it will replace
    // or, for a new one, what the umask leaves of 0666; opens `path` itself when it is a device
    // or a pipe (a rename would replace it). Refuses a folder.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    // Whether bytes already written can be patched: not in a device or pipe written directly.
    bool CanPatch() const { return !temporary_.empty(); }
    // Appends text; written out when the buffer fills.
    bool Append(std::string_view text);
    // The number of bytes appended so far: the offset of the next byte.
    std::uint64_t Offset() const { return written_ + buffer_.size(); }
    // Overwrites bytes already appended at `offset` (same length).
    bool Patch(std::uint64_t offset, std::string_view text);
    // Flushes, syncs and closes the file, leaving it beside its target until Publish (a device
    // or pipe is only closed): several files can so be made whole before any replaces its
    // target.
    bool Finish();
    // Renames a finished file over its target.
    bool Publish();
    // Finish, then Publish.
    bool Commit();
    void Discard();
    const std::string& Error() const { return error_; }

private:
    bool Flush();
    bool Fail(const std::string& what);

    int fd_ = -1;
    std::string path_;
    std::string temporary_;
    std::string buffer_;
    std::uint64_t written_ = 0;
    std::string error_;
    bool finished_ = false;
};

// Ends a writer's file: discarded when the writer has already failed (`error` is set), else
// committed. False, with `error` holding the first failure, when the file was not kept.
bool CommitUnlessFailed(OutputFile& out, std::string& error);
// The same with Finish in the place of Commit.
bool FinishUnlessFailed(OutputFile& out, std::string& error);

// A text writer's file, whether it takes records, and its first failure: the ending every
// writer shares.
struct WriterFile {
    OutputFile out;
    bool open = false;
    bool finished = false;  // Finish succeeded: Close only renames
    std::string error;

    // Keeps the first failure; false.
    bool Fail(const std::string& what);
    // Takes no more records: false, `notOpen` noted, when the writer took none.
    bool StopWriting(const std::string& notOpen);
    // The end of a writer's Finish: the file discarded after a failure, else finished.
    bool EndFinish();
    // The end of a writer's Close, after Finish: the finished file renamed over its target.
    bool Publish();
    void Discard();
};

}  // namespace gn::rinex::detail

#endif  // GNDECODER_SRC_RINEX_OUTPUTFILE_H_
