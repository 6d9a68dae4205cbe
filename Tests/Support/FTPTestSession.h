#pragma once
// What the FTP tests share: a recorder of the session log, hosts for loopback servers and for the
// vsftpd fixture, sessions with a short time-out, and the message of an action that failed.
#include "FTP/FTPClient.h"
#include "LoopbackListener.h"
#include "ScriptedPeer.h"
#include "VsftpdServer.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qarvo::test {

struct SessionLog {
    std::vector<std::pair<LogKind, std::string>> lines;

    bool contains(LogKind kind, const std::string& text) const;
    bool mentions(const std::string& text) const;
    std::vector<std::string> commands() const;
};

// Plain FTP to a loopback peer as `user`, with no keep-alive commands in between.
HostSetting ftpHost(const std::string& address, int port, const std::string& user);
// The fixture's test login in the given security mode.
HostSetting vsftpdHost(const VsftpdServer& server, VsftpdServer::Security security, bool passive = true);
// Options whose time-out is short enough for a test to fail rather than hang.
Options testOptions(int timeoutSeconds = 20);

std::unique_ptr<FTPClient> makeSession(const HostSetting& host, const Options& options, SessionLog& log);
std::unique_ptr<FTPClient> makeSession(const HostSetting& host, SessionLog& log);
// A session logged in to the fixture.
std::unique_ptr<FTPClient> connectedSession(const VsftpdServer& server, VsftpdServer::Security security,
                                            bool passive, SessionLog& log);

// Where a session's connections go: the fixture's security mode, address family and data direction.
struct ConnectionMode {
    const char* name;
    VsftpdServer::Security security;
    bool ipv6;
    bool passive;
};
// Every security mode both ways over IPv4, and a mix over ::1.
std::vector<ConnectionMode> connectionModes();

// A scripted server's side of the login: greeting, USER, PASS, FEAT (answered with `features`)
// and the PWD that follows, as a plain server answers them; an empty `pwdReply` leaves the PWD
// (already read) for the caller to answer.
void scriptedLogin(ScriptedPeer::Connection& c, const std::string& features = "211 End\r\n",
                   const std::string& pwdReply = "257 \"/\" is current\r\n");
// Answers QUIT (and refuses anything else) until the client goes.
void serveUntilQuit(ScriptedPeer::Connection& c);
// After scriptedLogin (its PWD answered with `loginPWD`), `special` takes the lines it knows
// (returning true); the rest is answered as a plain server would: TYPE, CWD, PWD ("/"), "SIZE next"
// (42 bytes) and QUIT, and 500 otherwise.
void serveAfterLogin(ScriptedPeer::Connection& c, const std::function<bool(const std::string&)>& special,
                     const std::string& features = "211 End\r\n",
                     const std::string& loginPWD = "257 \"/\" is current\r\n");
// "{P}" becomes the port as the two numbers of a 227 reply, "{port}" the port itself.
std::string withPort(std::string text, int port);
// Sends all bytes on a descriptor, giving up quietly when the other side has gone.
void sendAll(int fd, const std::string& bytes);
// A scripted server's endless download: streams over the client's data connection until the client
// drops it or sends its next command, as a server does (a dropped connection alone need not stop a
// blocked send).
void streamUntilStopped(ScriptedPeer::Connection& c, LoopbackListener& data);
// Downloads `remote` and cancels it once a MiB has arrived; the error it gave.
std::string cancelledDownload(FTPClient& client, const std::string& remote,
                              const std::filesystem::path& local);

// The FTPError message the action failed with, or "(no error)".
std::string errorOf(const std::function<void()>& action);

} // namespace qarvo::test
