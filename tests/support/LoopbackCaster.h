// A one-client NTRIP caster on a loopback port for the tests: it accepts one connection,
// keeps the client's request, sends a scripted answer in small pieces (so that the client
// sees it cut at every kind of place), optionally pausing between them, and closes. It waits
// at most about 10 s for its client and for the request; its destructor ends a slow answer
// at the next piece.

#ifndef GNDECODER_TESTS_SUPPORT_LOOPBACKCASTER_H_
#define GNDECODER_TESTS_SUPPORT_LOOPBACKCASTER_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

namespace gn::test {

// `body` in chunked transfer coding, `piece` bytes a chunk, the first chunk with an extension.
inline std::string Chunked(std::string_view body, std::size_t piece) {
    std::string coded;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::string_view chunk = body.substr(at, piece);
        char size[32];
        std::snprintf(size, sizeof size, "%zx%s\r\n", chunk.size(), at == 0 ? ";name=first" : "");
        coded += size;
        coded += chunk;
        coded += "\r\n";
    }
    return coded + "0\r\n\r\n";
}

class LoopbackCaster {
public:
    // `pause` between pieces of `piece` bytes; after the answer, the connection stays open
    // for `holdOpen` (a caster that goes silent).
    explicit LoopbackCaster(std::string answer, std::size_t piece = 5,
                            std::chrono::milliseconds pause = std::chrono::milliseconds(0),
                            std::chrono::milliseconds holdOpen = std::chrono::milliseconds(0))
        : answer_(std::move(answer)), piece_(piece), pause_(pause), holdOpen_(holdOpen) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackCaster() {
        done_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }
    LoopbackCaster(const LoopbackCaster&) = delete;
    LoopbackCaster& operator=(const LoopbackCaster&) = delete;

    // The port it listens on; 0 when it could not listen.
    int Port() const { return port_; }

    // The client's request, once the caster is done with it.
    const std::string& Request() {
        if (thread_.joinable()) {
            thread_.join();
        }
        return request_;
    }

    // Waits (at most about 10 s) until the whole request has come; whether it did.
    bool WaitForRequest() const {
        for (int step = 0; step < 1000 && !requested_; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return requested_;
    }

private:
    // Whether `fd` became readable within about 10 s, before the destructor began.
    bool Ready(int fd) const {
        pollfd entry{fd, POLLIN, 0};
        for (int step = 0; step < 100 && !done_; ++step) {
            if (::poll(&entry, 1, 100) == 1) {
                return true;
            }
        }
        return false;
    }

    void Serve() {
        if (!Ready(listener_)) {
            return;
        }
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        char buffer[4096];
        while (request_.find("\r\n\r\n") == std::string::npos && request_.size() < 65536 &&
               Ready(client)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            request_.append(buffer, static_cast<std::size_t>(n));
        }
        requested_ = request_.find("\r\n\r\n") != std::string::npos;
        for (std::size_t at = 0; at < answer_.size() && !done_; at += piece_) {
            const std::size_t n = std::min(piece_, answer_.size() - at);
            if (::send(client, answer_.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) {
                break;
            }
            Pause(pause_);
        }
        Pause(holdOpen_);
        ::close(client);
    }

    // Sleeps for `time` in short steps, ended early by the destructor.
    void Pause(std::chrono::milliseconds time) const {
        const auto end = std::chrono::steady_clock::now() + time;
        while (!done_ && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string answer_;
    std::size_t piece_;
    std::chrono::milliseconds pause_;
    std::chrono::milliseconds holdOpen_;
    std::atomic<bool> requested_ = false;
    std::atomic<bool> done_ = false;
    int listener_ = -1;
    int port_ = 0;
    std::string request_;
    std::thread thread_;
};

}  // namespace gn::test

#endif  // GNDECODER_TESTS_SUPPORT_LOOPBACKCASTER_H_
