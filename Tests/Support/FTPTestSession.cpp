/*
 * Supplies both ends of an FTP test session: clients set up for a vsftpd or scripted server, and
 * the replies of the scripted one. makeSession ties a client's log to a SessionLog that tests can
 * search, and connectedSession signs in as well. On the scripted side, scriptedLogin answers the
 * opening exchange, and serveUntilQuit or serveAfterLogin answers what follows. Further helpers
 * put ports into replies, push raw data and turn an FTPError into its text.
 */
#include "FTPTestSession.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace qarvo::test {

// Kind and whole text must both match, whereas mentions accepts part of a line of whatever kind.
bool SessionLog::contains(LogKind kind, const std::string& text) const {
    for (const auto& [k, t] : lines)
        if (k == kind && t == text) return true;
    return false;
}

bool SessionLog::mentions(const std::string& text) const {
    for (const auto& line : lines)
        if (line.second.find(text) != std::string::npos) return true;
    return false;
}

std::vector<std::string> SessionLog::commands() const {
    std::vector<std::string> out;
    for (const auto& [kind, text] : lines)
        if (kind == LogKind::command) out.push_back(text);
    return out;
}

HostSetting ftpHost(const std::string& address, int port, const std::string& user) {
    HostSetting host;
    host.hostAdrs = address;
    host.port = port;
    host.userName = user;
    host.sshProtocol = HostSetting::protocolFTP;
    host.useFTPIS = false;
    host.useFTPES = false;
    host.useNoEncryption = true;
    host.noopInterval = 0;
    return host;
}

HostSetting vsftpdHost(const VsftpdServer& server, VsftpdServer::Security security, bool passive) {
    HostSetting host = ftpHost(server.host(), server.port(), VsftpdServer::userName());
    // For each of these three security values one flag is true and two are false, so a session
    // cannot succeed by way of another kind of connection.
    host.useFTPIS = security == VsftpdServer::Security::implicitTLS;
    host.useFTPES = security == VsftpdServer::Security::explicitTLS;
    host.useNoEncryption = security == VsftpdServer::Security::plain;
    host.pasv = passive;
    return host;
}

Options testOptions(int timeoutSeconds) {
    Options options;
    options.timeOut = timeoutSeconds;
    return options;
}

std::unique_ptr<FTPClient> makeSession(const HostSetting& host, const Options& options, SessionLog& log) {
    auto client = std::make_unique<FTPClient>(host);
    // The callback holds a reference, so the log must outlive the client.
    client->log = [&log](LogKind kind, const std::string& text) { log.lines.emplace_back(kind, text); };
    client->setOptions(options);
    return client;
}

std::unique_ptr<FTPClient> makeSession(const HostSetting& host, SessionLog& log) {
    return makeSession(host, testOptions(), log);
}

std::unique_ptr<FTPClient> connectedSession(const VsftpdServer& server, VsftpdServer::Security security,
                                            bool passive, SessionLog& log) {
    auto client = makeSession(vsftpdHost(server, security, passive), testOptions(30), log);
    client->connect(VsftpdServer::password());
    return client;
}

std::vector<ConnectionMode> connectionModes() {
    using enum VsftpdServer::Security;
    // The two flags stand for IPv6 and passive mode. Over IPv6, explicit TLS is paired with
    // passive mode alone and implicit TLS with active mode alone.
    return {{"plainPassive", plain, false, true},
            {"plainActive", plain, false, false},
            {"explicitPassive", explicitTLS, false, true},
            {"explicitActive", explicitTLS, false, false},
            {"implicitPassive", implicitTLS, false, true},
            {"implicitActive", implicitTLS, false, false},
            {"plainIPv6Passive", plain, true, true},
            {"plainIPv6Active", plain, true, false},
            {"explicitIPv6Passive", explicitTLS, true, true},
            {"implicitIPv6Active", implicitTLS, true, false}};
}

