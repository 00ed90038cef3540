#include "GnDecoder/io/LineSource.h"

#include <archive.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace gn::io {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;
// What the decompressor is given from a descriptor at a time.
constexpr std::size_t kInputChunk = 1 << 16;

// The compressions read, by their first bytes (enough to tell them from text) and libarchive's
// filter code.
struct Magic {
    std::string_view bytes;
    int filter;
    const char* name;
};
constexpr Magic kMagics[] = {
    {"\x1f\x8b", ARCHIVE_FILTER_GZIP, "gzip"},
    {"\x1f\x9d", ARCHIVE_FILTER_COMPRESS, "compress"},
    {"BZh", ARCHIVE_FILTER_BZIP2, "bzip2"},  // and the block size, '1' to '9'
    {std::string_view("\xfd"
                      "7zXZ\0",
                      6),
     ARCHIVE_FILTER_XZ, "xz"},
    {"\x28\xb5\x2f\xfd", ARCHIVE_FILTER_ZSTD, "zstd"},
};
constexpr std::size_t kMagicBytes = 6;
// The deepest nesting of compressions read: libarchive gives up at 25 filters and then says
// what it says of an empty text (EILSEQ).
constexpr int kMostNested = 24;

const Magic* MagicOf(std::string_view first) {
    for (const Magic& magic : kMagics) {
        if (!first.starts_with(magic.bytes)) {
            continue;
        }
        if (magic.filter == ARCHIVE_FILTER_BZIP2 &&
            (first.size() < 4 || first[3] < '1' || first[3] > '9')) {
            continue;
        }
        return &magic;
    }
    return nullptr;
}

const char* NameOfFilter(int filter) {
    for (const Magic& magic : kMagics) {
        if (magic.filter == filter) {
            return magic.name;
        }
    }
    return nullptr;
}

std::uint32_t LittleEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The check that libarchive's gzip filter leaves out, for input of one gzip member: the
// CRC-32 and the length of the text against the member's trailer, the last 8 bytes of the
// input. A further member's header anywhere in the input turns it off (the trailer then
// covers only the last member).
class GzipCheck {
public:
    // The compressed bytes, in order.
    void Input(const char* data, std::size_t size) {
        static constexpr std::string_view kHeader("\x1f\x8b\x08", 3);
        const std::string_view chunk(data, size);
        // A header across the edge of the chunks, or inside this one (not at the very start).
        std::string edge = tail_.substr(tail_.size() - std::min<std::size_t>(2, tail_.size()));
        edge.append(chunk.substr(0, 2));
        if (edge.find(kHeader) != std::string::npos ||
            chunk.find(kHeader, inputSize_ == 0 ? 1 : 0) != std::string_view::npos) {
            laterMember_ = true;
        }
        inputSize_ += size;
        tail_.append(chunk.substr(size - std::min<std::size_t>(8, size)));
        if (tail_.size() > 8) {
            tail_.erase(0, tail_.size() - 8);
        }
    }
    // The text, in order.
    void Text(const char* data, std::size_t size) {
        textSize_ += size;
        while (size > 0) {
            const auto part = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
            crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(data), part);
            data += part;
            size -= part;
        }
    }
    // Whether the text is what the trailer says, or cannot be checked.
    bool Holds() const {
        if (laterMember_) {
            return true;
        }
        const auto* trailer = reinterpret_cast<const unsigned char*>(tail_.data());
        return tail_.size() == 8 && LittleEndian32(trailer) == crc_ &&
               LittleEndian32(trailer + 4) == static_cast<std::uint32_t>(textSize_);
    }

private:
    uLong crc_ = crc32(0L, Z_NULL, 0);
    std::uint64_t inputSize_ = 0;
    std::uint64_t textSize_ = 0;
    std::string tail_;  // the last 8 bytes of the input
    bool laterMember_ = false;
};

}  // namespace

// The chain of libarchive filters over the compressed input (a descriptor or memory), read
// as one raw stream of text in blocks of libarchive's own fixed buffers.
class LineSource::Decompressor {
public:
    enum class Opened { kText, kEmpty, kFault };

