// Sessions against a real vsftpd in each of its configurations: login, the log, folder and file
// commands, a data connection, and what happens with certificates the system does not trust.
#include "FTP/FTPClient.h"
#include "TestCertificates.h"
#include "VsftpdServer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qarvo;
using qarvo::test::TestCertificates;
using qarvo::test::VsftpdServer;
using qarvo::test::writeFile;

namespace {

struct Logged {
    std::vector<std::pair<LogKind, std::string>> lines;
    bool contains(LogKind kind, const std::string& text) const {
        for (const auto& [k, t] : lines)
            if (k == kind && t == text) return true;
        return false;
    }
    bool mentions(const std::string& text) const {
        for (const auto& line : lines)
            if (line.second.find(text) != std::string::npos) return true;
        return false;
    }
};

struct Case {
    const char* name;
    VsftpdServer::Security security;
    bool ipv6;
    bool passive;
};

HostSetting hostFor(const VsftpdServer& server, VsftpdServer::Security security) {
    HostSetting host;
    host.hostAdrs = server.host();
    host.port = server.port();
    host.userName = VsftpdServer::userName();
    host.sshProtocol = HostSetting::protocolFTP;
    host.useFTPIS = security == VsftpdServer::Security::implicitTLS;
    host.useFTPES = security == VsftpdServer::Security::explicitTLS;
    host.useNoEncryption = security == VsftpdServer::Security::plain;
    host.noopInterval = 0;
    return host;
}

std::unique_ptr<FTPClient> makeClient(const HostSetting& host, Logged& logged) {
    auto client = std::make_unique<FTPClient>(host);
    client->log = [&logged](LogKind kind, const std::string& text) { logged.lines.emplace_back(kind, text); };
    Options options;
    options.timeOut = 20;
    client->setOptions(options);
    return client;
}

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FTPError& e) {
        return e.message();
    }
    return "(no error)";
}

class VsftpdSession : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        TestCertificates::trustTestAuthority();
    }
};

} // namespace

