// The remote mirror walk against vsftpd: depth first with absolute folder paths, links listed but
// never walked, one change back to the start folder, and a refused folder failing the whole walk.
#include "FTPTestSession.h"
#include "Transfers/MirrorWalk.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;

namespace {

class RemoteMirrorWalk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        server = std::make_unique<VsftpdServer>();
        server->putUserFile("start/a.txt", "a");
        server->putUserFile("start/sub/b.txt", "bb");
        server->putUserFile("start/sub/deeper/c.txt", "ccc");
        fs::create_directory_symlink("sub", server->userRoot() / "start/link");
        client = connectedSession(*server, VsftpdServer::Security::plain, true, log);
        client->changeDirectory("/start");
    }

    std::unique_ptr<VsftpdServer> server;
    SessionLog log;
    std::unique_ptr<FTPClient> client;
};

} // namespace

TEST_F(RemoteMirrorWalk, DepthFirstWithoutFollowingLinksAndBackToTheStart) {
    const std::size_t before = log.commands().size();
    const MirrorTree tree = MirrorWalk::remote(*client, true);
    std::vector<std::string> paths;
    for (const auto& entry : tree.entries)
        paths.push_back(entry.path + (entry.isDirectory ? "/" : ""));
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"a.txt", "link", "sub/", "sub/b.txt", "sub/deeper/",
                                               "sub/deeper/c.txt"}));
    // Listings in minutes: compared at the minute.
    EXPECT_EQ(tree.datePrecision, 60);
    const auto commands = log.commands();
    std::vector<std::string> changes;
    for (std::size_t i = before; i < commands.size(); ++i)
        if (commands[i].rfind("CWD", 0) == 0) changes.push_back(commands[i]);
    EXPECT_EQ(changes, (std::vector<std::string>{"CWD /start", "CWD /start/sub", "CWD /start/sub/deeper",
                                                 "CWD /start"}));
    EXPECT_EQ(client->currentDirectory(), "/start");
}

TEST_F(RemoteMirrorWalk, ARefusedFolderFailsTheWalkAndTheSessionGoesBack) {
    // The server runs the session as the test account, which may not enter this folder.
    fs::permissions(server->userRoot() / "start/sub/deeper", fs::perms::none);
    EXPECT_THROW(MirrorWalk::remote(*client, true), FTPError);
    EXPECT_EQ(client->currentDirectory(), "/start");
    fs::permissions(server->userRoot() / "start/sub/deeper", fs::perms::owner_all);
}
