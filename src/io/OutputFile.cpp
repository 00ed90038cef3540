#include "GnDecoder/io/OutputFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "GnDecoder/platform/FileReplacement.h"

namespace gn::io {

OutputFile::OutputFile(std::size_t bufferBytes) : bufferBytes_(bufferBytes) {}

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Fail(const std::string& what, int errorNumber) {
    if (error_.empty()) {
        error_ = path_ + ": " + what;
        errorNumber_ = errorNumber;
    }
    return false;
}

bool OutputFile::FailErrno(int errorNumber) {
    return Fail(std::strerror(errorNumber), errorNumber);
}

bool OutputFile::Open(const std::string& path) {
    Discard();
    error_.clear();
    errorNumber_ = 0;
    path_ = path;
    buffer_.reserve(bufferBytes_);
    written_ = 0;
    fd_ = OpenReplacement(path, temporary_);
    owned_ = fd_ >= 0;
    if (fd_ < 0) {
        const int error = errno;
        return error == EISDIR ? Fail("is a folder", error) : FailErrno(error);
    }
    return true;
}

void OutputFile::OpenStandardOutput() {
    Discard();
    error_.clear();
    errorNumber_ = 0;
    path_ = "standard output";
    written_ = 0;
    fd_ = STDOUT_FILENO;
    owned_ = false;
}

bool OutputFile::Flush() {
    const int error = WriteAll(fd_, buffer_.data(), buffer_.size());
    written_ += buffer_.size();
    buffer_.clear();
    return error == 0 || FailErrno(error);
}

bool OutputFile::Append(std::string_view text) {
    if (fd_ < 0 || !error_.empty()) {
        return false;
    }
    buffer_.append(text);
    if (buffer_.size() >= bufferBytes_) {
        return Flush();
    }
    return true;
}

bool OutputFile::Patch(std::uint64_t offset, std::string_view text) {
    if (fd_ < 0 || !error_.empty()) {
        return false;
    }
    if (offset > Offset() || text.size() > Offset() - offset) {
        return Fail("patch beyond the end of the file");
    }
    if (offset >= written_) {
        buffer_.replace(static_cast<std::size_t>(offset - written_), text.size(), text);
        return true;
    }
    if (!CanPatch()) {
        return Fail("cannot patch what a device or pipe received");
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
            return FailErrno(n < 0 ? errno : ENOSPC);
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
    if (owned_) {
        const int error = SyncAndClose(fd_, !ReplacesTarget());
        if (error != 0) {
            FailErrno(error);
            Discard();
            return false;
        }
    }
    fd_ = -1;
    finished_ = true;
    return true;
}

bool OutputFile::Publish() {
    if (!finished_) {
        return Fail("not finished");
    }
    finished_ = false;
    const int error = RenameOver(temporary_, path_);
    return error == 0 || FailErrno(error);
}

bool OutputFile::Commit() {
    return Finish() && Publish();
}

void OutputFile::Discard() {
    if (!owned_) {
        fd_ = -1;  // standard output stays open
    }
    DiscardReplacement(fd_, temporary_);
    owned_ = false;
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

}  // namespace gn::io
