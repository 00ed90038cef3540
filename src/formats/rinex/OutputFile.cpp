#include "OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "GnDecoder/platform/FileMode.h"

namespace gn::rinex::detail {
namespace {

constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Fail(const std::string& what) {
    error_ = path_ + ": " + what;
    return false;
}

bool OutputFile::Open(const std::string& path) {
    Discard();
    error_.clear();
    path_ = path;
    buffer_.clear();
    buffer_.reserve(kBufferSize);
    written_ = 0;
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        return Fail("is a folder");
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        // A device or a pipe cannot be replaced by a rename: write into it.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        return fd_ >= 0 || Fail(std::strerror(errno));
    }
    std::vector<char> name(path.begin(), path.end());
    const char suffix[] = ".partial-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) {
        return Fail(std::strerror(errno));
    }
    temporary_ = name.data();
    // mkostemp makes the file for its owner only: give it the mode of the file it replaces,
    // or what a new file would have.
    ::fchmod(fd_, exists ? existing.st_mode & 07777 : gn::NewFileMode());
    return true;
}

bool OutputFile::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(std::strerror(n < 0 ? errno : ENOSPC));
        }
        done += static_cast<std::size_t>(n);
    }
    written_ += buffer_.size();
    buffer_.clear();
    return true;
}

bool OutputFile::Append(std::string_view text) {
    if (fd_ < 0 || !error_.empty()) {
        return false;
    }
    buffer_.append(text);
    if (buffer_.size() >= kBufferSize) {
        return Flush();
    }
    return true;
}

bool OutputFile::Patch(std::uint64_t offset, std::string_view text) {
    if (fd_ < 0 || !error_.empty()) {
        return false;
    }
    if (offset >= written_) {
        const std::size_t at = static_cast<std::size_t>(offset - written_);
        if (at + text.size() > buffer_.size()) {
            return Fail("patch beyond the end of the file");
        }
        buffer_.replace(at, text.size(), text);
        return true;
    }
    if (!Flush()) {
        return false;
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(std::strerror(n < 0 ? errno : ENOSPC));
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::Finish() {
    if (finished_) {
        return true;
    }
    if (fd_ < 0) {
        return Fail("not open");
    }
    if (!error_.empty() || !Flush()) {
        Discard();
        return false;
    }
    // A pipe or a terminal cannot be synced (EINVAL); what reached it is all there is.
    if (::fsync(fd_) != 0 && (CanPatch() || errno != EINVAL)) {
        Fail(std::strerror(errno));
        Discard();
        return false;
    }
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        Fail(std::strerror(errno));
        Discard();
        return false;
    }
    finished_ = true;
    return true;
}

bool OutputFile::Publish() {
    if (!finished_) {
        return Fail("not finished");
    }
    finished_ = false;
    if (temporary_.empty()) {
        return true;  // written straight into a device or pipe
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        Fail(std::strerror(errno));
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    return true;
}

bool OutputFile::Commit() {
    return Finish() && Publish();
}

void OutputFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
    buffer_.clear();
    finished_ = false;
}

bool FinishUnlessFailed(OutputFile& out, std::string& error) {
    if (!error.empty()) {
        out.Discard();
        return false;
    }
    if (!out.Finish()) {
        error = out.Error();
        return false;
    }
    return true;
}

bool WriterFile::Fail(const std::string& what) {
    if (error.empty()) {
        error = what;
    }
    return false;
}

bool WriterFile::StopWriting(const std::string& notOpen) {
    if (!open) {
        return Fail(notOpen);
    }
    open = false;
    return true;
}

bool WriterFile::EndFinish() {
    finished = FinishUnlessFailed(out, error);
    return finished;
}

bool WriterFile::Publish() {
    finished = false;
    return out.Publish() || Fail(out.Error());
}

void WriterFile::Discard() {
    out.Discard();
    open = false;
    finished = false;
}

bool CommitUnlessFailed(OutputFile& out, std::string& error) {
    if (!error.empty()) {
        out.Discard();
        return false;
    }
    if (!out.Commit()) {
        error = out.Error();
        return false;
    }
    return true;
}

}  // namespace gn::rinex::detail