TEST_P(VsftpdSession, LogsInRunsFileCommandsAndQuits) {
    const Case c = GetParam();
    VsftpdServer server({.security = c.security, .ipv6 = c.ipv6});
    server.putUserFile("a.txt", "hello");
    struct stat st {};
    ::stat((server.userRoot() / "a.txt").c_str(), &st);

    Logged logged;
    HostSetting host = hostFor(server, c.security);
    host.pasv = c.passive;
    auto client = makeClient(host, logged);
    client->connect(VsftpdServer::password());
    const std::string address = c.ipv6 ? "[::1]:" : "127.0.0.1:";
    EXPECT_TRUE(logged.contains(LogKind::info, "Connecting to host " + server.host() + " (" + address +
                                                   std::to_string(server.port()) + ")."));
    EXPECT_TRUE(logged.contains(LogKind::info, "Connected."));
    EXPECT_TRUE(logged.contains(LogKind::command, "USER " + VsftpdServer::userName()));
    EXPECT_TRUE(logged.contains(LogKind::command, "PASS [xxxxxx]"));
    EXPECT_FALSE(logged.mentions(VsftpdServer::password()));
    EXPECT_TRUE(logged.contains(LogKind::reply, "230 Login successful."));
    EXPECT_EQ(client->isSecure(), c.security != VsftpdServer::Security::plain);
    EXPECT_EQ(client->currentDirectory(), "/");
    EXPECT_TRUE(client->features().count("MDTM"));

    client->makeDirectory("dir");
    client->changeDirectory("dir");
    EXPECT_EQ(client->currentDirectory(), "/dir");
    client->changeDirectory("..");
    EXPECT_EQ(client->currentDirectory(), "/");
    EXPECT_EQ(client->size("a.txt"), 5);
    auto modified = client->modificationTime("a.txt");
    ASSERT_TRUE(modified);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*modified), st.st_mtime);
    client->rename("a.txt", "b.txt");
    client->chmod("b.txt", 0640);
    struct stat renamed {};
    ASSERT_EQ(::stat((server.userRoot() / "b.txt").c_str(), &renamed), 0);
    EXPECT_EQ(renamed.st_mode & 0777, 0640u);
    client->keepAlive(); // a listing over a data connection, discarded
    client->deleteFile("b.txt");
    client->removeDirectory("dir");
    EXPECT_FALSE(std::filesystem::exists(server.userRoot() / "dir"));
    EXPECT_EQ(messageOf([&] { client->deleteFile("b.txt"); }),
              "Cannot delete file: 550 Delete operation failed.");
    client->disconnect();
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(logged.contains(LogKind::command, "QUIT"));
    EXPECT_TRUE(logged.contains(LogKind::info, "Disconnect."));
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, VsftpdSession,
    ::testing::Values(Case{"plain", VsftpdServer::Security::plain, false, true},
                      Case{"plainActive", VsftpdServer::Security::plain, false, false},
                      Case{"explicitTLS", VsftpdServer::Security::explicitTLS, false, true},
                      Case{"explicitTLSActive", VsftpdServer::Security::explicitTLS, false, false},
                      Case{"implicitTLS", VsftpdServer::Security::implicitTLS, false, true},
                      Case{"plainIPv6", VsftpdServer::Security::plain, true, true},
                      Case{"explicitTLSIPv6", VsftpdServer::Security::explicitTLS, true, true},
                      Case{"implicitTLSIPv6Active", VsftpdServer::Security::implicitTLS, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VsftpdSession, AnonymousLoginAndRefusedCommand) {
    VsftpdServer server;
    Logged logged;
    HostSetting host = hostFor(server, VsftpdServer::Security::plain);
    host.anonymous = true;
    auto client = makeClient(host, logged);
    client->connect("");
    EXPECT_TRUE(logged.contains(LogKind::command, "USER anonymous"));
    EXPECT_EQ(messageOf([&] { client->makeDirectory("x"); }),
              "Cannot create folder: 550 Create directory operation failed.");
    EXPECT_TRUE(logged.contains(LogKind::error, "550 Create directory operation failed."));
    client->makeDirectory("pub/x");
    client->disconnect();
}

TEST_F(VsftpdSession, PlainServerGetsEveryModeInTurnWithWarnings) {
    VsftpdServer server;
    Logged logged;
    HostSetting host = hostFor(server, VsftpdServer::Security::plain);
    host.useFTPIS = host.useFTPES = host.useNoEncryption = true;
    auto client = makeClient(host, logged);
    client->connect(VsftpdServer::password());
    EXPECT_TRUE(logged.contains(LogKind::info, "Using FTP over Implicit SSL/TLS (FTPIS)."));
    EXPECT_TRUE(logged.contains(LogKind::error, "This server does not support FTPIS (implicit TLS)."));
    EXPECT_TRUE(logged.contains(LogKind::command, "AUTH TLS"));
    EXPECT_TRUE(logged.contains(LogKind::command, "AUTH SSL"));
    EXPECT_TRUE(logged.contains(
        LogKind::info, "Communication is not encrypted.\nPassword and other data may be intercepted by a "
                       "third party."));
    EXPECT_EQ(client->cryptMode(), FTPClient::CryptMode::none);
    EXPECT_FALSE(client->isSecure());
    client->disconnect();
}

TEST_F(VsftpdSession, RefusedCertificateEndsTheConnectBeforeAnyLogin) {
    VsftpdServer server({.security = VsftpdServer::Security::explicitTLS,
                         .certificate = VsftpdServer::Certificate::wrongHost});
    Logged logged;
    HostSetting host = hostFor(server, VsftpdServer::Security::explicitTLS);
    host.hostAdrs = "localhost";
    host.useNoEncryption = true; // must not be used as a way round the refusal
    auto client = makeClient(host, logged);
    int asked = 0;
    client->trustHandler = [&](const std::string& name, const std::string&, const std::vector<Certificate>&) {
        EXPECT_EQ(name, "localhost");
        ++asked;
        return false;
    };
    EXPECT_EQ(messageOf([&] { client->connect(VsftpdServer::password()); }), "Connection cancelled.");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(logged.mentions("Certificate validation error: "));
    EXPECT_FALSE(logged.mentions("Communication is not encrypted."));
    EXPECT_EQ(server.protocolLog().find("USER"), std::string::npos) << server.protocolLog();
}

TEST_F(VsftpdSession, AcceptedCertificateIsAskedOnceAndNeverMakesTheSessionSecure) {
    VsftpdServer server({.security = VsftpdServer::Security::explicitTLS,
                         .ipv6 = true,
                         .certificate = VsftpdServer::Certificate::selfSigned});
    int asked = 0;
    for (int round = 0; round < 2; ++round) {
        Logged logged;
        auto client = makeClient(hostFor(server, VsftpdServer::Security::explicitTLS), logged);
        client->trustHandler = [&](const std::string&, const std::string&, const std::vector<Certificate>&) {
            ++asked;
            return true;
        };
        client->connect(VsftpdServer::password());
        EXPECT_TRUE(client->isTLS());
        EXPECT_FALSE(client->isSecure());
        client->keepAlive(); // the data connection resumes the session and is not asked about again
        client->disconnect();
    }
    EXPECT_EQ(asked, 1);
}

TEST_F(VsftpdSession, ConnectFailuresGiveTheSessionMessages) {
    VsftpdServer server;
    Logged logged;
    HostSetting host = hostFor(server, VsftpdServer::Security::plain);
    host.port = qarvo::test::freeTcpPort();
    EXPECT_EQ(messageOf([&] { makeClient(host, logged)->connect(VsftpdServer::password()); }),
              "Cannnot connect.");
    host = hostFor(server, VsftpdServer::Security::plain);
    EXPECT_EQ(messageOf([&] { makeClient(host, logged)->connect("wrong"); }), "Cannnot login.");
}