    // Reads `fd`, the bytes `first` already read from it first (`ended`: it has ended).
    Decompressor(int fd, std::string_view first, bool ended)
        : fd_(fd),
          input_(std::max(kInputChunk, first.size())),
          pending_(first.size()),
          ended_(ended) {
        std::memcpy(input_.data(), first.data(), first.size());
    }
    explicit Decompressor(std::string_view text) : memory_(text) {}
    ~Decompressor() {
        if (archive_ != nullptr) {
            archive_read_free(archive_);
        }
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // Opens the filters the input needs, `outermost` first; their names, outermost first, into
    // `names` when they were found.
    Opened Open(int outermost, std::string& names) {
        feedGzip_ = outermost == ARCHIVE_FILTER_GZIP;
        archive_ = archive_read_new();
        if (archive_ == nullptr) {
            reason_ = "out of memory";
            return Opened::kFault;
        }
        archive_read_support_filter_gzip(archive_);
        archive_read_support_filter_compress(archive_);
        archive_read_support_filter_bzip2(archive_);
        archive_read_support_filter_xz(archive_);
        archive_read_support_filter_zstd(archive_);
        archive_read_support_format_raw(archive_);
        const int opened =
            fd_ < 0 ? archive_read_open_memory(archive_, memory_.data(), memory_.size())
                    : archive_read_open(archive_, this, nullptr, &Decompressor::Read, nullptr);
        const bool filtersFound = Outermost() == outermost;
        if (filtersFound) {
            names = Names();
        }
        if (opened != ARCHIVE_OK && archive_filter_count(archive_) > kMostNested + 1) {
            failed_ = true;
            tooDeep_ = true;
            return Opened::kFault;
        }
        if (opened != ARCHIVE_OK) {
            // The filters worked, and the raw format found no byte to take (libarchive says
            // EILSEQ, "unrecognized format"): no text at all.
            if (filtersFound && archive_errno(archive_) == EILSEQ) {
                return Opened::kEmpty;
            }
            return Fault();
        }
        if (!filtersFound) {
            return Opened::kFault;  // too short or not what its first bytes promised
        }
        archive_entry* entry = nullptr;
        if (archive_read_next_header(archive_, &entry) != ARCHIVE_OK) {
            return Fault();
        }
        checkGzip_ = names == "gzip";
        if (checkGzip_ && fd_ < 0) {
            gzipCheck_.Input(memory_.data(), memory_.size());
        }
        return Opened::kText;
    }

    // Copies up to `size` bytes of text into `into`: their count, 0 at the end of the text or
    // at a fault (Failed()).
    std::size_t Take(char* into, std::size_t size) {
        while (blockSize_ == 0) {
            if (done_) {
                return 0;
            }
            const void* block = nullptr;
            la_int64_t offset = 0;
            const int result = archive_read_data_block(archive_, &block, &blockSize_, &offset);
            if (result != ARCHIVE_OK) {
                blockSize_ = 0;
                done_ = true;
                if (result != ARCHIVE_EOF) {
                    Fault();
                } else if (checkGzip_ && !gzipCheck_.Holds()) {
                    failed_ = true;
                    reason_ = "its check value does not match the text, or bytes follow its end";
                }
                return 0;
            }
            block_ = static_cast<const char*>(block);
            if (checkGzip_) {
                gzipCheck_.Text(block_, blockSize_);
            }
        }
        const std::size_t n = std::min(size, blockSize_);
        std::memcpy(into, block_, n);
        block_ += n;
        blockSize_ -= n;
        return n;
    }

    bool Failed() const { return failed_; }
    // Whether the input is compressed more often over than libarchive reads.
    bool TooDeep() const { return tooDeep_; }
    // A read error of the descriptor, when that was the fault.
    const std::string& ReadError() const { return readError_; }
    // libarchive's reason for the fault; empty when it gave none.
    const std::string& Reason() const { return reason_; }

private:
    Opened Fault() {
        failed_ = true;
        const char* reason = archive_ != nullptr ? archive_error_string(archive_) : nullptr;
        if (reason != nullptr && reason_.empty()) {
            reason_ = reason;
        }
        return Opened::kFault;
    }

    // The outermost filter found; ARCHIVE_FILTER_NONE when there is none.
    int Outermost() const {
        const int count = archive_filter_count(archive_);
        return count >= 2 ? archive_filter_code(archive_, count - 2) : ARCHIVE_FILTER_NONE;
    }

    // The filters found, outermost first (libarchive counts from the innermost; the last one
    // is the input itself).
    std::string Names() const {
        std::string names;
        for (int i = archive_filter_count(archive_) - 1; i >= 0; --i) {
            const char* name = NameOfFilter(archive_filter_code(archive_, i));
            if (name != nullptr) {
                names += (names.empty() ? "" : "+");
                names += name;
            }
        }
        return names;
    }

    static la_ssize_t Read(archive* archive, void* self, const void** buffer) {
        return static_cast<Decompressor*>(self)->ReadInput(archive, buffer);
    }

    void FeedGzip(std::size_t size) {
        if (feedGzip_) {
            gzipCheck_.Input(input_.data(), size);
        }
    }

    la_ssize_t ReadInput(archive* archive, const void** buffer) {
        *buffer = input_.data();
        if (pending_ > 0) {
            const std::size_t n = pending_;
            pending_ = 0;
            FeedGzip(n);
            return static_cast<la_ssize_t>(n);
        }
        for (;;) {
            if (ended_) {
                return 0;
            }
            const ssize_t n = ::read(fd_, input_.data(), input_.size());
            if (n >= 0) {
                ended_ = n == 0;
                FeedGzip(static_cast<std::size_t>(n));
                return n;
            }
            if (errno != EINTR) {
                const int error = errno;
                readError_ = std::string("read error: ") + std::strerror(error);
                archive_set_error(archive, error, "%s", readError_.c_str());
                return ARCHIVE_FATAL;
            }
        }
    }

    int fd_ = -1;
    std::string_view memory_;
    std::vector<char> input_;
    std::size_t pending_ = 0;  // bytes of input_ read before the decompressor was made
    bool ended_ = false;
    archive* archive_ = nullptr;
    const char* block_ = nullptr;
    std::size_t blockSize_ = 0;
    bool done_ = false;
    bool failed_ = false;
    bool tooDeep_ = false;
    bool feedGzip_ = false;   // whether the input starts as gzip: gzipCheck_ sees all of it
    bool checkGzip_ = false;  // whether the input is gzip of plain text, checked at its end
    GzipCheck gzipCheck_;
    std::string readError_;
    std::string reason_;
};

LineSource::LineSource(const std::string& path) : name_(path == "-" ? "standard input" : path) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            error_ = path + ": " + std::strerror(errno);
            return;
        }
        ownsFd_ = true;
        struct stat info {};
        if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
            error_ = path + ": " + std::strerror(EISDIR);
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    buffer_.resize(kBufferSize);
    OpenDescriptor();
}

