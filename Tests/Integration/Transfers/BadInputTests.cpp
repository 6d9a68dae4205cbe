// Downloads into places that cannot take them, and from a server that lies: a full disk, a
// read-only folder, a name too long for the local file system, sizes that are not what arrives.
// Each failed file says why in the log, the batch goes on, and nothing is reported done that is not.
#include "FTPTestSession.h"
#include "FakeTransferWindow.h"
#include "MainThreadQueue.h"
#include "ScriptedServer.h"
#include "Transfers/DownloadRequest.h"
#include "Transfers/TransferEngine.h"
#include "VsftpdServer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/mount.h>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;
using Command = TransPacket::Command;

namespace {

// A small tmpfs on a temporary folder, for a disk that fills up or turns read-only; unmounted at the end.
class SmallDisk {
public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directories(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m") == 0;
        if (mounted_) ::mount(nullptr, at.c_str(), nullptr, MS_PRIVATE, nullptr);
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    void makeReadOnly() const { ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"); }

private:
    fs::path at_;
    bool mounted_ = false;
};

std::size_t linesStarting(const std::vector<std::string>& log, const std::string& start,
                          const std::string& containing) {
    return std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.rfind(start, 0) == 0 && line.find(containing) != std::string::npos;
    });
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        window->settings = testOptions(20);
        window->configure = [this](FTPClient& client) {
            client.log = [this](LogKind, const std::string& line) { window->appendTaskLog(line); };
        };
    }
    void useHost(HostSetting host, const std::string& password) {
        host.maxThreadCount = 2;
        host.transferErrorMode = 3; // a failed file is skipped
        window->host = host;
        window->password = password;
        window->session = std::make_shared<FTPClient>(host);
    }
    void run(std::vector<TransPacket> packets) {
        const int before = window->ends();
        main.run([&] { engine->enqueue(std::move(packets)); });
        ASSERT_TRUE(window->waitUntilEnded(before + 1, std::chrono::seconds(60)));
    }

    MainThreadQueue main;
    TempDir dir{"qarvo-bad-input"};
    std::shared_ptr<FakeTransferWindow> window = std::make_shared<FakeTransferWindow>();
    std::shared_ptr<TransferEngine> engine = TransferEngine::create(window);
};

} // namespace

TEST_F(BadInput, FullDiskThenReadOnlyFolder) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    const SmallDisk disk(dir / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    VsftpdServer server;
    server.putUserFile("big.bin", std::string(2 << 20, 'b'));
    server.putUserFile("small.txt", "small");
    useHost(vsftpdHost(server, VsftpdServer::Security::plain), VsftpdServer::password());
    // One file at a time, on a connection of its own: a second worker's file written while the big
    // one fills the disk fails as well, which is true but not what this test looks at.
    window->host->maxThreadCount = 1;
    window->host->reuseCmdSkt = false;

    run({{.command = Command::retr, .remote = "/big.bin", .local = dir / "disk/big.bin", .size = 2 << 20},
         {.command = Command::retr, .remote = "/small.txt", .local = dir / "disk/small.txt", .size = 5}});
    auto log = window->log();
    EXPECT_EQ(linesStarting(log, "/big.bin: ", std::strerror(ENOSPC)), 1u) << ::testing::PrintToString(log);
    EXPECT_FALSE(fs::exists(dir / "disk/big.bin"));
    EXPECT_FALSE(holdsPartFile(dir / "disk"));
    EXPECT_EQ(readFile(dir / "disk/small.txt"), "small") << "the batch goes on";
    EXPECT_EQ(window->finished(), 1);

    disk.makeReadOnly();
    run({{.command = Command::mkdLocal, .remote = "/sub", .local = dir / "disk/sub"},
         {.command = Command::retr, .remote = "/small.txt", .local = dir / "disk/again.txt", .size = 5}});
    log = window->log();
    EXPECT_EQ(linesStarting(log, "Cannot create folder", std::strerror(EROFS)), 1u)
        << ::testing::PrintToString(log);
    EXPECT_EQ(linesStarting(log, "/small.txt: ", "Cannnot create file"), 1u);
    EXPECT_NE(std::find(log.begin(), log.end(), std::strerror(EROFS)), log.end()) << "and why";
    EXPECT_EQ(window->finished(), 1) << "nothing more reported done";
}

TEST_F(BadInput, NameTooLongAndSizesThatLie) {
    const std::string longName(300, 'n');
    writeFile(dir / "listing.txt", "-rw-r--r-- 1 u g 5 Jan 01  2024 " + longName +
                                       "\r\n"
                                       "-rw-r--r-- 1 u g 3 Jan 01  2024 short.txt\r\n"
                                       "-rw-r--r-- 1 u g 999999 Jan 01  2024 long.txt\r\n");
    ScriptedServer server{"hostile_listing_server.py", {"--listing", (dir / "listing.txt").string()}};
    useHost(ftpHost("127.0.0.1", server.port(), "tester"), "secret");
    fs::create_directories(dir / "target");
    SessionLog walkLog;
    auto session = makeSession(*window->host, window->settings, walkLog);
    session->connect("secret");
    std::vector<TransPacket> packets = DownloadRequest::walk(
        *session, {{.item = {.name = "folder", .isDirectory = true}, .localName = "folder"}},
        {.base = dir / "target", .transMode = "I"});
    session->disconnect();
    ASSERT_EQ(packets.size(), 4u); // the folder and its three files
    run(std::move(packets));
    const auto log = window->log();
    // The part file has a short name of its own; putting it in place is what fails.
    EXPECT_EQ(linesStarting(log, "/folder/" + longName + ": ", std::strerror(ENAMETOOLONG)), 1u)
        << ::testing::PrintToString(log);
    // A server that knows no SIZE: the listed size is what must at least arrive. More is a file
    // that grew since it was listed; less is a file cut short, never taken for the file.
    EXPECT_EQ(readFile(dir / "target/folder/short.txt"), "/folder/short.txt");
    EXPECT_EQ(
        linesStarting(log, "/folder/long.txt: ", "The data connection ended early (16 of 999999 bytes)"), 1u)
        << ::testing::PrintToString(log);
    EXPECT_FALSE(fs::exists(dir / "target/folder/long.txt"));
    EXPECT_EQ(window->finished(), 1);
    EXPECT_FALSE(holdsPartFile(dir / "target"));
}
