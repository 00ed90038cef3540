#include "GnDecoder/rtcm/RtcmInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "GnDecoder/rtcm/NtripClient.h"

namespace gn::rtcm {

namespace {

class FileInput : public RtcmInput {
public:
    FileInput(int fd, bool owned, std::string name) : fd_(fd), owned_(owned) {
        name_ = std::move(name);
    }
    ~FileInput() override {
        if (owned_) {
            ::close(fd_);
        }
    }
    FileInput(const FileInput&) = delete;
    FileInput& operator=(const FileInput&) = delete;

    long Read(std::span<unsigned char> buffer) override {
        for (;;) {
            const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
            if (n >= 0) {
                return static_cast<long>(n);
            }
            if (errno != EINTR) {
                error_ = name_ + ": " + std::strerror(errno);
                return -1;
            }
        }
    }

private:
    int fd_;
    bool owned_;
};

class NtripInput : public RtcmInput {
public:
    NtripInput(const NtripUrl& url, int timeoutMs) : timeoutMs_(timeoutMs) {
        name_ = "ntrip://" + url.Display();
    }
    bool Connect(const NtripUrl& url, std::string* error) {
        return client_.Connect(url, error, timeoutMs_);
    }
    long Read(std::span<unsigned char> buffer) override {
        const long n = client_.Read(buffer, timeoutMs_);
        if (n < 0) {
            error_ = name_ + ": " + client_.Error();
        }
        return n;
    }

private:
    NtripClient client_;
    int timeoutMs_;
};

}  // namespace

RtcmInput::~RtcmInput() = default;

std::unique_ptr<RtcmInput> OpenRtcmInput(const std::string& input, std::string* error,
                                         int timeoutMs) {
    if (input == "-") {
        return std::make_unique<FileInput>(0, false, "standard input");
    }
    if (input.rfind("ntrip://", 0) == 0) {
        std::string reason;
        const std::optional<NtripUrl> url = ParseNtripUrl(input, &reason);
        if (!url) {
            if (error != nullptr) {
                *error = "bad NTRIP URL: " + reason;
            }
            return nullptr;
        }
        auto ntrip = std::make_unique<NtripInput>(*url, timeoutMs);
        if (!ntrip->Connect(*url, error)) {
            return nullptr;
        }
        return ntrip;
    }
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr) {
            *error = input + ": " + std::strerror(errno);
        }
        return nullptr;
    }
    return std::make_unique<FileInput>(fd, true, input);
}

}  // namespace gn::rtcm
