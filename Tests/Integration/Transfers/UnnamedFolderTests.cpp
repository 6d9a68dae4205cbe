// A server that logs in to /home/u and will not name its folders (PWD without quotes), with files
// of the same names in /home/u: after a dropped control connection, around a walk, and on the
// transfer workers' own connections, every file is read, written or deleted in the folder the user
// went to, or nothing is done.
#include "FTPTestSession.h"
#include "FakeTransferWindow.h"
#include "MainThreadQueue.h"
#include "ScriptedServer.h"
#include "Text/FileItem.h"
#include "Transfers/MirrorWalk.h"
#include "Transfers/TransferEngine.h"
#include "UnnamedFolderServer.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;
using Command = TransPacket::Command;

// The host's folder typed as "sub": after the drop the next downloads still come from sub.
TEST(UnnamedFolder, ADropAfterADownloadGoesOnInTheFolder) {
    UnnamedFolderServer peer({"--drop-after", "RETR:1"});
    auto client = peer.connect("sub");
    EXPECT_EQ(client->folderWay().path(), "sub");
    for (const char* name : {"b.txt", "d.txt", "e.txt"})
        client->download(name, peer.dir / name, false, 0, nullptr);
    for (const char* name : {"b.txt", "d.txt", "e.txt"})
        EXPECT_EQ(readFile(peer.dir / name), std::string("file /home/u/sub/") + name);
    EXPECT_EQ(peer.acts(), (std::vector<std::string>{"RETR /home/u/sub/b.txt", "RETR /home/u/sub/d.txt",
                                                     "RETR /home/u/sub/e.txt"}));
    EXPECT_EQ(peer.changesAfterReconnecting(), std::vector<std::string>{"CWD sub"});
    EXPECT_EQ(client->folderWay().path(), "sub");
}

TEST(UnnamedFolder, ADropAfterAnUploadGoesOnInTheFolder) {
    UnnamedFolderServer peer({"--drop-after", "STOR:1"});
    writeFile(peer.dir / "d.txt", "mine d");
    writeFile(peer.dir / "e.txt", "mine e");
    auto client = peer.connect("sub");
    client->upload(peer.dir / "d.txt", "d.txt", false, 0, false, "", nullptr);
    client->upload(peer.dir / "e.txt", "e.txt", false, 0, false, "", nullptr);
    client->makeDirectory("new");
    EXPECT_EQ(peer.acts(), (std::vector<std::string>{"STOR /home/u/sub/d.txt", "STOR /home/u/sub/e.txt",
                                                     "MKD /home/u/sub/new"}));
}

// The host's folder typed as "sub" and a double-click into "deeper": an idle drop, then a refresh
// and a Delete, both in sub/deeper.
TEST(UnnamedFolder, AnIdleDropIsRefreshedAndDeletedInTheFolder) {
    UnnamedFolderServer peer;
    auto client = peer.connect("sub");
    client->enterListedFolder("deeper");
    EXPECT_EQ(client->folderWay().path(), "sub/deeper");
    client->command("SITE IDLE");
    EXPECT_EQ(client->list(true).size(), 4u);
    client->deleteFile("c.txt");
    EXPECT_EQ(peer.acts(),
              (std::vector<std::string>{"LIST /home/u/sub/deeper", "DELE /home/u/sub/deeper/c.txt"}));
    EXPECT_EQ(peer.changesAfterReconnecting(), (std::vector<std::string>{"CWD sub", "CWD deeper"}));
}

