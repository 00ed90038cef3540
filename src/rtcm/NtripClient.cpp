/*
 * Fetches a correction stream from an NTRIP caster over TCP and hands out its payload bytes.
 * ParseNtripUrl splits the URL, Connect sends the request and strips the header from the answer,
 * and Read returns what follows. Received bytes collect in raw_: Fill appends to it from the
 * socket, and Take removes from its front, undoing HTTP chunking when chunked_ is set. The socket
 * is non-blocking, so waiting is done in poll with a time limit. Connect must have succeeded
 * before Read can fetch anything, and it may be called again for another stream.
 */
#include "GnDecoder/rtcm/NtripClient.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace gn::rtcm {

namespace {

// Connect gives up once more than this many bytes hold no end of header. The test comes before
// each Fill, which adds at most 8192 bytes, so raw_ can reach 24576.
constexpr std::size_t kMaxHeader = 16384;

// Encodes three bytes as four characters of six bits each, as HTTP Basic authorization needs:
// "foo" becomes "Zm9v". A remainder is padded with '=' to a full group, so "f" gives "Zg==" and
// "fo" gives "Zm8=". Empty text gives an empty string.
std::string Base64(const std::string& text) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        // Going through unsigned char keeps a byte above 127 from being sign-extended over its
        // neighbours.
        const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                           (static_cast<unsigned char>(text[i + 1]) << 8) |
                           static_cast<unsigned char>(text[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i + 1 == text.size()) {
        const unsigned v = static_cast<unsigned char>(text[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == text.size()) {
        const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                           (static_cast<unsigned char>(text[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// tolower is undefined for negative values other than EOF, hence the unsigned char parameter.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Returns false in all cases, so that callers can report and return in one statement. A null error
// pointer means that the caller wants no text.
bool Fail(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
    return false;
}

// Waits until `fd` is ready for `events`; false on a time-out or error (errno set).
bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    for (;;) {
        // A positive result can also mean an error or hang-up on the socket; the caller learns of
        // that from its next socket call. After an interrupting signal the wait starts again with
        // the full time.
        const int ready = poll(&entry, 1, timeoutMs);
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

std::string NtripUrl::Display() const {
    return host + ":" + std::to_string(port) + "/" + mount;
}

// Splits scheme, optional user and password, host, optional port and mount point. The first '/'
// after the scheme ends the host part, so the credentials cannot contain one, while the mount
// point keeps any later slashes. Nothing is percent-decoded. On failure the result is empty and
// the reason goes to error.
std::optional<NtripUrl> ParseNtripUrl(const std::string& text, std::string* error) {
    constexpr std::string_view kScheme = "ntrip://";
    if (text.rfind(kScheme, 0) != 0) {
        Fail(error, "not an ntrip:// URL");
        return std::nullopt;
    }
    std::string rest = text.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos || slash + 1 >= rest.size()) {
        Fail(error, "the URL names no mount point (ntrip://host:port/MOUNT)");
        return std::nullopt;
    }
    NtripUrl url;
    url.mount = rest.substr(slash + 1);
    std::string authority = rest.substr(0, slash);
    // The last '@' separates the host, and the first ':' before it separates the password, so a
    // password may contain both: "u:a@b:c@host" gives user u and password a@b:c.
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string credentials = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const std::size_t colon = credentials.find(':');
        url.user = credentials.substr(0, colon);
        if (colon != std::string::npos) {
            url.password = credentials.substr(colon + 1);
        }
    }
    std::string port;
    // An IPv6 address has colons of its own, so it must stand in brackets for the port to be
    // recognised: "[::1]:2101" gives host ::1 and port 2101.
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) {
            Fail(error, "unclosed '[' in the host");
            return std::nullopt;
        }
        url.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                Fail(error, "unexpected text after the host");
                return std::nullopt;
            }
            port = authority.substr(close + 2);
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        // Without a colon this is substr(0, npos), the whole text.
        url.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            port = authority.substr(colon + 1);
        }
    }
    if (url.host.empty()) {
        Fail(error, "the URL names no host");
        return std::nullopt;
    }
    if (!port.empty()) {
        // The length and digit tests must come before stoi, which would throw on text that is no
        // number or is too large. An empty port skips all this and leaves the port that NtripUrl
        // starts with.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit) ||
            std::stoi(port) < 1 || std::stoi(port) > 65535) {
            Fail(error, "the port is not a number from 1 to 65535");
            return std::nullopt;
        }
        url.port = std::stoi(port);
    }
    return url;
}

NtripClient::~NtripClient() {
    Close();
}

// Can be called repeatedly, since fd_ is -1 while no socket is held. Bytes already in raw_ stay
// there.
void NtripClient::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Drops any earlier connection, then resolves, connects, sends the request and reads the answer's
// header. On failure no socket stays open. timeoutMs limits each single wait, so the whole call
// can take several times as long.
bool NtripClient::Connect(const NtripUrl& url, std::string* error, int timeoutMs) {
    Close();
    raw_.clear();
    chunked_ = false;
    ended_ = false;
    state_ = ChunkState::kSize;
    const std::string where = url.Display();

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved =
        getaddrinfo(url.host.c_str(), std::to_string(url.port).c_str(), &hints, &found);
    if (resolved != 0) {
        return Fail(error, where + ": cannot resolve the host: " + gai_strerror(resolved));
    }
    std::string reason = "no address";
    // Tries the resolved addresses in turn until one connects. If none does, the reason reported
    // is that of the last attempt.
    for (addrinfo* address = found; address != nullptr && fd_ < 0; address = address->ai_next) {
        const int fd =
            socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0) {
            reason = std::strerror(errno);
            continue;
        }
        // Non-blocking mode lets connect return at once, so that WaitFor can limit the wait. It
        // stays on for the later send and recv calls.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        int result = connect(fd, address->ai_addr, address->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS && WaitFor(fd, POLLOUT, timeoutMs)) {
            int status = 0;
            socklen_t length = sizeof(status);
            // Writability only says that the attempt is over; SO_ERROR tells whether it succeeded.
            // Its value is put into errno so that the reason below is read the same way for each
            // kind of failure.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length);
            errno = status;
            result = status == 0 ? 0 : -1;
        }
        if (result == 0) {
            fd_ = fd;
        } else {
            // The text is taken before close, which may change errno.
            reason = std::strerror(errno);
            ::close(fd);
        }
    }
    freeaddrinfo(found);
    if (fd_ < 0) {
        return Fail(error, where + ": cannot connect: " + reason);
    }

