// Sessions through danted in front of vsftpd: SOCKS4, SOCKS5 with and without a login, listings
// and transfers over passive data connections through CONNECT and active ones through BIND. (danted refuses
// SOCKS4a, whose bytes are checked against a scripted proxy instead, and answers BIND with a
// usable address, so a scripted proxy answers it with 0.0.0.0.)
#include "DantedServer.h"
#include "FTPTestSession.h"
#include "ScriptedServer.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// fireWall makes the session use the proxy settings of the options, and passive decides whether
// the data connection goes out through CONNECT or comes in through BIND.
HostSetting serverHost(const std::string& address, int port, bool passive) {
    HostSetting host = ftpHost(address, port, VsftpdServer::userName());
    host.fireWall = true;
    host.pasv = passive;
    return host;
}

// The proxy is on loopback, and its type is stored as a plain integer. The login and the resolving
// of names are left for the caller to set.
Options proxyOptions(FirewallType type, int proxyPort) {
    Options options = testOptions();
    options.fwallType = static_cast<int>(type);
    options.fwallHost = "127.0.0.1";
    options.fwallPort = proxyPort;
    return options;
}

// Gives each test its own vsftpd. The server is made in SetUp and held by pointer, so that it is
// not started when the test is skipped.
class SOCKSSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VsftpdServer::available() || !DantedServer::available())
            GTEST_SKIP() << "vsftpd and danted need root";
        server = std::make_unique<VsftpdServer>();
    }
    std::unique_ptr<VsftpdServer> server;
};

// The listing of the keep-alive crossed a data connection and the server confirmed it.
bool listed(const SessionLog& log) {
    // The order counts: a 226 is accepted only after a list command has been seen, so the end of
    // an earlier transfer cannot pass for a confirmed listing.
    bool sent = false;
    for (const auto& [kind, text] : log.lines) {
        if (kind == LogKind::command && (text.rfind("NLST", 0) == 0 || text.rfind("LIST", 0) == 0))
            sent = true;
        if (sent && kind == LogKind::reply && text.rfind("226", 0) == 0) return true;
    }
    return false;
}

} // namespace

// Runs the same session over each proxy kind and data direction: login, keep-alive listing,
// upload, download. A fresh proxy per case keeps its port, login method and log apart from the
// others.
TEST_F(SOCKSSession, ConnectsAndListsThroughEveryKind) {
    struct Case {
        const char* name;
        FirewallType type;
        DantedServer::Method method;
        bool passive;
        bool resolveAtProxy;
    };
    const std::vector<Case> cases = {
        {"SOCKS4 passive", FirewallType::socks4, DantedServer::Method::none, true, false},
        {"SOCKS4 active by BIND", FirewallType::socks4, DantedServer::Method::none, false, false},
        {"SOCKS5 passive", FirewallType::socks5NoAuth, DantedServer::Method::none, true, false},
        {"SOCKS5 by name, active by BIND", FirewallType::socks5NoAuth, DantedServer::Method::none, false,
         true},
        {"SOCKS5 login passive", FirewallType::socks5User, DantedServer::Method::username, true, false},
        {"SOCKS5 login active by BIND", FirewallType::socks5User, DantedServer::Method::username, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DantedServer proxy(c.method);
        Options options = proxyOptions(c.type, proxy.port());
        options.fwallResolve = c.resolveAtProxy;
        options.fwallUser = VsftpdServer::userName();
        options.fwallPass = VsftpdServer::password();
        // A name is needed for the proxy to have something to resolve; the other cases pass the
        // server's address.
        const std::string address = c.resolveAtProxy ? "localhost" : server->host();
        SessionLog log;
        auto client = makeSession(serverHost(address, server->port(), c.passive), options, log);
        ASSERT_NO_THROW(client->connect(VsftpdServer::password())) << proxy.log();
        EXPECT_TRUE(log.contains(
            LogKind::info, "Connecting to SOCKS server 127.0.0.1:" + std::to_string(proxy.port()) + "."));
        // A name the proxy resolves is never looked up here.
        EXPECT_EQ(log.mentions("Connecting to host"), !c.resolveAtProxy);
        ASSERT_NO_THROW(client->keepAlive()) << proxy.log();
        EXPECT_TRUE(listed(log));
        // A file goes up and comes back through the proxy unchanged.
        const std::string bytes = std::string(300000, 'x') + std::string("\0\r\n\xff", 4);
        // 300000 filler bytes plus 4 make 300004, enough to need many reads and writes, and the
        // tail holds the zero, CR, LF and 0xff bytes that a text conversion would damage.
        TempDir local;
        writeFile(local / "up.bin", bytes);
        ASSERT_NO_THROW(client->upload(local / "up.bin", "up.bin", false, 0, false, "", nullptr));
        EXPECT_EQ(readFile(server->userRoot() / "up.bin"), bytes);
        ASSERT_NO_THROW(client->download("up.bin", local / "down.bin", false, 0, nullptr));
        EXPECT_EQ(readFile(local / "down.bin"), bytes);
        // PORT belongs to active transfers, so finding it in the log must agree with the direction
        // of the case.
        EXPECT_EQ(log.mentions("PORT "), !c.passive);
        EXPECT_FALSE(log.mentions(VsftpdServer::password()));
        client->disconnect();
    }
}

TEST_F(SOCKSSession, RefusedProxyLoginsFailTheConnect) {
    struct Case {
        const char* name;
        FirewallType type;
        std::string password;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"wrong password", FirewallType::socks5User, "wrong", "Certification failed by SOCKS server."},
        {"no method in common", FirewallType::socks5NoAuth, "", "SOCKS certification method not match."},
    };
    // One proxy serves both cases because it insists on a user name. The first case logs in with
    // the wrong password; the second offers no login at all, so it fails already while the method
    // is agreed.
    DantedServer proxy(DantedServer::Method::username);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options options = proxyOptions(c.type, proxy.port());
        options.fwallUser = VsftpdServer::userName();
        options.fwallPass = c.password;
        SessionLog log;
        auto client = makeSession(serverHost(server->host(), server->port(), true), options, log);
        // connect reports the same general error for both cases; the logged line tells the causes
        // apart.
        EXPECT_EQ(errorOf([&] { client->connect(VsftpdServer::password()); }),
                  "Cannnot connect to SOCKS server.");
        EXPECT_TRUE(log.contains(LogKind::error, c.logged));
    }
}

// A proxy may answer BIND with 0.0.0.0; the server is then sent to the proxy's own address.
TEST(SOCKSBind, AnUnspecifiedBindAddressSendsTheServerToTheProxy) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    VsftpdServer server;
    server.putUserFile("through.bin", "bytes through the proxy\r\n");
    ScriptedServer proxy("socks_bind_proxy.py", {});
    SessionLog log;
    // The false asks for active mode, which is what makes the client send BIND to the proxy.
    auto client = makeSession(serverHost(server.host(), server.port(), false),
                              proxyOptions(FirewallType::socks5NoAuth, proxy.port()), log);
    ASSERT_NO_THROW(client->connect(VsftpdServer::password()));
    TempDir local;
    ASSERT_NO_THROW(client->download("through.bin", local / "through.bin", false, 0, nullptr));
    EXPECT_EQ(readFile(local / "through.bin"), "bytes through the proxy\r\n");
    EXPECT_TRUE(log.mentions("PORT 127,0,0,1,"));
    const auto requests = proxy.commands();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "BIND accepted from 127.0.0.1"), requests.end());
    client->disconnect();
}