// The folder is gone when the session comes back: nothing is listed, read or deleted in the login
// folder, and every later request says why, until a folder is named by its full path.
TEST(UnnamedFolder, AFolderThatCannotBeReachedAgainIsLost) {
    UnnamedFolderServer peer({"--vanish", "/home/u/sub"});
    auto client = peer.connect("sub");
    client->command("SITE IDLE");
    EXPECT_EQ(errorOf([&] { client->list(true); }),
              "Cannot return to the unnamed folder after reconnecting.");
    EXPECT_TRUE(client->folderWay().isLost());
    EXPECT_EQ(client->currentDirectory(), "");
    EXPECT_EQ(errorOf([&] { client->list(true); }), UnnamedFolderServer::lostMessage);
    EXPECT_EQ(errorOf([&] { client->deleteFile("d.txt"); }), UnnamedFolderServer::lostMessage);
    EXPECT_EQ(errorOf([&] { client->download("d.txt", peer.dir / "d.txt", false, 0, nullptr); }),
              UnnamedFolderServer::lostMessage);
    EXPECT_EQ(errorOf([&] { client->changeDirectory(".."); }), UnnamedFolderServer::lostMessage);
    EXPECT_FALSE(fs::exists(peer.dir / "d.txt"));
    EXPECT_EQ(peer.acts(), std::vector<std::string>{});

    client->changeDirectory("/home/u");
    EXPECT_EQ(client->currentDirectory(), "/home/u");
    client->list(true);
    EXPECT_EQ(peer.acts(), std::vector<std::string>{"LIST /home/u"});
}

// A walk by name from the login folder through sub into sub/deeper, and the connection drops there:
// the reconnection stands in sub/deeper again, and the walk's way back ends in the login folder, not
// above it.
TEST(UnnamedFolder, AWalkGoesBackByTheSessionsWayAfterADrop) {
    UnnamedFolderServer peer({"--drop-after", "LIST:3"});
    auto client = peer.connect("");
    EXPECT_EQ(MirrorWalk::remote(*client, true).entries.size(), 13u);
    EXPECT_TRUE(client->folderWay().isLoginFolder());
    EXPECT_EQ(peer.changesAfterReconnecting(),
              (std::vector<std::string>{"CWD sub", "CWD deeper", "CDUP", "CDUP", "CWD other", "CDUP"}));
    client->download("b.txt", peer.dir / "b.txt", false, 0, nullptr);
    EXPECT_EQ(readFile(peer.dir / "b.txt"), "file /home/u/b.txt");
}

// The same where the reconnection finds sub/deeper gone: the walk fails and sends no ".." from
// wherever the new connection stands.
TEST(UnnamedFolder, AWalkWhoseFolderIsGoneClimbsNowhere) {
    UnnamedFolderServer peer({"--drop-after", "LIST:3", "--vanish", "/home/u/sub/deeper"});
    auto client = peer.connect("");
    EXPECT_THROW(MirrorWalk::remote(*client, true), FTPError);
    EXPECT_EQ(peer.changesAfterReconnecting(), (std::vector<std::string>{"CWD sub", "CWD deeper"}));
    EXPECT_EQ(errorOf([&] { client->download("b.txt", peer.dir / "b.txt", false, 0, nullptr); }),
              UnnamedFolderServer::lostMessage);
    EXPECT_FALSE(fs::exists(peer.dir / "b.txt"));
}

// A walk by name from the login folder comes back to it: a later reconnection stays there, also
// when a folder the walk went through is gone by then (as after a Delete).
TEST(UnnamedFolder, AWalkByNameLeavesTheLoginFolderReachable) {
    UnnamedFolderServer peer({"--vanish", "/home/u/sub"});
    auto client = peer.connect("");
    MirrorWalk::remote(*client, true);
    EXPECT_TRUE(client->folderWay().isLoginFolder());
    client->command("SITE IDLE");
    client->download("b.txt", peer.dir / "b.txt", false, 0, nullptr);
    EXPECT_EQ(readFile(peer.dir / "b.txt"), "file /home/u/b.txt");
    EXPECT_EQ(peer.changesAfterReconnecting(), std::vector<std::string>{});
}

namespace {

// The transfer engine of a window whose session stands in an unnamed folder of the server above.
class UnnamedFolderWorkers : public ::testing::Test {
protected:
    UnnamedFolderWorkers() {
        window->host = peer.host("sub");
        window->host->maxThreadCount = 4;
        window->password = "secret";
        window->settings = testOptions(10);
        window->settings.mirUpDelNotify = false;
        window->session = std::make_shared<FTPClient>(*window->host);
    }
    ~UnnamedFolderWorkers() override {
        main.run([] {});
    }