    std::string request = "GET /" + url.mount + " HTTP/1.1\r\n";
    request += "Host: " + url.host + ":" + std::to_string(url.port) + "\r\n";
    request += "Ntrip-Version: Ntrip/2.0\r\n";
    request += "User-Agent: NTRIP GnDecoder/1.0\r\n";
    // Without a user name no credentials are sent, even if a password is present.
    if (!url.user.empty()) {
        request += "Authorization: Basic " + Base64(url.user + ":" + url.password) + "\r\n";
    }
    request += "Connection: close\r\n\r\n";
    const std::string sendFailure = where + ": cannot send the request: ";
    std::size_t sent = 0;
    while (sent < request.size()) {
        if (!WaitFor(fd_, POLLOUT, timeoutMs)) {
            const std::string text = std::strerror(errno);
            Close();
            return Fail(error, sendFailure + text);
        }
        // MSG_NOSIGNAL turns a connection closed by the caster into an error return; otherwise
        // SIGPIPE could end the process. A short send is normal, so the loop goes on from sent.
        const ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            const std::string text = std::strerror(errno);
            Close();
            return Fail(error, sendFailure + text);
        }
        sent += n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    // The answer's header, up to the empty line; an old caster's "ICY 200 OK" line may be
    // followed by the data at once.
    std::string header;
    for (;;) {
        // Built anew on each turn, because Fill may reallocate raw_ and leave an older view
        // dangling.
        const std::string_view seen(reinterpret_cast<const char*>(raw_.data()), raw_.size());
        constexpr std::string_view kIcy = "ICY 200 OK\r\n";
        std::size_t skip = 0;
        // Tested before the search for an empty line, which such an answer may never contain; the
        // loop would then take stream data for header.
        if (seen.rfind(kIcy, 0) == 0) {
            header = std::string(kIcy.substr(0, kIcy.size() - 2));
            skip = kIcy.size() + (seen.substr(kIcy.size(), 2) == "\r\n" ? 2 : 0);
        } else if (const std::size_t end = seen.find("\r\n\r\n"); end != std::string::npos) {
            header = std::string(seen.substr(0, end));
            skip = end + 4;
        }
        if (skip > 0) {
            // Only the header is removed. Payload that arrived with it stays in raw_ and is the
            // first thing Read delivers.
            raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(skip));
            break;
        }
        if (raw_.size() > kMaxHeader) {
            Close();
            return Fail(error, where + ": the caster's answer has no end of header");
        }
        if (!Fill(timeoutMs)) {
            if (ended_ && seen.find("\r\n") != std::string::npos) {
                header = std::string(seen);  // an answer cut short by the closed connection
                raw_.clear();
                break;
            }
            Close();
            return Fail(error, where + ": " + (error_.empty() ? "no answer" : error_));
        }
    }
    const std::string status = header.substr(0, header.find("\r\n"));
    // In "HTTP/1.1 200 OK" the code stands at index 9 to 11, hence the minimum length of 12.
    const bool ok = status.rfind("ICY 200", 0) == 0 ||
                    (status.rfind("HTTP/1.", 0) == 0 && status.size() >= 12 &&
                     status.compare(9, 3, "200") == 0);
    if (!ok) {
        Close();
        if (status.find(" 401") != std::string::npos) {
            return Fail(error, where + ": the caster refused the credentials (" + status +
                                   "): check user and password");
        }
        // A caster may answer a request for an unknown mount point with its source table instead
        // of an error code.
        if (status.rfind("SOURCETABLE", 0) == 0 || status.find(" 404") != std::string::npos) {
            return Fail(error, where + ": no such mount point (" + status + ")");
        }
        return Fail(error, where + ": the caster answered \"" + status + "\"");
    }
    const std::string lower = Lower(header);
    // The leading line break ties the match to the start of a header line, and the lower-case copy
    // is needed because header names ignore case.
    chunked_ = lower.find("\r\ntransfer-encoding: chunked") != std::string::npos;
    error_.clear();
    return true;
}

