#include "Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gn::record {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

}  // namespace

Output::Output() = default;

Output::Output(const std::string& target) : owned_(true), name_(target), target_(target) {
    if (target == "-") {
        owned_ = false;
        name_ = "standard output";
        target_.clear();
        return;
    }
    struct stat status {};
    const bool exists = ::stat(target.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) {
        Fail(EISDIR);
    }
    if (exists && !S_ISREG(status.st_mode)) {
        fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            Fail(errno);
        }
        target_.clear();
        return;
    }
    temporary_ = target + ".partial-XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temporary_.clear();
        Fail(errno);
    }
    ::fchmod(fd_, 0644);
}

Output::~Output() {
    if (owned_ && fd_ >= 0) {
        ::close(fd_);
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
    }
}

void Output::Fail(int error) {
    throw OutputError("cannot write " + name_ + ": " + std::strerror(error));
}

void Output::Write(std::string_view text) {
    buffer_ += text;
    if (buffer_.size() >= kBufferSize) {
        Flush();
    }
}

void Output::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            const int error = errno;
            buffer_.clear();
            Fail(error);
        }
        done += static_cast<std::size_t>(wrote);
    }
    buffer_.clear();
}

void Output::Commit() {
    Flush();
    if (temporary_.empty()) {
        return;
    }
    if (::fsync(fd_) != 0) {
        Fail(errno);
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        Fail(errno);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Fail(errno);
    }
    temporary_.clear();
}

}  // namespace gn::record
