#include "SerialSource.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "Socket.h"
#include "SourceNames.h"

namespace gn::io::detail {

namespace {

constexpr std::string_view kScheme = "serial://";
constexpr std::string_view kBaudKey = "baud=";

// Every speed termios names on Linux, with its constant.
constexpr std::pair<int, speed_t> kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// The speed of a "baud=" value: a whole number termios has a constant for.
std::optional<int> BaudOf(std::string_view text) {
    const std::optional<int> baud = DigitsValue(text, 7);
    return baud && TermiosSpeedOf(*baud) ? baud : std::nullopt;
}

// Raw 8N1 at `speed`, without flow control, modem lines ignored; false with errno set.
bool SetRaw(int fd, speed_t speed) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        return false;
    }
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0) {
        return false;
    }
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

// Whether the device took the speed: tcsetattr succeeds when any one setting was applied.
bool HasSpeed(int fd, speed_t speed) {
    termios settings{};
    return ::tcgetattr(fd, &settings) == 0 && ::cfgetispeed(&settings) == speed &&
           ::cfgetospeed(&settings) == speed;
}

class SerialInput : public ByteSource {
public:
    SerialInput(int fd, const SerialAddress& address, const ByteSourceOptions& options)
        : fd_(fd), stopRequested_(options.stopRequested) {
        name_ = address.Display();
    }
    ~SerialInput() override { ::close(fd_); }
    SerialInput(const SerialInput&) = delete;
    SerialInput& operator=(const SerialInput&) = delete;

    // A device may stay silent as long as it likes: the wait has no limit but the stop request.
    long Read(std::span<unsigned char> buffer) override {
        if (buffer.empty()) {
            return 0;
        }
        for (;;) {
            const Wait wait = WaitFor(fd_, POLLIN, Clock::time_point::max(), stopRequested_);
            if (wait == Wait::kStopped) {
                return 0;
            }
            if (wait != Wait::kReady) {
                error_ = name_ + ": " + WaitFailure(wait);
                return -1;
            }
            const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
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
    std::function<bool()> stopRequested_;
};

}  // namespace

std::string SerialAddress::Display() const {
    return std::string(kScheme) + path + "?baud=" + std::to_string(baud);
}

std::optional<speed_t> TermiosSpeedOf(int baud) {
    for (const auto& [rate, speed] : kSpeeds) {
        if (rate == baud) {
            return speed;
        }
    }
    return std::nullopt;
}

std::optional<SerialAddress> ParseSerialUrl(const std::string& text, std::string* error) {
    const auto refuse = [&](const std::string& why) {
        FailWith(error, "bad serial:// URL \"" + text + "\": " + why +
                            " (serial:///dev/ttyUSB0?baud=115200)");
        return std::nullopt;
    };
    if (!text.starts_with(kScheme)) {
        return refuse("not a serial:// URL");
    }
    if (std::any_of(text.begin(), text.end(),
                    [](unsigned char c) { return c <= 0x20 || c == 0x7F; })) {
        return refuse("the URL holds a space or control character");
    }
    const std::string_view rest = std::string_view(text).substr(kScheme.size());
    const std::size_t question = rest.find('?');
    SerialAddress address;
    address.path = std::string(rest.substr(0, question));
    if (address.path.size() < 2 || address.path[0] != '/') {
        return refuse("the device is no absolute path");
    }
    if (question == std::string_view::npos) {
        return address;
    }
    const std::string_view query = rest.substr(question + 1);
    if (!query.starts_with(kBaudKey)) {
        return refuse("the only option is baud=N");
    }
    const std::string_view value = query.substr(kBaudKey.size());
    const std::optional<int> baud = BaudOf(value);
    if (value.empty()) {
        return refuse("baud= names no speed");
    }
    if (!baud) {
        return refuse("baud=" + std::string(value) +
                      " is no termios speed (from 50 to 4000000, such as 9600, 38400, 115200 "
                      "or 921600)");
    }
    address.baud = *baud;
    return address;
}

std::unique_ptr<ByteSource> OpenSerialSource(const SerialAddress& address,
                                             const ByteSourceOptions& options, std::string* error) {
    const std::string name = address.Display();
    // Non-blocking, so that a device waiting for its carrier does not hold the open.
    const int fd = ::open(address.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        FailWith(error, name + ": " + std::strerror(errno));
        return nullptr;
    }
    std::string problem;
    if (::isatty(fd) == 0) {
        problem = "not a terminal (serial:// reads a serial device)";
    } else if (!SetRaw(fd, *TermiosSpeedOf(address.baud))) {
        problem = std::string("cannot set the line: ") + std::strerror(errno);
    } else if (!HasSpeed(fd, *TermiosSpeedOf(address.baud))) {
        problem = "the device does not take " + std::to_string(address.baud) + " baud";
    }
    if (!problem.empty()) {
        ::close(fd);
        FailWith(error, name + ": " + problem);
        return nullptr;
    }
    return std::make_unique<SerialInput>(fd, address, options);
}

}  // namespace gn::io::detail
