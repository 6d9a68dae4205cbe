// NonStop hosts: uploads carry the file code after the name in STOR (a text upload none), and a
// 550 answer to the list command is an empty folder.
#include "FTP/Tandem.h"
#include "FTPTestSession.h"
#include "Text/FileItem.h"

#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

HostSetting nonStopHost(const VsftpdServer& server) {
    HostSetting host = vsftpdHost(server, VsftpdServer::Security::plain);
    host.hostType = HostType::tandem;
    return host;
}

} // namespace

TEST(NonStop, BinaryUploadNamesItsFileCode) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    VsftpdServer server;
    SessionLog log;
    auto client = makeSession(nonStopHost(server), testOptions(), log);
    client->connect(VsftpdServer::password());

    TempDir local;
    writeFile(local / "data", "binary");
    client->upload(local / "data", "data", false, 0, false, Tandem::storSuffix(180, 6, false), nullptr);
    client->upload(local / "data", "text", true, 0, false, Tandem::storSuffix(101, 6, true), nullptr);
    EXPECT_TRUE(log.contains(LogKind::command, "STOR data,180"));
    EXPECT_TRUE(log.contains(LogKind::command, "STOR text"));
    // This server takes the suffix as part of the name, which shows exactly what was sent.
    EXPECT_EQ(readFile(server.userRoot() / "data,180"), "binary");
    EXPECT_EQ(readFile(server.userRoot() / "text"), "binary");
}

TEST(NonStop, RefusedListingIsAnEmptyFolderOnlyThere) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    // With listings off this server answers the list command with 550.
    VsftpdServer server(VsftpdServer::Config{.extra = {{"dirlist_enable", "NO"}}});
    writeFile(server.userRoot() / "present", "x");
    SessionLog log;
    auto nonStop = makeSession(nonStopHost(server), testOptions(), log);
    nonStop->connect(VsftpdServer::password());
    EXPECT_TRUE(nonStop->list(false).empty());

    HostSetting automatic = nonStopHost(server);
    automatic.hostType = HostType::auto_;
    auto other = makeSession(automatic, testOptions(), log);
    other->connect(VsftpdServer::password());
    EXPECT_EQ(errorOf([&] { other->list(false); }).substr(0, 3), "550");
}
