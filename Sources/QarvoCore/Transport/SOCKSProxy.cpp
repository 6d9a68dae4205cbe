/*
 * Encodes SOCKS requests for a socket that is already connected to the proxy and decodes the
 * address in each reply. buildSOCKSRequest drives a whole exchange: SOCKS4 sends its request at
 * once, while SOCKS5 must first finish socks5Greeting, since the proxy takes a request only after
 * a method is agreed. Replies are read with exact byte counts, so whatever follows a reply stays
 * in the socket for the tunnelled connection. No state is kept between calls, and refusals and
 * short replies end in an FTPError.
 */
#include "Transport/SOCKSProxy.h"

#include "Session/FTPError.h"
#include "Settings/AppLanguage.h"
#include "Transport/Socket.h"

#include <algorithm>
#include <cstdio>

namespace qarvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string methodMismatch() {
    return L("SOCKSサーバーの認証方式が異なります.", "SOCKS certification method not match.");
}
std::string authenticationFailed() {
    return L("SOCKSサーバーに認証されませんでした.", "Certification failed by SOCKS server.");
}
std::string socks4ReplyMissing() {
    return L("SOCKS4のコマンドに対するリプライが受信できませんでした", "Cannnot receive SOCKS4 reply.");
}
std::string socks5ReplyMissing() {
    return L("SOCKS5のコマンドに対するリプライが受信できませんでした", "Cannnot receive SOCKS5 reply.");
}

// Copies at most limit bytes. Callers that write a one-byte length first pass 255, so the length
// and the text stay in step.
void append(Bytes& out, const std::string& text, size_t limit = std::string::npos) {
    out.insert(out.end(), text.begin(),
               text.begin() + static_cast<std::ptrdiff_t>(std::min(text.size(), limit)));
}

// High byte first, as SOCKS wants it: port 8080 is 0x1F90 and goes out as 0x1F, 0x90. The casts
// drop the higher bits.
void appendPort(Bytes& out, int port) {
    out.push_back(std::uint8_t(port >> 8));
    out.push_back(std::uint8_t(port));
}

int targetPort(const SocketTarget& target) {
    if (const auto* a = target.addressIfAny()) return a->port();
    return std::get<SocketTarget::Name>(target.value).port;
}

// Socket failures are not passed on: the caller's message says what went wrong.
template <typename Work> auto orFail(const std::string& message, Work work) {
    try {
        return work();
    } catch (const std::exception&) {
        throw FTPError(message);
    }
}

// The reply is always 8 bytes: a zero, the status (90 is granted), the port in two bytes and an
// IPv4 address in four. Another status gives the same message as a missing reply.
SocketAddress socks4Reply(Socket& socket) {
    const Bytes reply = orFail(socks4ReplyMissing(), [&] { return socket.readFully(8); });
    if (reply.size() != 8 || reply[0] != 0 || reply[1] != 90) throw FTPError(socks4ReplyMissing());
    const std::uint16_t port = std::uint16_t(reply[2] << 8 | reply[3]);
    const Bytes address(reply.begin() + 4, reply.end());
    // An all-zero address means the proxy itself, so its peer address is used with the reported
    // port. If the proxy was not reached over IPv4, the zeros are returned as they are.
    if (address == Bytes{0, 0, 0, 0})
        if (auto proxy = socket.peerSocketAddress(); proxy && proxy->family() == AF_INET)
            if (auto own = SocketAddress::ipv4(proxy->rawAddress(), port)) return *own;
    return *SocketAddress::ipv4(address, port);
}

// The first four bytes end with the address type, which decides how many more to read; a non-zero
// second byte is a refusal and nothing further is read.
SocketAddress socks5Reply(Socket& socket, SOCKSProxy::Command command) {
    const Bytes head = orFail(socks5ReplyMissing(), [&] { return socket.readFully(4); });
    if (head.size() != 4 || head[0] != 5 || head[1] != 0) throw FTPError(socks5ReplyMissing());
    auto read = [&](size_t n) { return orFail(socks5ReplyMissing(), [&] { return socket.readFully(n); }); };
    // The port is the last two bytes whatever the address type, high byte first: 0x1F, 0x90 gives
    // 8080.
    auto portOf = [](const Bytes& b) { return std::uint16_t(b[b.size() - 2] << 8 | b[b.size() - 1]); };
    switch (head[3]) {
    case 1: {
        const Bytes rest = read(6);
        return *SocketAddress::ipv4(Bytes(rest.begin(), rest.begin() + 4), portOf(rest));
    }
    case 4: {
        const Bytes rest = read(18);
        return *SocketAddress::ipv6(Bytes(rest.begin(), rest.begin() + 16), portOf(rest));
    }
    case 3:
        // A proxy may name its bound side by domain name; for CONNECT the address is of no
        // further use beyond its family, so the proxy's own family stands in. BIND needs an address.
        if (command == SOCKSProxy::Command::connect) {
            // One length byte, then the name and two port bytes: a length of 11 means reading 13.
            // The name is dropped but must be consumed, or it would show up as tunnelled data.
            const Bytes length = read(1);
            const std::uint16_t port = portOf(read(size_t(length[0]) + 2));
            const auto proxy = socket.peerSocketAddress();
            if (proxy && proxy->isIPv6()) return *SocketAddress::ipv6(Bytes(16, 0), port);
            return *SocketAddress::ipv4({0, 0, 0, 0}, port);
        }
        [[fallthrough]];
    default:
        throw FTPError(socks5ReplyMissing());
    }
}

} // namespace

