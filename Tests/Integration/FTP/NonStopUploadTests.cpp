// Uploads to a NonStop host carry the file code (and, for large files, the extents) after the name
// in STOR; a text upload carries none.
#include "FTP/Tandem.h"
#include "FirewallTestSupport.h"
#include "VsftpdServer.h"

using namespace qarvo;
using namespace qarvo::test;

TEST(NonStopUpload, BinaryUploadNamesItsFileCode) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    VsftpdServer server;
    HostSetting host;
    host.hostAdrs = server.host();
    host.port = server.port();
    host.userName = VsftpdServer::userName();
    host.sshProtocol = HostSetting::protocolFTP;
    host.useFTPIS = false;
    host.useFTPES = false;
    host.useNoEncryption = true;
    host.hostType = HostType::tandem;
    host.noopInterval = 0;
    Options options;
    options.timeOut = 20;
    SessionLog log;
    auto client = makeSession(host, options, log);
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
