// A free TCP port on 127.0.0.1 for tests that start a server or a caster of their own.

#ifndef GNDECODER_TESTS_SUPPORT_LOOPBACKPORT_H_
#define GNDECODER_TESTS_SUPPORT_LOOPBACKPORT_H_

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gn::test {

// A port that nothing listens on now: one the system hands out and takes back; 0 when it
// hands out none.
inline int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    return bound ? ntohs(address.sin_port) : 0;
}

}  // namespace gn::test

#endif  // GNDECODER_TESTS_SUPPORT_LOOPBACKPORT_H_
