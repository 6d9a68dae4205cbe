// Sessions against a real vsftpd in each of its configurations: login, the log, folder and file
// commands, a data connection, and what happens with certificates the system does not trust.
#include "FTPTestSession.h"
#include "TempHome.h"
#include "TestCertificates.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// The parameter is used by the TEST_P below. The TEST_F tests share the set-up but must not call
// GetParam(), which has no value there.
class VsftpdSession : public ::testing::TestWithParam<ConnectionMode> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies need no check of
        // their own.
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        TestCertificates::trustTestAuthority();
    }
    // As a member of the fixture it is made anew for each test and exists before SetUp runs, so no
    // test starts with hosts remembered from an earlier one.
    TempHome home; // the hosts where TLS worked are remembered in the application-data folder
};

} // namespace

TEST_P(VsftpdSession, LogsInRunsFileCommandsAndQuits) {
    const ConnectionMode c = GetParam();
    VsftpdServer server({.security = c.security, .ipv6 = c.ipv6});
    // The five bytes are what size() must report later. The file's time is read from disk now,
    // under its first name, to compare with the server's answer.
    server.putUserFile("a.txt", "hello");
    struct stat st {};
    ::stat((server.userRoot() / "a.txt").c_str(), &st);

    SessionLog logged;
    HostSetting host = vsftpdHost(server, c.security);
    // The data connection's direction is set apart from the encryption, so that the configurations
    // can combine the two.
    host.pasv = c.passive;
    auto client = makeSession(host, logged);
    client->connect(VsftpdServer::password());
    // An IPv6 address is put in brackets to keep its colons apart from the one before the port.
    const std::string address = c.ipv6 ? "[::1]:" : "127.0.0.1:";
    EXPECT_TRUE(logged.contains(LogKind::info, "Connecting to host " + server.host() + " (" + address +
                                                   std::to_string(server.port()) + ")."));
    EXPECT_TRUE(logged.contains(LogKind::info, "Connected."));
    EXPECT_TRUE(logged.contains(LogKind::command, "USER " + VsftpdServer::userName()));
    EXPECT_TRUE(logged.contains(LogKind::command, "PASS [xxxxxx]"));
    // The masked PASS line alone would not prove this: the password must not turn up in any other
    // logged line either.
    EXPECT_FALSE(logged.mentions(VsftpdServer::password()));
    EXPECT_TRUE(logged.contains(LogKind::reply, "230 Login successful."));
    // Both TLS configurations must count as secure here, since SetUp made the system trust the
    // test authority.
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
    // The comparison is in whole seconds, and against the file itself, so a time shifted by a zone
    // would fail.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*modified), st.st_mtime);
    client->rename("a.txt", "b.txt");
    client->chmod("b.txt", 0640);
    // The mode is read from disk under the new name, which proves the rename and the chmod
    // together. The mask drops the file-type bits that st_mode also holds.
    struct stat renamed {};
    ASSERT_EQ(::stat((server.userRoot() / "b.txt").c_str(), &renamed), 0);
    EXPECT_EQ(renamed.st_mode & 0777, 0640u);
    client->keepAlive(); // a listing over a data connection, discarded
    client->deleteFile("b.txt");
    client->removeDirectory("dir");
    EXPECT_FALSE(std::filesystem::exists(server.userRoot() / "dir"));
    // The file was deleted just above, so this second try must fail. The message joins the
    // client's own words to the server's reply.
    EXPECT_EQ(errorOf([&] { client->deleteFile("b.txt"); }),
              "Cannot delete file: 550 Delete operation failed.");
    client->disconnect();
    EXPECT_FALSE(client->isConnected());
    EXPECT_TRUE(logged.contains(LogKind::command, "QUIT"));
    EXPECT_TRUE(logged.contains(LogKind::info, "Disconnect."));
}

// The configuration's name becomes part of the test's name, so a failure tells which one broke.
// GoogleTest needs these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Configurations, VsftpdSession, ::testing::ValuesIn(connectionModes()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VsftpdSession, AnonymousLoginAndRefusedCommand) {
    VsftpdServer server;
    SessionLog logged;
    HostSetting host = vsftpdHost(server, VsftpdServer::Security::plain);
    host.anonymous = true;
    auto client = makeSession(host, logged);
    // The password is empty because the anonymous flag chooses the user name, whatever name the
    // host setting carries.
    client->connect("");
    EXPECT_TRUE(logged.contains(LogKind::command, "USER anonymous"));
    EXPECT_EQ(errorOf([&] { client->makeDirectory("x"); }),
              "Cannot create folder: 550 Create directory operation failed.");
    EXPECT_TRUE(logged.contains(LogKind::error, "550 Create directory operation failed."));
    // The same command works inside "pub", so the refusal above came from the folder's rights and
    // left the session usable.
    client->makeDirectory("pub/x");
    client->disconnect();
}

