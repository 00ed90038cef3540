#include "Output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "CommandTable.h"
#include "GnDecoder/platform/FileMode.h"

namespace gn::record {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

// What makes a path one file: its device and inode, or for a file not yet made, its folder's
// device and inode and its name.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;

    bool operator==(const FileIdentity& other) const {
        return std::tie(device, inode, name) == std::tie(other.device, other.inode, other.name);
    }
};

// Nothing for "-", a file that is not regular, or a path that cannot be looked at.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    if (path.empty() || path == "-") {
        return std::nullopt;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) {
            return std::nullopt;
        }
        return FileIdentity{status.st_dev, status.st_ino, ""};
    }
    if (errno != ENOENT) {
        return std::nullopt;
    }
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || ::stat(folder.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino, name};
}

}  // namespace

bool KeepsOutput(int code, bool standsOnItsOwn) {
    return code == kExitOk || standsOnItsOwn;
}

void EndOutput(Output& out, bool keep, std::ostream& err) {
    if (keep || !out.ReplacesTarget()) {
        out.Commit();
        return;
    }
    SayNotWritten(out.Name(), err);
    out.Discard();
}

void SayNotWritten(const std::string& target, std::ostream& err) {
    err << "gnrecord: " << target << " not written (an earlier one is left as it was)\n";
}

std::optional<std::string> SameFileProblem(const std::vector<NamedPath>& inputs,
                                           const std::vector<NamedPath>& outputs) {
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::optional<FileIdentity> output = IdentityOf(outputs[i].path);
        if (!output) {
            continue;
        }
        auto problem = [&](const NamedPath& other) {
            return outputs[i].option + " " + outputs[i].path + " is the same file as " +
                   other.option + " " + other.path + "; refusing to overwrite it";
        };
        for (const NamedPath& input : inputs) {
            if (IdentityOf(input.path) == output) {
                return problem(input);
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (IdentityOf(outputs[j].path) == output) {
                return problem(outputs[j]);
            }
        }
    }
    return std::nullopt;
}

bool NamesOneFileTwice(const std::vector<NamedPath>& inputs, const std::vector<NamedPath>& outputs,
                       std::ostream& err) {
    const std::optional<std::string> problem = SameFileProblem(inputs, outputs);
    if (problem) {
        err << "gnrecord: " << *problem << "\n";
    }
    return problem.has_value();
}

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
    // mkostemp makes the file for its owner only: give it the mode of the file it replaces,
    // or what a new file would have (what the umask leaves of 0666).
    ::fchmod(fd_, exists ? status.st_mode & 07777 : gn::NewFileMode());
}

Output::~Output() {
    Discard();
}

void Output::Discard() {
    buffer_.clear();
    if (owned_ && fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    owned_ = false;
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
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
