/*
 * Makes one connection through the proxy, step by step: it agrees on a method, asks for the port,
 * then reads what the server says. Each step runs only if the one before succeeded, and a failure
 * at any of them falls through to the close and an empty result.
 */
#include "SocksGreeting.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace qarvo::test {

std::string greetingThroughSocks(const std::filesystem::path& proxySocket, int port) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un proxy{};
    proxy.sun_family = AF_UNIX;
    // The structure starts zeroed and the last byte is never written, so the path stays
    // terminated.
    std::strncpy(proxy.sun_path, proxySocket.c_str(), sizeof proxy.sun_path - 1);
    // Limits each receive to 10 seconds, so a silent proxy or server cannot hang the test.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string greeting;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&proxy), sizeof proxy) == 0) {
        // Version 5, offering one method, 0: no authentication.
        const unsigned char hello[] = {5, 1, 0};
        const unsigned char request[] = {5,
                                         1,
                                         0,
                                         1,
                                         127,
                                         0,
                                         0,
                                         1,
                                         static_cast<unsigned char>(port >> 8),
                                         static_cast<unsigned char>(port & 0xFF)};
        unsigned char reply[64];
        // MSG_WAITALL gathers a reply that arrives in pieces; 10 bytes is its length with an IPv4
        // address. The second byte is 0 when the method or the connection is accepted.
        if (::write(fd, hello, sizeof hello) == 3 && ::recv(fd, reply, 2, MSG_WAITALL) == 2 &&
            reply[1] == 0 && ::write(fd, request, sizeof request) == sizeof request &&
            ::recv(fd, reply, 10, MSG_WAITALL) == 10 && reply[1] == 0) {
            char buffer[256];
            // A single read, so the result is what had arrived by then, at most 256 bytes.
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) greeting.assign(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return greeting;
}

} // namespace qarvo::test
