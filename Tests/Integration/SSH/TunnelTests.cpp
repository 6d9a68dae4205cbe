/*
 * Connects FTPClient to an FTP server through an SSH jump host, which is the fixture's own sshd.
 * One test holds a use of the jump host's master beside the client's, to see that both share it
 * and that disconnect returns the client's part. The other lets the tunnel open by password and
 * the FTP connect fail after it, to see which handler is asked and that no master stays behind.
 */
#include "FTP/FTPClient.h"
#include "SSH/SSHMaster.h"
#include "Session/FTPError.h"
#include "SocksGreeting.h"
#include "SshdTest.h"
#include "VsftpdServer.h"
using namespace qarvo;
using qarvo::test::LogRecorder;
using qarvo::test::SshdServer;
using qarvo::test::SshdTest;
using qarvo::test::TestAccount;
using qarvo::test::VsftpdServer;

namespace {

class TunnelTest : public SshdTest {
protected:
    TunnelTest() : SshdTest({.passwordLogin = true}) {}

    HostSetting ftpHostBehind(const VsftpdServer& ftp) {
        HostSetting setting;
        setting.hostAdrs = "127.0.0.1";
        setting.port = ftp.port();
        setting.sshProtocol = HostSetting::protocolFTP;
        setting.userName = VsftpdServer::userName();
        setting.useFTPIS = false;
        setting.useFTPES = false;
        setting.tunnel = true;
        setting.tunnelHost = " 127.0.0.1 ";
        setting.tunnelPort = server.port();
        setting.tunnelUser = SshdServer::currentUser();
        setting.tunnelKeyFile = server.clientKey().string();
        return setting;
    }
};

} // namespace

TEST_F(TunnelTest, JumpHostForwardCarriesTheFtpServerAndEndsWithTheSession) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    VsftpdServer ftp;
    LogRecorder log;
    auto setting = ftpHostBehind(ftp);
    // Host, port, user, key file and forward flag equal those the client will use, so connect
    // shares this master instead of starting another. That makes its socket path known here, to
    // compare with the logged one.
    auto master = SSHMaster::sharedMaster("127.0.0.1", server.port(), setting.tunnelUser,
                                          setting.tunnelKeyFile, 10, nullptr, nullptr, {}, true);
    EXPECT_EQ(qarvo::test::greetingThroughSocks(master->socksPath(), ftp.port()).rfind("220", 0), 0u);

    FTPClient client(setting);
    client.log = log.callback();
    client.timeout = 10;
    client.connect(VsftpdServer::password());
    EXPECT_EQ(client.command("PWD").code, 257);
    client.disconnect();
    EXPECT_TRUE(log.has(LogKind::info, "SSH tunnel: connecting to the jump host 127.0.0.1 (" +
                                           std::to_string(server.port()) + ")."));
    EXPECT_TRUE(log.has(LogKind::info, "SSH tunnel opened. (" + master->socksPath() + " \u2192 127.0.0.1)"));
    // The session's use is given back: only the test's own use of the master remains, and the
    // forward goes with the master once nobody uses it.
    EXPECT_EQ(master->refCount(), 1);
    const std::string socks = master->socksPath();
    SSHMaster::release(master);
    EXPECT_FALSE(std::filesystem::exists(socks));
}

TEST_F(TunnelTest, JumpHostPasswordIsAskedAsTextNeverOfferedByItself) {
    TestAccount account;
    if (!account.available()) GTEST_SKIP() << "needs root to make a test account";
    HostSetting setting;
    setting.hostAdrs = "127.0.0.1";
    setting.port = qarvo::test::freeTcpPort(); // nothing listens: the FTP connect
                                               // fails after the tunnel
    setting.sshProtocol = HostSetting::protocolFTP;
    setting.useFTPIS = false;
    setting.useFTPES = false;
    setting.tunnel = true;
    setting.tunnelHost = "127.0.0.1";
    setting.tunnelPort = server.port();
    // No key file is set, which leaves the password as the way into the jump host and puts an
    // empty key file into the registry key below.
    setting.tunnelUser = account.name();
    LogRecorder log;
    FTPClient client(setting);
    client.log = log.callback();
    client.timeout = 10;
    std::vector<std::string> asked;
    bool passwordAsked = false;
    client.askPassword = [&](bool) -> std::optional<std::string> {
        passwordAsked = true;
        return std::nullopt;
    };
    client.askSSHText = [&](const std::string& prompt) -> std::optional<std::string> {
        asked.push_back(prompt);
        return TestAccount::password();
    };
    // The password passed here is the account's real one, so offering it to the jump host would
    // log in without a question. The single entry in asked shows that this did not happen.
    EXPECT_THROW(client.connect(TestAccount::password()), FTPError);
    EXPECT_FALSE(passwordAsked);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("password"), std::string::npos) << asked[0];
    // Shows that the login to the jump host had worked, so the exception came from a later step.
    EXPECT_TRUE(log.hasStart(LogKind::info, "SSH tunnel opened. ("));
    // The failed FTP connect gave the tunnel back: no master of the jump host is left.
    EXPECT_EQ(
        SSHMaster::registered(SSHMaster::registryKey("127.0.0.1", server.port(), account.name(), "", true)),
        nullptr);
}