// The client must send its commands in the order of these replies, since what readLine returns is
// not looked at. An empty pwdReply leaves the last command unanswered, so that the caller can
// reply itself or stay silent.
void scriptedLogin(ScriptedPeer::Connection& c, const std::string& features, const std::string& pwdReply) {
    c.send("220 Ready\r\n");
    c.readLine();
    c.send("331 Password please\r\n");
    c.readLine();
    c.send("230 Welcome\r\n");
    c.readLine();
    c.send(features);
    c.readLine();
    if (!pwdReply.empty()) c.send(pwdReply);
}

void serveUntilQuit(ScriptedPeer::Connection& c) {
    // An empty line ends the loop, but QUIT does not: reading goes on after the 221, unlike in
    // serveAfterLogin.
    for (std::string line = c.readLine(); !line.empty(); line = c.readLine())
        c.send(line == "QUIT" ? "221 Bye\r\n" : "500 ?\r\n");
}

void serveAfterLogin(ScriptedPeer::Connection& c, const std::function<bool(const std::string&)>& special,
                     const std::string& features, const std::string& loginPWD) {
    scriptedLogin(c, features, loginPWD);
    for (std::string line = c.readLine(); !line.empty(); line = c.readLine()) {
        // special sees each command first, and true means it has dealt with it. A second reply to
        // one command would be taken as the answer to the next.
        if (special(line)) continue;
        if (line.rfind("TYPE", 0) == 0) {
            c.send("200 Type set\r\n");
        } else if (line.rfind("CWD ", 0) == 0) {
            c.send("250 Directory changed\r\n");
        } else if (line == "PWD") {
            c.send("257 \"/\" is current\r\n");
        } else if (line == "SIZE next") {
            c.send("213 42\r\n");
        } else if (line == "QUIT") {
            c.send("221 Bye\r\n");
            return;
        } else {
            c.send("500 ?\r\n");
        }
    }
}

std::string withPort(std::string text, int port) {
    // {P} becomes the high and low byte of the port, as FTP writes it: 50000 gives 195,80, because
    // 195 * 256 + 80 = 50000.
    const std::pair<std::string, std::string> fills[] = {
        {"{P}", std::to_string(port / 256) + "," + std::to_string(port % 256)},
        {"{port}", std::to_string(port)}};
    for (const auto& [mark, value] : fills)
        for (size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), value);
    return text;
}

void sendAll(int fd, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        // MSG_NOSIGNAL turns a connection closed by the other side into an error return; SIGPIPE
        // would end the test program.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

void streamUntilStopped(ScriptedPeer::Connection& c, LoopbackListener& data) {
    const int fd = data.accept(20000);
    const std::string chunk(65536, 'z');
    // Data flows until something arrives on the control connection, which is left unread for the
    // caller. MSG_DONTWAIT keeps send from blocking, during which that connection would go
    // unwatched.
    pollfd watched[2] = {{fd, POLLOUT, 0}, {c.fd(), POLLIN, 0}};
    while (fd >= 0 && ::poll(watched, 2, 20000) > 0 && !(watched[1].revents & POLLIN) &&
           ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) {
    }
    if (fd >= 0) ::close(fd);
}

std::string cancelledDownload(FTPClient& client, const std::string& remote,
                              const std::filesystem::path& local) {
    // From the progress report, so the cancel always comes while data still flows.
    bool cancelled = false;
    return errorOf([&] {
        client.download(remote, local, false, 0, [&](std::int64_t n) {
            // The cancel comes after more than 1048576 bytes. exchange returns the old value while
            // setting true, so later reports do not cancel again.
            if (n > (1 << 20) && !std::exchange(cancelled, true)) client.cancel();
        });
    });
}

// Exceptions other than FTPError pass through to the caller. The fixed text for success makes a
// comparison with an expected message fail readably.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FTPError& e) {
        return e.message();
    }
    return "(no error)";
}

} // namespace qarvo::test