// Appends one recv, at most 8192 bytes, to raw_. False has two meanings: ended_ set with an empty
// error_ is an orderly close by the caster, otherwise error_ holds the reason.
bool NtripClient::Fill(int timeoutMs) {
    if (fd_ < 0) {
        error_ = "not connected";
        return false;
    }
    if (!WaitFor(fd_, POLLIN, timeoutMs)) {
        error_ = errno == ETIMEDOUT ? "no data from the caster in time" : std::strerror(errno);
        return false;
    }
    unsigned char buffer[8192];
    for (;;) {
        const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
        if (n > 0) {
            raw_.insert(raw_.end(), buffer, buffer + n);
            return true;
        }
        if (n == 0) {
            ended_ = true;
            error_.clear();
            return false;
        }
        // A socket reported as readable can still have nothing to give, so EAGAIN leads to another
        // wait and not to a failure.
        if (errno != EINTR && errno != EAGAIN) {
            error_ = std::strerror(errno);
            return false;
        }
        if (errno == EAGAIN && !WaitFor(fd_, POLLIN, timeoutMs)) {
            error_ = "no data from the caster in time";
            return false;
        }
    }
}

// Moves payload from raw_ to the buffer until one of them is exhausted. It can use up framing
// bytes and still return 0, so 0 does not mean the end. The chunk state lives in members because a
// size line or chunk may be split between two receives: "4", then "\r\nabcd\r\n" still yields
// abcd.
std::size_t NtripClient::Take(std::span<unsigned char> buffer) {
    std::size_t given = 0;
    std::size_t used = 0;
    while (used < raw_.size() && given < buffer.size()) {
        if (!chunked_) {
            const std::size_t n = std::min(raw_.size() - used, buffer.size() - given);
            std::copy_n(raw_.begin() + static_cast<std::ptrdiff_t>(used), n,
                        buffer.begin() + static_cast<std::ptrdiff_t>(given));
            used += n;
            given += n;
            continue;
        }
        const auto byte = static_cast<char>(raw_[used]);
        switch (state_) {
            case ChunkState::kSize:
                ++used;
                if (byte == '\n') {
                    // The size is hexadecimal, so "1F" means 31 bytes. strtoul stops at the first
                    // other character, which drops a chunk extension after ';'. Size 0 marks the
                    // last chunk.
                    const std::size_t size = std::strtoul(sizeLine_.c_str(), nullptr, 16);
                    sizeLine_.clear();
                    chunkLeft_ = size;
                    state_ = size == 0 ? ChunkState::kDone : ChunkState::kData;
                } else if (byte != '\r' && sizeLine_.size() < 64) {
                    sizeLine_ += byte;
                }
                break;
            case ChunkState::kData: {
                const std::size_t n =
                    std::min({raw_.size() - used, buffer.size() - given, chunkLeft_});
                std::copy_n(raw_.begin() + static_cast<std::ptrdiff_t>(used), n,
                            buffer.begin() + static_cast<std::ptrdiff_t>(given));
                used += n;
                given += n;
                chunkLeft_ -= n;
                if (chunkLeft_ == 0) {
                    state_ = ChunkState::kDataEnd;
                }
                break;
            }
            case ChunkState::kDataEnd:
                // Skips the line break that follows the chunk's data, so that it is not read as an
                // empty size line, which would count as size 0 and end the stream.
                ++used;
                if (byte == '\n') {
                    state_ = ChunkState::kSize;
                }
                break;
            case ChunkState::kDone:
                // Whatever follows the last chunk is dropped, not delivered as payload.
                used = raw_.size();
                ended_ = true;
                break;
        }
    }
    raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(used));
    return given;
}

// Returns as soon as some payload is there, without filling the buffer. A positive result is a
// byte count, 0 is the end of the stream, and -1 is an error or time-out with the reason in
// error_. An empty buffer also gives 0, so callers should pass one with room.
long NtripClient::Read(std::span<unsigned char> buffer, int timeoutMs) {
    if (buffer.empty()) {
        return 0;
    }
    for (;;) {
        const std::size_t given = Take(buffer);
        if (given > 0) {
            return static_cast<long>(given);
        }
        // kDone is tested as well because ended_ is still false when the last size line was the
        // final thing in raw_. Without it, Fill would wait for data that need not come.
        if (ended_ || (chunked_ && state_ == ChunkState::kDone)) {
            return 0;
        }
        if (!Fill(timeoutMs)) {
            // A chunked stream states its own end, so a close before that is a broken transfer.
            // Without chunking, the close is the normal end.
            if (ended_ && chunked_ && state_ != ChunkState::kDone) {
                error_ = "the caster closed the stream before its last chunk";
                return -1;
            }
            return ended_ ? 0 : -1;
        }
    }
}

}  // namespace gn::rtcm