LineSource::LineSource(std::string_view text, const std::string& name)
    : name_(name), memory_(true), text_(text) {
    const Magic* magic = MagicOf(text.substr(0, kMagicBytes));
    if (magic != nullptr) {
        memory_ = false;
        buffer_.resize(kBufferSize);
        decompressor_ = std::make_unique<Decompressor>(text);
        StartDecompressor(magic->filter, magic->name);
    }
}

LineSource::LineSource(std::string_view text, int /*memory*/)
    : LineSource(text, std::string("text in memory")) {}

LineSource::~LineSource() {
    decompressor_.reset();
    if (ownsFd_ && fd_ >= 0) {
        ::close(fd_);
    }
}

// Reads the first bytes, which tell whether the input is compressed; plain text keeps them in
// the buffer as the start of its first line.
void LineSource::OpenDescriptor() {
    while (end_ < kMagicBytes && Fill()) {
    }
    if (!error_.empty()) {
        return;
    }
    const Magic* magic = MagicOf(std::string_view(buffer_.data(), end_));
    if (magic == nullptr) {
        return;
    }
    decompressor_ =
        std::make_unique<Decompressor>(fd_, std::string_view(buffer_.data(), end_), eof_);
    end_ = 0;
    eof_ = false;
    StartDecompressor(magic->filter, magic->name);
}

