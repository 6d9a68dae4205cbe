// Logins through FTP gateways: the exact command lines a scripted gateway receives for every
// gateway kind, refusals, and the gateway password kept out of the log.
#include "FTPTestSession.h"
#include "ScriptedServer.h"

#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

const std::string gatewayUser = "fwuser";
const std::string gatewayPassword = "fwpass";

// The defaults let a case name only what it changes: port 21, commands in capitals, and "@"
// between user and host.
struct GatewaySetup {
    FirewallType type;
    int hostPort = 21;
    bool lower = false;
    const char* delimiter = "@"; // not a std::string: GCC 12 warns wrongly about its default in tables
};

// The port is that of the FTP host behind the gateway and shows up only in the commands sent.
// Without fireWall the type set in the options would have no effect, as the last test shows.
HostSetting gatewayHost(int port) {
    HostSetting host = ftpHost(" ftp.example	", port, VsftpdServer::userName()); // trimmed before use
    host.fireWall = true;
    return host;
}

// The client connects to the scripted peer on the loopback address; the FTP host's name reaches
// the peer only as text inside a command.
Options gatewayOptions(const GatewaySetup& setup, int gatewayPort) {
    Options options = testOptions();
    options.fwallType = static_cast<int>(setup.type);
    options.fwallHost = "127.0.0.1";
    options.fwallPort = gatewayPort;
    options.fwallUser = gatewayUser;
    options.fwallPass = gatewayPassword;
    options.fwallLower = setup.lower;
    options.fwallDelimiter = setup.delimiter;
    return options;
}

class GatewayLogin : public ::testing::Test {
protected:
    // The server is created here rather than with the fixture, so that nothing is started when the
    // test is skipped.
    void SetUp() override {
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        server = std::make_unique<VsftpdServer>();
    }
    // Needs the server from SetUp, because the peer is told its port. The caller's arguments come
    // first, the upstream port last.
    ScriptedServer gateway(std::vector<std::string> extra = {}) {
        extra.insert(extra.end(), {"--upstream-port", std::to_string(server->port())});
        return ScriptedServer("ftp_gateway.py", extra);
    }
    std::unique_ptr<VsftpdServer> server;
};

// Cuts off the commands that follow the login. The count is limited to what arrived, so a login
// that sent too little shows up as a difference instead of reading past the end.
std::vector<std::string> firstLines(const std::vector<std::string>& lines, size_t count) {
    return {lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(count, lines.size()))};
}

} // namespace

