/*
 * Builds socket addresses from raw bytes, a local path or a name lookup, and reads the family,
 * port and address back out of the same bytes. All three routes end in one byte vector holding a
 * complete sockaddr, so the readers work from fixed offsets and check the stored size before using
 * them. isIPv6 rests on family, rawAddress picks its range by isIPv6, and isLoopback and the text
 * functions build on those. An object without bytes reports family 0 and port 0.
 */
#include "Transport/SocketAddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstddef>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/un.h>

namespace qarvo {

SocketAddress::SocketAddress(const sockaddr* address, socklen_t length) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(address);
    bytes_.assign(p, p + length);
}

std::optional<SocketAddress> SocketAddress::ipv4(const std::vector<std::uint8_t>& address,
                                                 std::uint16_t port) {
    if (address.size() != 4) return std::nullopt;
    // Zeroed first, because operator== compares the stored bytes and stray padding would make
    // equal addresses differ.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    // The address bytes are already in network order and are copied as they are; only the port
    // needs htons.
    std::memcpy(&a.sin_addr, address.data(), 4);
    return SocketAddress(reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

std::optional<SocketAddress> SocketAddress::ipv6(const std::vector<std::uint8_t>& address,
                                                 std::uint16_t port) {
    if (address.size() != 16) return std::nullopt;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    std::memcpy(&a.sin6_addr, address.data(), 16);
    return SocketAddress(reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

std::optional<SocketAddress> SocketAddress::local(const std::string& path) {
    sockaddr_un a{};
    // The >= keeps one byte for the terminating zero, so a path exactly as long as sun_path is
    // refused.
    if (path.empty() || path.size() >= sizeof a.sun_path) return std::nullopt;
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.data(), path.size());
    // The length covers the family field, the path and its zero, not the whole struct: with a
    // two-byte family, "/tmp/s" gives 2 + 6 + 1 = 9.
    return SocketAddress(reinterpret_cast<const sockaddr*>(&a),
                         static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1));
}

std::vector<SocketAddress> SocketAddress::resolve(const std::string& host, int port, int family,
                                                  bool numericOnly) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_family = family;
    // The port is passed as digits, so no service name is looked up; numericOnly also rules out a
    // name lookup for the host.
    hints.ai_flags = AI_NUMERICSERV | (numericOnly ? AI_NUMERICHOST : 0);
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) return {};
    std::vector<SocketAddress> out;
    for (addrinfo* entry = list; entry; entry = entry->ai_next)
        if (entry->ai_addr) out.emplace_back(entry->ai_addr, entry->ai_addrlen);
    ::freeaddrinfo(list);
    return out;
}

int SocketAddress::family() const {
    if (bytes_.size() < sizeof(sa_family_t)) return 0;
    return sockaddrPointer()->sa_family;
}

std::uint16_t SocketAddress::port() const {
    if (bytes_.size() < 4) return 0;
    // The port is stored high byte first: 0x08 0x01 gives 8 * 256 + 1 = 2049.
    return static_cast<std::uint16_t>(bytes_[2] << 8 | bytes_[3]);
}

std::vector<std::uint8_t> SocketAddress::rawAddress() const {
    // An IPv4 address follows the family and port directly; in IPv6 four bytes of flow information
    // come between.
    const size_t offset = isIPv6() ? 8 : 4, count = isIPv6() ? 16 : 4;
    if (bytes_.size() < offset + count) return {};
    return {bytes_.begin() + offset, bytes_.begin() + offset + count};
}

bool SocketAddress::isLoopback() const {
    const std::vector<std::uint8_t> address = rawAddress();
    if (family() == AF_INET) return address.size() == 4 && address[0] == 127;
    if (family() != AF_INET6 || address.size() != 16) return false;
    const auto zeros = [&](std::size_t count) {
        return std::all_of(address.begin(), address.begin() + static_cast<std::ptrdiff_t>(count),
                           [](std::uint8_t byte) { return byte == 0; });
    };
    if (zeros(15) && address[15] == 1) return true;
    return zeros(10) && address[10] == 0xFF && address[11] == 0xFF && address[12] == 127;
}

std::string SocketAddress::addressString() const {
    char text[1025];
    if (bytes_.empty() ||
        ::getnameinfo(sockaddrPointer(), length(), text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
        return "?";
    return text;
}

std::string SocketAddress::addressPortString() const {
    if (family() == AF_UNIX) {
        const auto* a = reinterpret_cast<const sockaddr_un*>(sockaddrPointer());
        // Bounded by the bytes held, so a path stored without its zero is not read past the end.
        return std::string(a->sun_path,
                           strnlen(a->sun_path, bytes_.size() - offsetof(sockaddr_un, sun_path)));
    }
    const std::string port = std::to_string(this->port());
    return isIPv6() ? "[" + addressString() + "]:" + port : addressString() + ":" + port;
}

} // namespace qarvo
