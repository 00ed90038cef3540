// Lines of a text file or of text in memory, read through a fixed buffer: memory does not
// grow with the length of the input, only with the longest line (at most kMaxLine). The line
// reader of every text format (RINEX observation and navigation files).
//
// Thread-safety: one thread per object.

#ifndef GNDECODER_IO_LINESOURCE_H_
#define GNDECODER_IO_LINESOURCE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "GnDecoder/Export.h"

namespace gn::io {

class GNDECODER_EXPORT LineSource {
public:
    static constexpr std::size_t kMaxLine = 65536;

    // Reads the file at `path`; !IsOpen() with Error() when it cannot be opened.
    explicit LineSource(const std::string& path);
    // Reads `text`, which must outlive the source.
    LineSource(std::string_view text, int /*memory*/);
    ~LineSource();
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    bool IsOpen() const { return fd_ >= 0 || memory_; }
    // Why the source failed: cannot open, read error, over-long line; empty otherwise.
    const std::string& Error() const { return error_; }

    // The next line without its line end ('\n' or "\r\n"); valid until the next call. False at
    // the end of the input or on an error (Error() then says which).
    bool Next(std::string_view& line);
    // Makes the next Next() return the line just read again.
    void Unread();
    // The number of the line Next() returned last, 1 for the first.
    long LineNumber() const { return lineNumber_; }
    // Bytes consumed so far.
    std::size_t Offset() const { return consumed_; }

private:
    bool Fill();

    int fd_ = -1;
    bool memory_ = false;
    bool eof_ = false;
    std::string_view text_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::string_view last_;
    std::size_t lastLength_ = 0;  // bytes of the last line with its line end
    bool unread_ = false;
    long lineNumber_ = 0;
    std::size_t consumed_ = 0;
    std::string error_;
};

}  // namespace gn::io

#endif  // GNDECODER_IO_LINESOURCE_H_
