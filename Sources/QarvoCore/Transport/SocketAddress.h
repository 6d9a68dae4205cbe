#pragma once
// One resolved IPv4 or IPv6 socket address (or the Unix-domain path of a local proxy), kept in the
// system's own sockaddr layout, with the questions the engine asks of it.
#include <cstdint>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace qarvo {

class SocketAddress {
public:
    SocketAddress() = default;
    // Wraps the bytes of a sockaddr unchanged.
    explicit SocketAddress(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    SocketAddress(const sockaddr* address, socklen_t length);

    // None unless exactly 4 (or 16) address bytes are given.
    static std::optional<SocketAddress> ipv4(const std::vector<std::uint8_t>& address, std::uint16_t port);
    static std::optional<SocketAddress> ipv6(const std::vector<std::uint8_t>& address, std::uint16_t port);
    // None when the path does not fit a socket address.
    static std::optional<SocketAddress> local(const std::string& path);

    // getaddrinfo in the system's order, duplicates kept; empty on any failure.
    static std::vector<SocketAddress> resolve(const std::string& host, int port, int family = AF_UNSPEC,
                                              bool numericOnly = false);

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    const sockaddr* sockaddrPointer() const { return reinterpret_cast<const sockaddr*>(bytes_.data()); }
    socklen_t length() const { return static_cast<socklen_t>(bytes_.size()); }

    int family() const;
    bool isIPv6() const { return family() == AF_INET6; }
    std::uint16_t port() const;
    std::vector<std::uint8_t> rawAddress() const;
    // 127.0.0.0/8, ::1, or a 127.0.0.0/8 address mapped into IPv6: this machine itself.
    bool isLoopback() const;
    // Numeric host text; "?" when the system cannot give one.
    std::string addressString() const;
    // "[v6]:port", "v4:port", or a local socket's path.
    std::string addressPortString() const;

    friend bool operator==(const SocketAddress&, const SocketAddress&) = default;

private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace qarvo
