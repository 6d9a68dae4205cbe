#pragma once
// One data connection of a transfer, from before the transfer command to its close: passive (to the
// control connection's own peer), active (a listener on the control connection's address, mapped on
// the router when the options ask) or through the SOCKS proxy's BIND; then the server's side, TLS
// when the session protects its data, and the watch through which a cancel from another thread
// shuts it at once.
#include "Transport/PortMapper.h"

#include <memory>
#include <optional>
#include <string>

namespace qarvo {

class FTPSession;
class ListenSocket;
class Socket;

class FTPDataConnection {
public:
    explicit FTPDataConnection(FTPSession& session);
    // Closes what is still open and removes the router mapping.
    ~FTPDataConnection();
    FTPDataConnection(const FTPDataConnection&) = delete;
    FTPDataConnection& operator=(const FTPDataConnection&) = delete;

    // Before the transfer command: PASV or EPSV and the connect, a listener announced by PORT or
    // EPRT, or a SOCKS BIND announced by PORT or EPRT.
    void open();
    // After the transfer command's preliminary reply: the server's side is connected and, when the
    // session protects its data, encrypted.
    Socket& establish();
    // Closes the connection and ends the cancel watch; tells whether a cancel came.
    bool close();

private:
    void openPassive();
    void listenActive();
    void openSOCKSBind();
    std::string controlHost() const;
    void sendPort(const std::string& address, int port, bool ipv6);
    void acceptActive();
    void completeSOCKSBind();
    void watchForCancel();
    void mapListenerPort();
    void unmapListenerPort() noexcept;
    PortMapper::Log portMapperLog() const;

    FTPSession& session_;
    std::shared_ptr<Socket> socket_;
    std::unique_ptr<ListenSocket> listener_;
    std::optional<PortMapper::Mapping> mapping_;
    bool awaitingBind_ = false;
    bool watched_ = false;
};

} // namespace qarvo
