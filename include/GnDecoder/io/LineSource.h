// Lines of a text file, of standard input or of text in memory, read through a fixed buffer:
// memory does not grow with the length of the input, only with the longest line (at most
// kMaxLine). The line reader of every text format (RINEX observation and navigation files).
//
// Compressed input is read transparently, whatever its name: the first bytes tell gzip, Unix
// compress (.Z), bzip2, xz or zstd, in any nesting (a gzip file of a .Z file), and the text is
// decompressed through a fixed state as it is read. Plain text is read directly. A compressed
// stream that is truncated or corrupt delivers the lines decompressed before the fault; Next
// then returns false with Error() "NAME: truncated or corrupt gzip data (...)". A check value
// is verified at the end of its block or stream, so text before it may be garbled already.
// compress has no check: such a file can end short or garbled without an error; so can gzip
// inside another compression, or of several members, whose check values are not verified.
//
// Thread-safety: one thread per object.

#ifndef GNDECODER_IO_LINESOURCE_H_
#define GNDECODER_IO_LINESOURCE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "GnDecoder/Export.h"

namespace gn::io {

class GNDECODER_EXPORT LineSource {
public:
    static constexpr std::size_t kMaxLine = 65536;

    // Reads the file at `path`, or standard input for "-"; !IsOpen() with Error() when it
    // cannot be opened.
    explicit LineSource(const std::string& path);
    // Reads `text`, which must outlive the source; `name` is what errors call it.
    LineSource(std::string_view text, const std::string& name);
    // Reads `text`, which must outlive the source, called "text in memory" by errors.
    LineSource(std::string_view text, int /*memory*/);
    ~LineSource();
    LineSource(const LineSource&) = delete;
    LineSource& operator=(const LineSource&) = delete;

    bool IsOpen() const { return fd_ >= 0 || memory_ || decompressor_ != nullptr; }
    // Why the source failed: cannot open ("NAME: reason"), read error, over-long line,
    // truncated or corrupt compressed data ("NAME: truncated or corrupt xz data (...)"); empty
    // otherwise.
    const std::string& Error() const { return error_; }
    // Error() without the "NAME: " it may start with, for messages that name the input
    // themselves ("FILE:LINE: truncated or corrupt gzip data").
    std::string_view Reason() const;
    // Whether the input ended in truncated or corrupt compressed data (not a read error): the
    // lines before the fault are whole, and a reader may keep what it made of them.
    bool Damaged() const { return damaged_; }
    // The path, "standard input" or the name of the text in memory.
    const std::string& Name() const { return name_; }
    // How the input is compressed: "gzip", "compress", "bzip2", "xz", "zstd", several joined
    // by '+' outermost first ("gzip+compress"), or "" for plain text.
    std::string_view Compression() const { return compression_; }

    // The next line without its line end ('\n' with any carriage returns before it); valid
    // until the next call. False at the end of the input or on an error (Error() then says
    // which).
    bool Next(std::string_view& line);
    // Makes the next Next() return the line just read again.
    void Unread();
    // The number of the line Next() returned last, 1 for the first.
    long LineNumber() const { return lineNumber_; }
    // Bytes of text consumed so far (decompressed bytes for compressed input).
    std::size_t Offset() const { return consumed_; }

private:
    class Decompressor;

    void OpenDescriptor();
    void StartDecompressor(int filter, const char* name);
    void FailDecompressing();
    bool Fill();
    bool FillDecompressed();

    std::string name_;
    int fd_ = -1;
    bool ownsFd_ = false;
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
    bool damaged_ = false;
    std::string compression_;
    std::unique_ptr<Decompressor> decompressor_;
};

}  // namespace gn::io

#endif  // GNDECODER_IO_LINESOURCE_H_
