#include "FTP/FTPClient.h"
#include "SSH/SSHMaster.h"
#include "Session/FTPError.h"
#include "SshdTest.h"
#include "VsftpdServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace qarvo;
using qarvo::test::LogRecorder;
using qarvo::test::SshdServer;
using qarvo::test::SshdTest;
using qarvo::test::TestAccount;
using qarvo::test::VsftpdServer;

namespace {

// The greeting of an FTP server reached through a SOCKS5 proxy without
// authentication.
std::string greetingThroughSocks(int proxyPort, int ftpPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in proxy{};
    proxy.sin_family = AF_INET;
    proxy.sin_port = htons(static_cast<std::uint16_t>(proxyPort));
    proxy.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string greeting;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&proxy), sizeof proxy) == 0) {
        const unsigned char hello[] = {5, 1, 0};
        const unsigned char request[] = {5,
                                         1,
                                         0,
                                         1,
                                         127,
                                         0,
                                         0,
                                         1,
                                         static_cast<unsigned char>(ftpPort >> 8),
                                         static_cast<unsigned char>(ftpPort & 0xFF)};
        unsigned char reply[64];
        if (::write(fd, hello, sizeof hello) == 3 && ::recv(fd, reply, 2, MSG_WAITALL) == 2 &&
            reply[1] == 0 && ::write(fd, request, sizeof request) == sizeof request &&
            ::recv(fd, reply, 10, MSG_WAITALL) == 10 && reply[1] == 0) {
            char buffer[256];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n > 0) greeting.assign(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return greeting;
}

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
    auto master = SSHMaster::sharedMaster("127.0.0.1", server.port(), setting.tunnelUser,
                                          setting.tunnelKeyFile, 10, nullptr, nullptr);
    const int forward = master->openForward(10);
    EXPECT_EQ(greetingThroughSocks(forward, ftp.port()).rfind("220", 0), 0u);
    master->releaseForward();

    FTPClient client(setting);
    client.log = log.callback();
    client.timeout = 10;
    client.connect(VsftpdServer::password());
    EXPECT_EQ(client.command("PWD").code, 257);
    client.disconnect();
    EXPECT_TRUE(log.has(LogKind::info, "SSH tunnel: connecting to the jump host 127.0.0.1 (" +
                                           std::to_string(server.port()) + ")."));
    bool opened = false;
    for (const auto& [kind, text] : log.lines)
        opened = opened || text.rfind("SSH tunnel opened. (127.0.0.1:", 0) == 0;
    EXPECT_TRUE(opened);
    // The session's use is given back: only the test's own use of the master
    // remains, and the forward is cancelled once nobody uses it.
    EXPECT_EQ(master->refCount(), 1);
    EXPECT_EQ(master->forwardPort(), std::nullopt);
    SSHMaster::release(master);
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
    EXPECT_THROW(client.connect(TestAccount::password()), FTPError);
    EXPECT_FALSE(passwordAsked);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("password"), std::string::npos) << asked[0];
    bool opened = false;
    for (const auto& [kind, text] : log.lines)
        opened = opened || text.rfind("SSH tunnel opened. (127.0.0.1:", 0) == 0;
    EXPECT_TRUE(opened);
    // The failed FTP connect gave the tunnel back: no master of the jump host is
    // left.
    EXPECT_EQ(SSHMaster::registered(SSHMaster::registryKey("127.0.0.1", server.port(), account.name(), "")),
              nullptr);
}
