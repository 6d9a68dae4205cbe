/*
 * Opens a listening TCP socket on a loopback port that the system picks, and hands out accepted
 * connections with an optional time limit.
 */
#include "LoopbackListener.h"

#include "Transport/SocketAddress.h"

#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qarvo::test {

LoopbackListener::LoopbackListener(bool ipv6) {
    fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 asks the system for a free port; getsockname below finds out which one it gave.
    auto address = ipv6 ? *SocketAddress::ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0)
                        : *SocketAddress::ipv4({127, 0, 0, 1}, 0);
    if (fd_ < 0 || ::bind(fd_, address.sockaddrPointer(), address.length()) != 0 || ::listen(fd_, 8) != 0)
        throw std::runtime_error("cannot listen on loopback");
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = SocketAddress(reinterpret_cast<sockaddr*>(&bound), size).port();
}

LoopbackListener::~LoopbackListener() {
    ::close(fd_);
}

int LoopbackListener::accept(int milliseconds) {
    pollfd p{fd_, POLLIN, 0};
    // A negative wait blocks without limit. Both a time-out (0) and a failed poll (-1) differ from
    // 1 and give -1.
    if (::poll(&p, 1, milliseconds) != 1) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

} // namespace qarvo::test
