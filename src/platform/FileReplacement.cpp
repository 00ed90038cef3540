#include "GnDecoder/platform/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GnDecoder/platform/FileMode.h"

namespace gn {
namespace {

// The file that writing `target` replaces: for a symbolic link the file it leads to, so that
// the link stays (and "/dev/stdout" leads to the file that standard output is), else `target`.
std::string ReplacedPath(const std::string& target) {
    struct stat link {};
    if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        return target;
    }
    char* resolved = ::realpath(target.c_str(), nullptr);
    if (resolved == nullptr) {
        return target;
    }
    std::string path = resolved;
    std::free(resolved);
    return path;
}

// The temporary files being written, in fixed slots that a signal handler can walk without a
// lock or an allocation. A name that finds no free slot is not noted (it is still removed by
// its writer, only not on a signal).
constexpr std::size_t kPendingSlots = 64;
constexpr std::size_t kPendingName = 4096;
struct PendingSlot {
    std::atomic<bool> taken{false};  // by a writer
    std::atomic<bool> named{false};  // `name` filled in
    char name[kPendingName];
};
PendingSlot pendingSlots[kPendingSlots];

void NotePending(const std::string& name) {
    if (name.size() >= kPendingName) {
        return;
    }
    for (PendingSlot& slot : pendingSlots) {
        bool free = false;
        if (slot.taken.compare_exchange_strong(free, true)) {
            std::memcpy(slot.name, name.c_str(), name.size() + 1);
            slot.named.store(true);
            return;
        }
    }
}

void ForgetPending(const std::string& name) {
    for (PendingSlot& slot : pendingSlots) {
        if (slot.named.load() && name == slot.name) {
            slot.named.store(false);
            slot.taken.store(false);
            return;
        }
    }
}

extern "C" void RemoveAndEnd(int signal) {
    RemovePendingReplacements();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Whether the program asked for RemoveAndEnd (RemoveReplacementsOnSignals), installed with its
// first temporary file.
std::atomic<bool> removeOnSignals{false};
std::atomic<bool> handlersInstalled{false};

// RemoveAndEnd for SIGINT, SIGTERM and SIGHUP where they still have their default action: a
// signal the program was started to ignore stays ignored, and a handler of the program's own
// (a live command's stop request) stays in place.
void InstallRemovalHandlers() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = RemoveAndEnd;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

void RemovePendingReplacements() {
    for (PendingSlot& slot : pendingSlots) {
        if (slot.named.load()) {
            ::unlink(slot.name);
        }
    }
}

void RemoveReplacementsOnSignals() {
    removeOnSignals.store(true);
}

int OpenReplacement(const std::string& target, std::string& temporary) {
    temporary.clear();
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        return ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    }
    std::string name = ReplacedPath(target) + ".partial-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // mkostemp makes the file for its owner only: give it the mode of the file it replaces, or
    // what a new file would have.
    ::fchmod(fd, exists ? existing.st_mode & 07777 : NewFileMode());
    if (removeOnSignals.load() && !handlersInstalled.exchange(true)) {
        InstallRemovalHandlers();
    }
    NotePending(name);
    temporary = std::move(name);
    return fd;
}

int WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : ENOSPC;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int SyncAndClose(int& fd, bool direct) {
    int error = 0;
    if (::fsync(fd) != 0 && !(direct && errno == EINVAL)) {
        error = errno;
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 && error == 0) {
        error = errno;
    }
    return error;
}

int RenameOver(std::string& temporary, const std::string& target) {
    if (temporary.empty()) {
        return 0;
    }
    int error = 0;
    if (std::rename(temporary.c_str(), ReplacedPath(target).c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
    }
    ForgetPending(temporary);
    temporary.clear();
    return error;
}

void DiscardReplacement(int& fd, std::string& temporary) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
        ForgetPending(temporary);
        temporary.clear();
    }
}

}  // namespace gn
