#pragma once
// The listening end of an active-mode data connection: bound to the control connection's own local
// address (never all interfaces) on a port the system picks, accepting the server's one connection.
#include "Transport/Socket.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class ListenSocket {
public:
    explicit ListenSocket(const Socket& like);
    ~ListenSocket();
    ListenSocket(const ListenSocket&) = delete;
    ListenSocket& operator=(const ListenSocket&) = delete;

    int fd() const { return fd_; }
    int port() const { return port_; }
    const std::string& address() const { return address_; }
    bool isIPv6() const { return isIPv6_; }

    // Waits for the server's connection (0 or less: without limit). With `allowedPeer`, a connection
    // from any other address is closed and the wait goes on, so no third party can feed the transfer.
    std::shared_ptr<Socket>
    accept(double timeout, const std::string& host,
           const std::optional<std::vector<std::uint8_t>>& allowedPeer = std::nullopt);

private:
    int fd_ = -1;
    int port_ = 0;
    std::string address_;
    bool isIPv6_ = false;
};

} // namespace qarvo
