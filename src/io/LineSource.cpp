#include "GnDecoder/io/LineSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gn::io {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

LineSource::LineSource(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = path + ": " + std::strerror(errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
        error_ = path + ": " + std::strerror(EISDIR);
        ::close(fd_);
        fd_ = -1;
        return;
    }
    buffer_.resize(kBufferSize);
}

LineSource::LineSource(std::string_view text, int /*memory*/) : memory_(true), text_(text) {}

LineSource::~LineSource() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Moves the unread rest to the front of the buffer and reads more; false when nothing more
// came (end of file or an error).
bool LineSource::Fill() {
    if (eof_ || fd_ < 0) {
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
        if (length > 0 && start[length - 1] == '\r') {
            --length;
        }
        last_ = std::string_view(start, length);
        ++lineNumber_;
        line = last_;
        return true;
    }
}

void LineSource::Unread() {
    unread_ = true;
    --lineNumber_;
}

}  // namespace gn::io