void LineSource::StartDecompressor(int filter, const char* name) {
    compression_ = name;
    switch (decompressor_->Open(filter, compression_)) {
        case Decompressor::Opened::kText:
            break;
        case Decompressor::Opened::kEmpty:
            eof_ = true;
            break;
        case Decompressor::Opened::kFault:
            eof_ = true;
            FailDecompressing();
            break;
    }
}

void LineSource::FailDecompressing() {
    if (!decompressor_->ReadError().empty()) {
        error_ = decompressor_->ReadError();
        return;
    }
    if (decompressor_->TooDeep()) {
        error_ = name_ + ": compressed more than " + std::to_string(kMostNested) +
                 " times over, more than is read";
        return;
    }
    damaged_ = true;
    error_ = name_ + ": truncated or corrupt " + compression_ + " data";
    if (!decompressor_->Reason().empty()) {
        error_ += " (" + decompressor_->Reason() + ")";
    }
}

// Moves the unread rest to the front of the buffer and reads more; false when nothing more
// came (end of file or an error).
bool LineSource::Fill() {
    if (eof_ || (fd_ < 0 && decompressor_ == nullptr)) {
        return false;
    }
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (end_ == buffer_.size()) {
        return false;
    }
    if (decompressor_ != nullptr) {
        return FillDecompressed();
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        if (errno != EINTR) {
            error_ = std::string("read error: ") + std::strerror(errno);
            eof_ = true;
            return false;
        }
    }
}

bool LineSource::FillDecompressed() {
    const std::size_t n = decompressor_->Take(buffer_.data() + end_, buffer_.size() - end_);
    if (n > 0) {
        end_ += n;
        return true;
    }
    eof_ = true;
    if (decompressor_->Failed()) {
        FailDecompressing();
    }
    return false;
}

bool LineSource::Next(std::string_view& line) {
    if (unread_) {
        unread_ = false;
        ++lineNumber_;
        line = last_;
        return true;
    }
    if (!error_.empty()) {
        return false;
    }
    consumed_ += lastLength_;
    lastLength_ = 0;
    for (;;) {
        const char* start = memory_ ? text_.data() + begin_ : buffer_.data() + begin_;
        const std::size_t available = memory_ ? text_.size() - begin_ : end_ - begin_;
        const void* newline = std::memchr(start, '\n', available);
        const bool whole = newline != nullptr || memory_ || eof_;
        if (!whole && available <= kMaxLine) {
            if (!Fill() && !error_.empty()) {
                return false;
            }
            continue;
        }
        std::size_t length =
            newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - start)
                               : available;
        if (length > kMaxLine) {
            error_ = "line longer than " + std::to_string(kMaxLine) + " characters";
            ++lineNumber_;
            return false;
        }
        if (newline == nullptr && available == 0) {
            return false;
        }
        lastLength_ = length + (newline != nullptr ? 1 : 0);
        begin_ += lastLength_;
        while (length > 0 && start[length - 1] == '\r') {
            --length;  // "\r\n", or "\r\r\n" where line ends were converted twice
        }
        last_ = std::string_view(start, length);
        ++lineNumber_;
        line = last_;
        return true;
    }
}

std::string_view LineSource::Reason() const {
    std::string_view reason(error_);
    if (reason.starts_with(name_) && reason.substr(name_.size()).starts_with(": ")) {
        reason.remove_prefix(name_.size() + 2);
    }
    return reason;
}

void LineSource::Unread() {
    unread_ = true;
    --lineNumber_;
}

}  // namespace gn::io