TEST_F(GatewayLogin, EveryGatewayKindSendsItsOwnLines) {
    const std::string user = "USER " + VsftpdServer::userName();
    const std::string pass = "PASS " + VsftpdServer::password();
    struct Case {
        const char* name;
        GatewaySetup setup;
        std::vector<std::string> lines;
    };
    // Port 21 is left out, while 2121 follows the host after a space; the sidewinder line carries
    // no port even with 2121. Of the delimiter "%#" only "%" is used, and an empty one falls back
    // to "@". FirewallType::user sends no gateway login, so its list starts with the joined user.
    const std::vector<Case> cases = {
        {"SITE", {FirewallType::fuFpSite}, {"USER fwuser", "PASS fwpass", "SITE ftp.example", user, pass}},
        {"site with port",
         {FirewallType::fuFpSite, 2121, true},
         {"USER fwuser", "PASS fwpass", "site ftp.example 2121", user, pass}},
        {"user joined, first delimiter character",
         {FirewallType::fuFpUser, 21, false, "%#"},
         {"USER fwuser", "PASS fwpass", user + "%ftp.example", pass}},
        {"user joined without gateway login, empty delimiter",
         {FirewallType::user, 2121, false, ""},
         {user + "@ftp.example 2121", pass}},
        {"OPEN", {FirewallType::open}, {"OPEN ftp.example", user, pass}},
        {"open", {FirewallType::open, 21, true}, {"open ftp.example", user, pass}},
        {"gateway login then plain user", {FirewallType::fuFp}, {"USER fwuser", "PASS fwpass", user, pass}},
        {"sidewinder", {FirewallType::sidewinder, 2121}, {"USER fwuser:fwpass@ftp.example", user, pass}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each case, so its command file holds this login only and can be compared
        // from the first line.
        auto peer = gateway();
        SessionLog log;
        auto client = makeSession(gatewayHost(c.setup.hostPort), gatewayOptions(c.setup, peer.port()), log);
        ASSERT_NO_THROW(client->connect(VsftpdServer::password()));
        EXPECT_EQ(client->currentDirectory(), "/");
        EXPECT_EQ(firstLines(peer.commands(), c.lines.size()), c.lines);
        // The peer has received the passwords, as the lines above show, so their absence here
        // means that they were masked in the log and not merely left unsent.
        EXPECT_FALSE(log.mentions(gatewayPassword));
        EXPECT_FALSE(log.mentions(VsftpdServer::password()));
        // This kind puts the password inside the USER line, so that part alone is masked and the
        // user and host stay readable.
        if (c.setup.type == FirewallType::sidewinder) {
            EXPECT_TRUE(log.contains(LogKind::command, "USER fwuser:[xxxxxx]@ftp.example"));
        }
        client->disconnect();
    }
}

TEST_F(GatewayLogin, GatewayThatWantsNoPasswordGetsNone) {
    auto peer = gateway({"--no-password"});
    SessionLog log;
    auto client = makeSession(gatewayHost(21), gatewayOptions({FirewallType::fuFp}, peer.port()), log);
    client->connect(VsftpdServer::password());
    // The second USER must follow the first directly: a PASS in between would mean that the
    // password was sent unasked.
    EXPECT_EQ(firstLines(peer.commands(), 2),
              (std::vector<std::string>{"USER fwuser", "USER " + VsftpdServer::userName()}));
}

TEST_F(GatewayLogin, GatewayPasswordTakesTheOneTimePasswordStep) {
    auto peer = gateway({"--otp", "77 gw5678"});
    SessionLog log;
    auto client = makeSession(gatewayHost(21), gatewayOptions({FirewallType::fuFpSite}, peer.port()), log);
    ASSERT_NO_THROW(client->connect(VsftpdServer::password()));
    EXPECT_TRUE(log.contains(LogKind::info, "MD5 used."));
    // Index 2 comes after one USER and one PASS, so the challenge was answered in a single step.
    // at() throws if fewer commands arrived.
    EXPECT_EQ(peer.commands().at(2), "SITE ftp.example");
    EXPECT_TRUE(log.contains(LogKind::command, "PASS [xxxxxx]"));
}

TEST_F(GatewayLogin, RefusalsEndTheAttempt) {
    struct Case {
        const char* name;
        GatewaySetup setup;
        std::vector<std::string> peerArguments;
        // Hides the constant of the same name inside the struct only; the table below still names
        // the constant.
        std::string gatewayPassword;
        std::string message;
    };
    // Two stages of refusal: a wrong password fails at the gateway itself, while with the right
    // one and --refuse-connect the login succeeds and the command naming the host is turned down.
    // The message tells the two apart.
    const std::vector<Case> cases = {
        {"password refused", {FirewallType::fuFpUser}, {}, "wrong", "Cannnot login to Firewall."},
        {"sidewinder refused", {FirewallType::sidewinder}, {}, "wrong", "Cannnot login to Firewall."},
        {"SITE refused",
         {FirewallType::fuFpSite},
         {"--refuse-connect"},
         gatewayPassword,
         "Cannnot connect to host ftp.example."},
        {"OPEN refused",
         {FirewallType::open},
         {"--refuse-connect"},
         gatewayPassword,
         "Cannnot connect to host ftp.example."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto peer = gateway(c.peerArguments);
        Options options = gatewayOptions(c.setup, peer.port());
        options.fwallPass = c.gatewayPassword;
        SessionLog log;
        auto client = makeSession(gatewayHost(21), options, log);
        EXPECT_EQ(errorOf([&] { client->connect(VsftpdServer::password()); }), c.message);
        EXPECT_TRUE(log.contains(LogKind::error, c.message));
        EXPECT_FALSE(client->isConnected());
        // In the first two cases the password is "wrong", a word no expected message contains, so
        // finding it in the log could only mean a leak.
        EXPECT_FALSE(log.mentions(c.gatewayPassword));
    }
}

// Needs neither a server nor a peer, so it uses no fixture and also runs where vsftpd is not
// available.
TEST(GatewayHost, MissingGatewayHostFailsBeforeAnyConnection) {
    struct Case {
        FirewallType type;
        std::string message;
    };
    for (const Case& c : {Case{FirewallType::fuFpSite, "Firewall host not specified."},
                          Case{FirewallType::user, "Firewall host not specified."},
                          Case{FirewallType::fuFp, "Firewall host not specified."},
                          Case{FirewallType::sidewinder, "Host not specified."}}) {
        SCOPED_TRACE(c.message);
        Options options = gatewayOptions({c.type}, 21);
        options.fwallHost.clear();
        SessionLog log;
        auto client = makeSession(gatewayHost(21), options, log);
        EXPECT_EQ(errorOf([&] { client->connect("secret"); }), c.message);
        // The missing host must be noticed before the client announces a connection, so port 21 is
        // not tried.
        EXPECT_FALSE(log.mentions("Connecting"));
    }
}

TEST(GatewayHost, FirewallTypeInEffect) {
    HostSetting host = gatewayHost(21);
    Options options;
    // A number that matches no gateway kind must count as none. The host has its firewall switch
    // on, so only the number can be the cause.
    options.fwallType = 12;
    FTPClient outOfRange(host);
    outOfRange.setOptions(options);
    EXPECT_EQ(outOfRange.firewallType(), FirewallType::none);

    // The reverse case: a valid kind, but the host's own switch is off, and the switch decides.
    options.fwallType = static_cast<int>(FirewallType::open);
    host.fireWall = false;
    FTPClient off(host);
    off.setOptions(options);
    EXPECT_EQ(off.firewallType(), FirewallType::none);
}
