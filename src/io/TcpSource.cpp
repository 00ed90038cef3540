#include "TcpSource.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "Socket.h"
#include "SourceNames.h"

namespace gn::io::detail {

namespace {

constexpr std::string_view kScheme = "tcp://";

// The port of `text`: digits only, from 1 to 65535.
std::optional<int> PortOf(std::string_view text) {
    const std::optional<int> port = DigitsValue(text, 5);
    return port && *port >= 1 && *port <= 65535 ? port : std::nullopt;
}

class TcpInput : public ByteSource {
public:
    TcpInput(int fd, const TcpAddress& address, const ByteSourceOptions& options)
        : fd_(fd),
          timeoutMs_(std::max(options.timeoutMs, 0)),
          stopRequested_(options.stopRequested) {
        name_ = address.Display();
    }
    ~TcpInput() override { ::close(fd_); }
    TcpInput(const TcpInput&) = delete;
    TcpInput& operator=(const TcpInput&) = delete;

    long Read(std::span<unsigned char> buffer) override {
        if (buffer.empty()) {
            return 0;
        }
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
        for (;;) {
            const Wait wait = WaitFor(fd_, POLLIN, deadline, stopRequested_);
            if (wait == Wait::kStopped) {
                return 0;
            }
            if (wait != Wait::kReady) {
                error_ = name_ + ": " +
                         (wait == Wait::kTimedOut
                              ? "no data within " + std::to_string(timeoutMs_) + " ms"
                              : WaitFailure(wait));
                return -1;
            }
            const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (n >= 0) {
                return static_cast<long>(n);
            }
            if (errno != EINTR && errno != EAGAIN) {
                error_ = name_ + ": " + std::strerror(errno);
                return -1;
            }
        }
    }

private:
    int fd_;
    int timeoutMs_;
    std::function<bool()> stopRequested_;
};

}  // namespace

std::string TcpAddress::Display() const {
    const bool v6 = host.find(':') != std::string::npos;
    return std::string(kScheme) + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<TcpAddress> ParseTcpUrl(const std::string& text, std::string* error) {
    const auto refuse = [&](const std::string& why) {
        FailWith(error, "bad tcp:// URL \"" + text + "\": " + why + " (tcp://host:port)");
        return std::nullopt;
    };
    if (!text.starts_with(kScheme)) {
        return refuse("not a tcp:// URL");
    }
    if (std::any_of(text.begin(), text.end(),
                    [](unsigned char c) { return c <= 0x20 || c == 0x7F; })) {
        return refuse("the URL holds a space or control character");
    }
    const std::string_view authority = std::string_view(text).substr(kScheme.size());
    if (authority.find_first_of("/?#@") != std::string_view::npos) {
        return refuse("a TCP source is a host and a port only");
    }
    TcpAddress address;
    std::string_view port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return refuse("unclosed '[' in the host");
        }
        address.host = std::string(authority.substr(1, close - 1));
        if (close + 1 >= authority.size() || authority[close + 1] != ':') {
            return refuse("the URL names no port");
        }
        port = authority.substr(close + 2);
    } else {
        const std::size_t colon = authority.find(':');
        if (colon == std::string_view::npos) {
            return refuse("the URL names no port");
        }
        if (authority.find(':', colon + 1) != std::string_view::npos) {
            return refuse("an IPv6 host goes in brackets");
        }
        address.host = std::string(authority.substr(0, colon));
        port = authority.substr(colon + 1);
    }
    if (address.host.empty()) {
        return refuse("the URL names no host");
    }
    const std::optional<int> number = PortOf(port);
    if (!number) {
        return refuse("the port is not a number from 1 to 65535");
    }
    address.port = *number;
    return address;
}

std::unique_ptr<ByteSource> OpenTcpSource(const TcpAddress& address,
                                          const ByteSourceOptions& options, std::string* error) {
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(std::max(options.timeoutMs, 0));
    std::string reason;
    bool stopped = false;
    const int fd = ConnectToHost(address.host, address.port, deadline, options.stopRequested,
                                 &reason, &stopped);
    if (fd < 0) {
        FailWith(error,
                 address.Display() + ": " + (stopped ? "stopped before it connected" : reason));
        return nullptr;
    }
    return std::make_unique<TcpInput>(fd, address, options);
}

}  // namespace gn::io::detail
