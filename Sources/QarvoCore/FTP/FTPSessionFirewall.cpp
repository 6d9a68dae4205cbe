// Reaching a server through an FTP gateway or a SOCKS proxy: where the control connection goes, the
// gateway logins and user-name forms, SOCKS CONNECT and BIND, and the router mapping of active mode.
#include "FTP/FTPSession.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"
#include "Transport/SocketAddress.h"

namespace qarvo {
namespace {

std::string cannotConnect() {
    return SessionMessages::cannotConnect.text();
}
std::string cannotLoginToFirewall() {
    return L("FireWallにログインできません.", "Cannnot login to Firewall.");
}

// A 3xx counts as success too, so a gateway that answers a step with 331 passes, while 421 or 530
// fails.
bool isPositive(const FTPReply& reply) {
    return reply.code >= 200 && reply.code <= 399;
}

} // namespace

// An open tunnel wins over the host's own firewall setting and is spoken to as SOCKS5 without a
// login. A stored value that fromRaw does not know counts as no firewall.
FirewallType FTPSession::firewallType() const {
    if (tunnel_.isOpen()) return FirewallType::socks5NoAuth;
    if (!setting.fireWall) return FirewallType::none;
    return FirewallTypes::fromRaw(options_.fwallType).value_or(FirewallType::none);
}

// Without a gateway type to connect to, the server's own host and port come back. A missing
// gateway name throws here, before openAndLogin opens a socket.
std::pair<std::string, int> FTPSession::controlEndpoint(const std::string& host) const {
    const FirewallType type = firewallType();
    if (!FirewallTypes::connectsToFirewallHost(type)) return {host, static_cast<int>(setting.port)};
    const std::string& gateway = options_.fwallHost;
    if (gateway.empty()) {
        if (type == FirewallType::sidewinder) throw FTPError(SessionMessages::hostNotSpecified.text());
        throw FTPError(L("FireWallのホスト名が設定されていません.", "Firewall host not specified."));
    }
    return {gateway, static_cast<int>(options_.fwallPort)};
}

// One character at most is used: a setting of "#%" gives "#", an empty one "@".
std::string FTPSession::gatewayDelimiter() const {
    return options_.fwallDelimiter.empty() ? "@" : options_.fwallDelimiter.substr(0, 1);
}

// The port follows after a space, and only when it is not 21: host "srv" with port 2121 gives "srv
// 2121".
std::string FTPSession::gatewayHostText(const std::string& host) const {
    return setting.port == 21 ? host : host + " " + std::to_string(setting.port);
}

// Runs between the greeting and the server's own USER. Types that fall to the default need no step
// here: the `user` type names the server in gatewayUserName, and SOCKS was dealt with when the
// connection was opened.
void FTPSession::firewallLogin(const std::string& host) {
    switch (firewallType()) {
    case FirewallType::fuFpSite:
        gatewayPasswordExchange();
        gatewayConnectStep(options_.fwallLower ? "site" : "SITE", host);
        break;
    case FirewallType::open:
        gatewayConnectStep(options_.fwallLower ? "open" : "OPEN", host);
        break;
    // For fuFpUser the server is named afterwards, in the USER line built by gatewayUserName; for
    // fuFp that line carries the user name unchanged.
    case FirewallType::fuFpUser:
    case FirewallType::fuFp:
        gatewayPasswordExchange();
        break;
    case FirewallType::sidewinder:
        sidewinderLogin(host);
        break;
    default:
        break;
    }
}

// User "bob", host "srv", port 2121 and the default delimiter give "bob@srv 2121".
std::string FTPSession::gatewayUserName(const std::string& user, const std::string& host) const {
    const FirewallType type = firewallType();
    if (type != FirewallType::fuFpUser && type != FirewallType::user) return user;
    return user + gatewayDelimiter() + gatewayHostText(host);
}

// PASS is sent only on a 3xx answer, so a gateway that accepts the user with 230 gets no password.
// The reply's text goes to transformPassword because it can carry a one-time-password challenge.
void FTPSession::gatewayPasswordExchange() {
    FTPReply reply = command("USER " + options_.fwallUser);
    if (reply.code >= 300 && reply.code <= 399) {
        const std::string password =
            transformPassword(options_.fwallPass, reply.text, static_cast<int>(options_.fwallSecurity));
        reply = command("PASS " + password, "PASS [xxxxxx]");
    }
    if (!isPositive(reply)) throw FTPError(cannotLoginToFirewall());
}

void FTPSession::gatewayConnectStep(const std::string& word, const std::string& host) {
    if (!isPositive(command(word + " " + gatewayHostText(host))))
        throw FTPError(L("ホスト " + host + " に接続できません.", "Cannnot connect to host " + host + "."));
}

void FTPSession::sidewinderLogin(const std::string& host) {
    // This gateway takes its password inside the user line, as stored: no one-time password here.
    const std::string& user = options_.fwallUser;
    // With user "fw" and password "pw" the line becomes "USER fw:pw@srv"; the second text given to
    // command is the same line with the password masked.
    const std::string tail = gatewayDelimiter() + host;
    const FTPReply reply =
        command("USER " + user + ":" + options_.fwallPass + tail, "USER " + user + ":[xxxxxx]" + tail);
    if (!isPositive(reply)) throw FTPError(cannotLoginToFirewall());
}

// The jump host's forward listens on its private Unix-domain socket, any other proxy on TCP.
std::vector<SocketAddress> FTPSession::proxyAddresses() const {
    // An empty list is not an error here; openSOCKSConnection turns it into "not found".
    if (!tunnel_.isOpen())
        return SocketAddress::resolve(options_.fwallHost, static_cast<int>(options_.fwallPort));
    if (auto local = SocketAddress::local(tunnel_.socksPath())) return {*local};
    return {};
}

SOCKSProxy::Description FTPSession::socksDescription() const {
    return {firewallType(), options_.fwallUser, options_.fwallPass};
}

// Failing to reach the proxy and being refused by it both come out as unreachable, so connectFTP
// may go on to its next encryption mode.
std::shared_ptr<Socket> FTPSession::openSOCKSConnection(const std::string& host, int port,
                                                        const std::string& serverName) {
    const SOCKSProxy::Description proxy = socksDescription();
    // SOCKS4 carries no IPv6 address, so its destinations are resolved as IPv4 only.
    const int family = proxy.type == FirewallType::socks4 ? AF_INET : AF_UNSPEC;
    // A tunnel passes names on whatever fwallResolve says. Otherwise the first resolved address is
    // used; front() has an element because resolveServer throws rather than return an empty list.
    std::optional<SocketTarget> destination;
    // A name the proxy resolves itself is sent as a name, never looked up here.
    if (SocketAddress::resolve(host, port, family, true).empty() &&
        (tunnel_.isOpen() || options_.fwallResolve))
        destination = SocketTarget::name(host, port);
    else
        destination = SocketTarget::address(resolveServer(host, port, family).front());

    const std::string proxyHost = tunnel_.isOpen() ? tunnel_.socksPath() : options_.fwallHost;
    const auto proxies = proxyAddresses();
    if (proxies.empty())
        throw FTPError(L("SOCKSサーバー " + proxyHost + " が見つかりません.",
                         "SOCKS server " + proxyHost + " not found."),
                       FTPError::Kind::unreachable);
    const std::string first = proxies.front().addressPortString();
    log(LogKind::info,
        L("SOCKSサーバー " + first + " に接続しています.", "Connecting to SOCKS server " + first + "."));
    std::shared_ptr<Socket> socket;
    try {
        // Only the proxy's first address is tried, the one just logged.
        socket = Socket::connect({proxies.front()}, serverName, timeout());
    } catch (const FTPError&) {
        throw FTPError(cannotConnect(), FTPError::Kind::unreachable);
    }
    try {
        const SocketAddress reported =
            SOCKSProxy::buildSOCKSRequest(*socket, SOCKSProxy::Command::connect, *destination, proxy);
        // The family comes from the address in the proxy's reply, since the socket itself leads
        // only to the proxy and may be a Unix-domain one.
        socket->isIPv6Net = reported.isIPv6();
    } catch (const FTPError& error) {
        // The proxy's own reason goes to the log; the caller gets the general message.
        socket->close();
        log(LogKind::error, error.message());
        throw socksRefused();
    }
    // Keeps the destination as the proxy was given it, name or address, because the socket's peer
    // is the proxy.
    socket->target = destination;
    log(LogKind::info, SessionMessages::connected.text());
    return socket;
}

FTPError FTPSession::socksRefused() {
    return FTPError(L("SOCKSサーバーに接続できません.", "Cannnot connect to SOCKS server."),
                    FTPError::Kind::unreachable);
}

} // namespace qarvo
