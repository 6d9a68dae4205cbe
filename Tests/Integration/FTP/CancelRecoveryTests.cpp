// Cancelled downloads against real servers, repeated to catch their races: the replies after ABOR
// (proftpd sends two, the second sometimes late), a session the server drops while those replies are
// read (proftpd's idle time-out), and vsftpd over explicit TLS, which sometimes answers neither ABOR
// nor the NOOP that follows. The next operation must find its own reply, or reconnect.
#include "FTPTestSession.h"
#include "ProftpdServer.h"
#include "TempHome.h"
#include "TestCertificates.h"
#include "Text/FileItem.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

using namespace qarvo;
using namespace qarvo::test;

namespace {

constexpr std::int64_t bigSize = 48 << 20;

} // namespace

TEST(CancelRecovery, ProftpdRepliesAfterAbortAndItsIdleTimeOut) {
    std::unique_ptr<ProftpdServer> server;
    try {
        server = std::make_unique<ProftpdServer>(std::vector<std::string>{"TimeoutIdle 2"});
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << error.what();
    }
    writeFile(server->root() / "big.bin", std::string(bigSize, 'b'));
    SessionLog log;
    auto client = makeSession(ftpHost("127.0.0.1", server->port(), ProftpdServer::user), testOptions(5), log);
    client->connect(ProftpdServer::password);
    const std::string home = client->currentDirectory();
    TempDir local;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(cancelledDownload(*client, "big.bin", local / "big.bin"), "Transfer cancelled");
        EXPECT_EQ(client->size("big.bin"), bigSize) << "the reply is SIZE's own";
        client->updateCurrentDirectory();
        EXPECT_EQ(client->currentDirectory(), home);
    }
    {
        // The server drops the idle session: the next command finds the 421 among the replies it
        // reads first; the next checked operation reconnects.
        EXPECT_EQ(cancelledDownload(*client, "big.bin", local / "big.bin"), "Transfer cancelled");
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_EQ(errorOf([&] { client->command("NOOP"); }), "The server closed the connection");
        const auto items = client->list(false);
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const FileItem& item) {
            return item.name == "big.bin" && item.size == bigSize;
        })) << server->log();
    }
    EXPECT_TRUE(log.mentions("\nReconnect.\n"));
    client->disconnect();
}

TEST(CancelRecovery, VsftpdOverExplicitTLS) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    TestCertificates::trustTestAuthority();
    TempHome home; // the TLS login is remembered in the application-data folder
    VsftpdServer server({.security = VsftpdServer::Security::explicitTLS});
    server.putUserFile("big.bin", std::string(bigSize, 'b'));
    SessionLog log;
    auto client = makeSession(vsftpdHost(server, VsftpdServer::Security::explicitTLS), testOptions(2), log);
    client->connect(VsftpdServer::password());
    TempDir local;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(cancelledDownload(*client, "big.bin", local / "big.bin"), "Transfer cancelled");
        EXPECT_EQ(client->size("big.bin"), bigSize);
    }
    client->disconnect();
}