    void run(std::vector<TransPacket> packets, const FolderWay& folder) {
        const int before = window->ends();
        main.run([&] {
            window->folder = folder;
            engine->enqueue(std::move(packets));
        });
        ASSERT_TRUE(window->waitUntilEnded(before + 1, std::chrono::seconds(60)));
    }
    static FolderWay way(std::initializer_list<const char*> listedFolders) {
        FolderWay folder;
        for (const char* name : listedFolders)
            folder.take(name, true);
        return folder;
    }
    TransPacket download(const std::string& name, const fs::path& into) const {
        return {.command = Command::retr, .remote = name, .local = into / name};
    }

    MainThreadQueue main;
    UnnamedFolderServer peer;
    std::shared_ptr<FakeTransferWindow> window = std::make_shared<FakeTransferWindow>();
    std::shared_ptr<TransferEngine> engine = TransferEngine::create(window);
};

} // namespace

// Typed "sub", then a double-click into "deeper": four workers, each on a connection of its own,
// download, upload and delete in sub/deeper, never in the host's start folder below the login one.
TEST_F(UnnamedFolderWorkers, FourWorkersStandWhereTheUserWent) {
    FolderWay folder;
    folder.take("sub", false);
    folder.take("deeper", true);
    writeFile(peer.dir / "up/n.txt", "new");
    std::vector<TransPacket> packets;
    for (const char* name : {"c.txt", "f.txt", "g.txt", "h.txt"})
        packets.push_back(download(name, peer.dir / "down"));
    packets.push_back({.command = Command::stor, .remote = "n.txt", .local = peer.dir / "up/n.txt"});
    packets.push_back(
        {.command = Command::deleteRemote, .remote = "c.txt", .local = peer.dir / "down/c.txt"});
    fs::create_directories(peer.dir / "down");
    run(packets, folder);
    for (const char* name : {"c.txt", "f.txt", "g.txt", "h.txt"})
        EXPECT_EQ(readFile(peer.dir / "down" / name), std::string("file /home/u/sub/deeper/") + name);
    auto acts = peer.acts();
    std::sort(acts.begin(), acts.end());
    EXPECT_EQ(acts,
              (std::vector<std::string>{"DELE /home/u/sub/deeper/c.txt", "RETR /home/u/sub/deeper/c.txt",
                                        "RETR /home/u/sub/deeper/f.txt", "RETR /home/u/sub/deeper/g.txt",
                                        "RETR /home/u/sub/deeper/h.txt", "STOR /home/u/sub/deeper/n.txt"}));
}

// Two requests from two unnamed folders on one host: each file comes from its own request's folder,
// also where one worker takes packets of both.
TEST_F(UnnamedFolderWorkers, TwoRequestsFromTwoFoldersEachReachTheirOwn) {
    window->host->maxThreadCount = 2;
    fs::create_directories(peer.dir / "fromSub");
    fs::create_directories(peer.dir / "fromOther");
    const int before = window->ends();
    main.run([&] {
        window->folder = way({"sub"});
        engine->enqueue({download("b.txt", peer.dir / "fromSub"), download("d.txt", peer.dir / "fromSub")});
        window->folder = way({"other"});
        engine->enqueue({download("b.txt", peer.dir / "fromOther")});
    });
    ASSERT_TRUE(window->waitUntilEnded(before + 1, std::chrono::seconds(60)));
    EXPECT_EQ(readFile(peer.dir / "fromSub/b.txt"), "file /home/u/sub/b.txt");
    EXPECT_EQ(readFile(peer.dir / "fromSub/d.txt"), "file /home/u/sub/d.txt");
    EXPECT_EQ(readFile(peer.dir / "fromOther/b.txt"), "file /home/u/other/b.txt");
}

// A request made while the session had lost its folder transfers nothing anywhere.
TEST_F(UnnamedFolderWorkers, ARequestFromALostFolderTransfersNothing) {
    fs::create_directories(peer.dir / "down");
    run({download("b.txt", peer.dir / "down")}, FolderWay::lost());
    EXPECT_FALSE(fs::exists(peer.dir / "down/b.txt"));
    EXPECT_EQ(peer.acts(), std::vector<std::string>{});
    const auto log = window->log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Not transferred: the session could not return to its folder after reconnecting."),
              log.end());
}
