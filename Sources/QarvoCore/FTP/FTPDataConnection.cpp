/*
 * Sets up the data connection of a transfer in one of three ways and hands it over ready for use.
 * Before the transfer command, open either connects at once or announces an address; establish
 * then finishes a pending accept or SOCKS bind and starts TLS. That order must be kept, because in
 * active mode socket_ is empty until establish accepts the server. The socket is also published in
 * the session's activeData_ under cancelLock_, through which a cancel from another thread reaches
 * it, and close withdraws it.
 */
#include "FTP/FTPDataConnection.h"

#include "FTP/FTPSession.h"
#include "Session/FTPError.h"
#include "Settings/AppLanguage.h"
#include "Transport/ListenSocket.h"

#include <algorithm>
#include <mutex>
#include <sys/socket.h>

namespace qarvo {

FTPDataConnection::FTPDataConnection(FTPSession& session) : session_(session) {
    // Stamped here and again in the destructor, so the time is recorded even when opening the
    // connection fails.
    session_.lastDataConnectionTime_ = std::chrono::system_clock::now();
}

FTPDataConnection::~FTPDataConnection() {
    close();
    // Follows close, so the listener is already gone when the router mapping that leads to it is
    // removed.
    unmapListenerPort();
    session_.lastDataConnectionTime_ = std::chrono::system_clock::now();
}

void FTPDataConnection::open() {
    // An open tunnel forces passive mode whatever the setting says. The SOCKS bind is chosen only
    // when neither asks for passive mode.
    if (session_.setting.pasv || session_.tunnel_.isOpen()) {
        openPassive();
    } else if (FirewallTypes::isSocks(session_.firewallType())) {
        openSOCKSBind();
    } else {
        listenActive();
    }
}

Socket& FTPDataConnection::establish() {
    // A passive connection has neither a pending bind nor a listener, so it passes both steps with
    // the socket that open made.
    if (awaitingBind_) {
        completeSOCKSBind();
        watchForCancel();
    }
    if (listener_) {
        acceptActive();
        watchForCancel();
    }
    socket_->setNoDelay();
    // TLS comes last because a SOCKS socket carries the proxy's plain second reply until the bind
    // is complete.
    if (session_.protectData_) socket_->startDataTLS(session_.peerID_, *session_.control_);
    return *socket_;
}

bool FTPDataConnection::close() {
    listener_.reset();
    bool cancelled;
    {
        // The socket is withdrawn and the flag read under one lock, so a cancel either counts here
        // or no longer finds the socket.
        std::lock_guard guard(session_.cancelLock_);
        session_.activeData_.reset();
        cancelled = session_.cancelled_;
    }
    if (socket_) {
        // A cancelled connection is reset, not closed: a server blocked on a full window would
        // otherwise notice only at its next window probe, seconds later, and answer ABOR late.
        if (cancelled) {
            // Linger switched on with a time of zero makes the close drop unsent data and send a
            // reset.
            const linger reset{1, 0};
            ::setsockopt(socket_->fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        socket_->close();
    }
    return cancelled;
}

// Behind a proxy the peer would be the proxy itself, so the target comes first, then the peer's
// address and last the host the control connection was given.
std::string FTPDataConnection::controlHost() const {
    const Socket& control = *session_.control_;
    if (control.target) return control.target->hostString();
    if (auto peer = control.peerAddress()) return *peer;
    return control.host();
}

void FTPDataConnection::openPassive() {
    const std::string host = controlHost();
    const std::string serverName = session_.control_->host();
    // PASV can name only an IPv4 address, so an IPv6 control connection goes straight to EPSV. On
    // IPv4, EPSV is the second try when PASV is refused or its reply cannot be parsed.
    if (!session_.control_->isIPv6Net) {
        FTPReply reply = session_.command("PASV");
        if (reply.code == 227) {
            if (auto address = FTPSession::parsePASVReply(reply.text)) {
                // A server must not aim our data connection at another host: only the control
                // connection's own peer is used, whatever the reply names.
                if (!session_.setting.noPasvAdrs && address->first != host)
                    session_.logDebug("PASV address " + address->first + " is not the server's; using " +
                                      host + ".");
                // Only the port is taken from the reply.
                socket_ = session_.openConnection(host, address->second, serverName);
                watchForCancel();
                return;
            }
        }
    }
    FTPReply reply = session_.command("EPSV");
    // A 229 reply carries a port and no address, so there is nothing to compare with the peer
    // here.
    if (reply.code == 229) {
        if (auto port = FTPSession::parseEPSVReply(reply.text)) {
            socket_ = session_.openConnection(host, *port, serverName);
            watchForCancel();
            return;
        }
    }
    // The text quoted is that of the EPSV reply, even when PASV was tried first.
    throw FTPError(L("PASV モードが使えません: " + reply.text, "PASV mode is not available: " + reply.text));
}

void FTPDataConnection::listenActive() {
    session_.logDebug("Use normal BIND.");
    listener_ = std::make_unique<ListenSocket>(*session_.control_);
    std::string address = listener_->address();
    int port = listener_->port();
    mapListenerPort();
    // With a mapping, the server is told the router's outside address and port; without one, the
    // listener's own are announced.
    if (mapping_) {
        address = mapping_->externalAddress;
        port = mapping_->externalPort;
    }
    // PORT separates the address bytes with commas. This runs after the mapping, so an external
    // address is converted too.
    if (!listener_->isIPv6()) std::replace(address.begin(), address.end(), '.', ',');
    sendPort(address, port, listener_->isIPv6());
}

void FTPDataConnection::openSOCKSBind() {
    session_.logDebug("Use SOCKS BIND.");
    const Socket& control = *session_.control_;
    const auto proxyAddress = control.peerSocketAddress();
    if (!proxyAddress || !control.target)
        throw FTPError(L("ソケットが作成できません.", "Cannnot create socket."));
    // BIND needs a connection of its own to the proxy, beside the one that carries the control
    // connection.
    socket_ = Socket::connect({*proxyAddress}, control.host(), session_.timeout());
    SocketAddress bound;
    try {
        bound = SOCKSProxy::reachableBindAddress(
            SOCKSProxy::buildSOCKSRequest(*socket_, SOCKSProxy::Command::bind, *control.target,
                                          session_.socksDescription()),
            *proxyAddress);
    } catch (const FTPError& error) {
        // The proxy's detailed reason goes to the log, while the caller gets the general refusal.
        session_.log(LogKind::error, error.message());
        throw FTPSession::socksRefused();
    }
    std::string address = bound.addressString();
    if (!bound.isIPv6()) {
        const auto bytes = bound.rawAddress();
        address = std::to_string(bytes[0]) + "," + std::to_string(bytes[1]) + "," + std::to_string(bytes[2]) +
                  "," + std::to_string(bytes[3]);
    }
    sendPort(address, bound.port(), bound.isIPv6());
    // Reached only when the server accepted the announced address. The proxy's second reply is
    // left for establish, as the server connects only after the transfer command.
    awaitingBind_ = true;
}

void FTPDataConnection::sendPort(const std::string& address, int port, bool ipv6) {
    const std::string word = ipv6 ? "EPRT" : "PORT";
    // PORT splits the port into two bytes: 5001 becomes 19,137, since 19 * 256 + 137 = 5001. EPRT
    // sends it as one number, and its 2 stands for IPv6.
    const std::string text =
        ipv6 ? "EPRT |2|" + address + "|" + std::to_string(port) + "|"
             : "PORT " + address + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
    if (!session_.command(text).isComplete())
        throw FTPError(
            L(word + " コマンドが受け付けられません.", "The " + word + " command was not accepted."));
}

void FTPDataConnection::acceptActive() {
    // Only the server we talk to may connect (the control connection is direct).
    const Socket& control = *session_.control_;
    std::optional<std::vector<std::uint8_t>> allowed;
    if (auto peer = control.peerSocketAddress()) allowed = peer->rawAddress();
    socket_ = listener_->accept(session_.timeout(), control.host(), allowed);
    // A transfer takes one connection, so listening ends with the first one accepted.
    listener_.reset();
    session_.logDebug("Skt=" + std::to_string(socket_->fd()) + " : accept from " +
                      socket_->peerAddress().value_or("?"));
}

// The proxy's second reply says the server has connected to it.
void FTPDataConnection::completeSOCKSBind() {
    // Cleared before the read, so a failed reply is not waited for a second time.
    awaitingBind_ = false;
    SOCKSProxy::readSOCKSReply(*socket_, session_.socksDescription().type);
}

void FTPDataConnection::watchForCancel() {
    bool cancelled;
    {
        std::lock_guard guard(session_.cancelLock_);
        // Publishing the socket and reading the flag under one lock leaves no gap: a cancel either
        // finds the socket or has already set the flag.
        session_.activeData_ = socket_;
        cancelled = session_.cancelled_;
    }
    // A cancel that came while the connection was being made acts at once.
    if (cancelled) socket_->abort();
}

void FTPDataConnection::mapListenerPort() {
    if (!session_.options_.upnpEnabled || listener_->isIPv6()) return;
    // When no mapping comes back, mapping_ stays empty and listenActive announces the local
    // address.
    mapping_ = PortMapper::shared().add(listener_->address(), listener_->port(), portMapperLog());
}

void FTPDataConnection::unmapListenerPort() noexcept {
    if (!mapping_) return;
    try {
        // The exchange empties mapping_ before the removal, so even a failed removal is not tried
        // again.
        PortMapper::shared().remove(*std::exchange(mapping_, std::nullopt), portMapperLog());
    } catch (...) {
        // A mapping that cannot be removed expires with its lease.
    }
}

PortMapper::Log FTPDataConnection::portMapperLog() const {
    // The log function captures the session and its alive token, not this object, so it may be
    // called after the data connection is gone.
    std::weak_ptr<int> alive = session_.alive_;
    FTPSession& session = session_;
    return [&session, alive](const std::string& text) {
        if (alive.lock()) session.log(LogKind::info, text);
    };
}

} // namespace qarvo