TEST_F(VsftpdSession, PlainServerGetsEveryModeInTurnWithWarnings) {
    VsftpdServer server;
    SessionLog logged;
    HostSetting host = vsftpdHost(server, VsftpdServer::Security::plain);
    // With all three modes allowed, the client must go through implicit TLS, then AUTH TLS and
    // AUTH SSL, and reach the plain login last.
    host.useFTPIS = host.useFTPES = host.useNoEncryption = true;
    auto client = makeSession(host, logged);
    int asked = 0;
    // The answer is always yes, as the count is above 0 after the increment. The count shows that
    // the user is asked once, not once for each mode that failed.
    client->askPlainLogin = [&](const std::string&) { return ++asked > 0; };
    client->connect(VsftpdServer::password());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(logged.contains(LogKind::info, "Using FTP over Implicit SSL/TLS (FTPIS)."));
    EXPECT_TRUE(logged.contains(LogKind::error, "This server does not support FTPIS (implicit TLS)."));
    EXPECT_TRUE(logged.contains(LogKind::command, "AUTH TLS"));
    EXPECT_TRUE(logged.contains(LogKind::command, "AUTH SSL"));
    EXPECT_TRUE(logged.contains(
        LogKind::info, "Communication is not encrypted.\nPassword and other data may be intercepted by a "
                       "third party."));
    // The mode in use is the one that worked in the end, not the first one tried.
    EXPECT_EQ(client->cryptMode(), FTPClient::CryptMode::none);
    EXPECT_FALSE(client->isSecure());
    client->disconnect();
}

TEST_F(VsftpdSession, RefusedCertificateEndsTheConnectBeforeAnyLogin) {
    VsftpdServer server({.security = VsftpdServer::Security::explicitTLS,
                         .certificate = VsftpdServer::Certificate::wrongHost});
    SessionLog logged;
    HostSetting host = vsftpdHost(server, VsftpdServer::Security::explicitTLS);
    // The client connects by this name, which the certificate does not carry. The handler must be
    // given the same name.
    host.hostAdrs = "localhost";
    host.useNoEncryption = true; // must not be used as a way round the refusal
    auto client = makeSession(host, logged);
    int asked = 0;
    // Returning false refuses the certificate, which has to end the whole connect and not just
    // this mode.
    client->trustHandler = [&](const std::string& name, const std::string&, const std::vector<Certificate>&,
                               const std::optional<SocketAddress>&) {
        EXPECT_EQ(name, "localhost");
        ++asked;
        return false;
    };
    EXPECT_EQ(errorOf([&] { client->connect(VsftpdServer::password()); }), "Connection cancelled.");
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(logged.mentions("Certificate validation error: "));
    EXPECT_FALSE(logged.mentions("Communication is not encrypted."));
    // The server's own log is searched, since the client's log could not prove that no user name
    // went out.
    EXPECT_EQ(server.protocolLog().find("USER"), std::string::npos) << server.protocolLog();
}

TEST_F(VsftpdSession, AcceptedCertificateIsAskedOnceAndNeverMakesTheSessionSecure) {
    VsftpdServer server({.security = VsftpdServer::Security::explicitTLS,
                         .ipv6 = true,
                         .certificate = VsftpdServer::Certificate::selfSigned});
    // Counted outside the loop, because the question may come once over both rounds.
    int asked = 0;
    for (int round = 0; round < 2; ++round) {
        SessionLog logged;
        // The second round has a new client, so the accepted certificate must be remembered beyond
        // the session that asked.
        auto client = makeSession(vsftpdHost(server, VsftpdServer::Security::explicitTLS), logged);
        client->trustHandler = [&](const std::string&, const std::string&, const std::vector<Certificate>&,
                                   const std::optional<SocketAddress>&) {
            ++asked;
            return true;
        };
        client->connect(VsftpdServer::password());
        EXPECT_TRUE(client->isTLS());
        // The connection is encrypted, but the user's consent does not prove who the server is, so
        // isTLS() and isSecure() must differ.
        EXPECT_FALSE(client->isSecure());
        client->keepAlive(); // the data connection resumes the session and is not asked about again
        client->disconnect();
    }
    EXPECT_EQ(asked, 1);
}

TEST_F(VsftpdSession, ConnectFailuresGiveTheSessionMessages) {
    VsftpdServer server;
    SessionLog logged;
    HostSetting host = vsftpdHost(server, VsftpdServer::Security::plain);
    // The server runs on another port, so this connect fails before any login.
    host.port = qarvo::test::freeTcpPort();
    EXPECT_EQ(errorOf([&] { makeSession(host, logged)->connect(VsftpdServer::password()); }),
              "Cannnot connect.");
    // The setting is built again to get the real port back. Now the connection succeeds and the
    // wrong password must give the login message instead.
    host = vsftpdHost(server, VsftpdServer::Security::plain);
    EXPECT_EQ(errorOf([&] { makeSession(host, logged)->connect("wrong"); }), "Cannnot login.");
}