// Layout: version, command, port, address, user, zero, and for a named target the host and another
// zero. The order is fixed by the protocol, and the zeros are the only separators.
Bytes SOCKSProxy::socks4Request(Command command, const SocketTarget& target, const std::string& user) {
    Bytes out{4, static_cast<std::uint8_t>(command)};
    appendPort(out, targetPort(target));
    const auto* address = target.addressIfAny();
    if (address) {
        const Bytes raw = address->rawAddress();
        out.insert(out.end(), raw.begin(), raw.end());
    } else {
        out.insert(out.end(), {0, 0, 0, 1});
    }
    append(out, user);
    out.push_back(0);
    if (!address) {
        append(out, std::get<SocketTarget::Name>(target.value).host);
        out.push_back(0);
    }
    return out;
}

Bytes SOCKSProxy::socks5Request(Command command, const SocketTarget& target) {
    Bytes out{5, static_cast<std::uint8_t>(command), 0};
    if (const auto* address = target.addressIfAny()) {
        out.push_back(address->isIPv6() ? 4 : 1);
        const Bytes raw = address->rawAddress();
        out.insert(out.end(), raw.begin(), raw.end());
    } else {
        const std::string& host = std::get<SocketTarget::Name>(target.value).host;
        out.push_back(3);
        // The length has to fit one byte, so a host of 300 bytes is announced as 255 and cut to
        // 255 by the append below.
        out.push_back(static_cast<std::uint8_t>(std::min<size_t>(host.size(), 255)));
        append(out, host, 255);
    }
    appendPort(out, targetPort(target));
    return out;
}

// Offers the methods, then logs in if the proxy picks user and password. On return the socket is
// ready for the request; nothing may be sent in between.
void SOCKSProxy::socks5Greeting(Socket& socket, const Description& proxy) {
    // Version, number of methods, methods: 0 is no authentication, 2 is user and password. Without
    // credentials only 0 is offered.
    const Bytes greeting = proxy.type == FirewallType::socks5NoAuth ? Bytes{5, 1, 0} : Bytes{5, 2, 0, 2};
    const Bytes answer = orFail(methodMismatch(), [&] {
        socket.write(greeting);
        return socket.readFully(2);
    });
    if (answer.size() != 2) throw FTPError(methodMismatch());
    if (answer[1] == 0) return;
    // A proxy that chooses 2 when only 0 was offered is refused, as is any other method.
    if (answer[1] != 2 || proxy.type == FirewallType::socks5NoAuth) throw FTPError(methodMismatch());
    // The login has its own version number, 1, and is not tied to the 5 of the greeting.
    Bytes login{1, static_cast<std::uint8_t>(std::min<size_t>(proxy.user.size(), 255))};
    append(login, proxy.user, 255);
    login.push_back(static_cast<std::uint8_t>(std::min<size_t>(proxy.password.size(), 255)));
    append(login, proxy.password, 255);
    const Bytes verdict = orFail(authenticationFailed(), [&] {
        socket.write(login);
        return socket.readFully(2);
    });
    if (verdict.size() != 2 || verdict[1] != 0) throw FTPError(authenticationFailed());
}

void SOCKSProxy::sendSOCKSCommand(Socket& socket, const Bytes& request) {
    try {
        socket.write(request);
    } catch (const std::exception&) {
        // Four hex digits and the terminator. The command is the high byte and the version the low
        // one, so a SOCKS5 CONNECT shows as 0105.
        char code[5];
        std::snprintf(code, sizeof code, "%04X",
                      unsigned(request.size() > 1 ? request[1] : 0) << 8 | request[0]);
        throw FTPError(L(std::string("SOCKSのコマンドが送れませんでした (Cmd = ") + code + ")",
                         std::string("Cannnot send SOCKS command. (Cmd = ") + code + ")"));
    }
}

SocketAddress SOCKSProxy::readSOCKSReply(Socket& socket, FirewallType type, Command command) {
    return type == FirewallType::socks4 ? socks4Reply(socket) : socks5Reply(socket, command);
}

SocketAddress SOCKSProxy::buildSOCKSRequest(Socket& socket, Command command, const SocketTarget& target,
                                            const Description& proxy) {
    Bytes request;
    if (proxy.type == FirewallType::socks4) {
        request = socks4Request(command, target, proxy.user);
    } else {
        socks5Greeting(socket, proxy);
        request = socks5Request(command, target);
    }
    sendSOCKSCommand(socket, request);
    return readSOCKSReply(socket, proxy.type, command);
}

SocketAddress SOCKSProxy::reachableBindAddress(const SocketAddress& bound, const SocketAddress& proxy) {
    const auto raw = bound.rawAddress();
    const bool unspecified =
        !raw.empty() && std::all_of(raw.begin(), raw.end(), [](std::uint8_t byte) { return byte == 0; });
    // Only a proxy address of the same family can stand in, because the reported port belongs to a
    // listener of that family.
    if (!unspecified || proxy.family() != bound.family()) return bound;
    const auto replaced = bound.isIPv6() ? SocketAddress::ipv6(proxy.rawAddress(), bound.port())
                                         : SocketAddress::ipv4(proxy.rawAddress(), bound.port());
    return replaced.value_or(bound);
}

} // namespace qarvo
