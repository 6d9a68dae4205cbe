/*
 * Opens a listening socket on the control connection's local address and waits there for the data
 * connection. The constructor reads back the port the system chose, so address and port can be
 * announced before accept is called. accept polls against one fixed deadline, drops peers it does
 * not expect and hands on the first fitting one as a Socket; failures are thrown as FTPError.
 */
#include "Transport/ListenSocket.h"

#include "Session/FTPError.h"
#include "Settings/AppLanguage.h"
#include "Transport/SystemErrorText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qarvo {
namespace {

SocketAddress localAddress(int fd) {
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &size) != 0) return {};
    return SocketAddress(reinterpret_cast<sockaddr*>(&storage), size);
}

SocketAddress withPortZero(SocketAddress address) {
    auto bytes = address.bytes();
    // The port sits in bytes 2 and 3 of IPv4 and IPv6 socket addresses alike. Zero makes bind pick
    // a free one; the rest, such as an IPv6 scope, is kept.
    if (bytes.size() >= 4) bytes[2] = bytes[3] = 0;
    return SocketAddress(std::move(bytes));
}

std::string timedOutMessage() {
    return L("サーバーからのデータ接続がありません (時間切れ)",
             "No data connection from the server (timed out)");
}

} // namespace

ListenSocket::ListenSocket(const Socket& like) {
    const SocketAddress local = localAddress(like.fd());
    isIPv6_ = local.isIPv6();
    fd_ = ::socket(local.family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd_ < 0) throw FTPError(L("待ち受けを作れません", "Cannot listen for a data connection"));
    const SocketAddress any = withPortZero(local);
    if (::bind(fd_, any.sockaddrPointer(), any.length()) != 0 || ::listen(fd_, 1) != 0) {
        // errno is read before close can change it, and the descriptor is closed here because the
        // destructor does not run when the constructor throws.
        const std::string text = systemErrorText(errno);
        ::close(fd_);
        throw FTPError(
            L("待ち受けを作れません (" + text + ")", "Cannot listen for a data connection (" + text + ")"));
    }
    const SocketAddress bound = localAddress(fd_);
    address_ = bound.addressString() == "?" ? "" : bound.addressString();
    port_ = bound.port();
}

ListenSocket::~ListenSocket() {
    ::close(fd_);
}

std::shared_ptr<Socket> ListenSocket::accept(double timeout, const std::string& host,
                                             const std::optional<std::vector<std::uint8_t>>& allowedPeer) {
    using Clock = std::chrono::steady_clock;
    const bool unlimited = timeout <= 0;
    // Set once before the loop, so a rejected peer does not restart the time limit.
    const auto deadline = Clock::now() + std::chrono::duration<double>(unlimited ? 0 : timeout);
    for (;;) {
        int wait = -1;
        if (!unlimited) {
            const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
            if (left <= 0) throw FTPError(timedOutMessage());
            // The extra millisecond keeps a short rest from becoming a poll that does not wait:
            // 0.0004 s left gives 1.4, cut to 1. The cap keeps the cast within int.
            wait = static_cast<int>(std::min(left * 1000.0 + 1, static_cast<double>(INT_MAX)));
        }
        pollfd p{fd_, POLLIN, 0};
        int ready;
        do
            ready = ::poll(&p, 1, wait);
        while (ready < 0 && errno == EINTR);
        if (ready != 1) throw FTPError(timedOutMessage());
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (fd < 0) throw FTPError(L("データ接続を受けられません", "Cannot accept the data connection"));
        if (allowedPeer &&
            SocketAddress(reinterpret_cast<sockaddr*>(&peer), size).rawAddress() != *allowedPeer) {
            ::close(fd);
            continue;
        }
        return Socket::adopt(fd, host, timeout);
    }
}

} // namespace qarvo
