// A server that logs in to /home/u and will not name its folders (PWD without quotes), names them
// only after a drop, or always, with files of the same names in /home/u: after a dropped control
// connection, around a walk, and on the transfer workers' own connections, every file is read,
// written or deleted in the folder the user went to, or nothing is done.
#include "FTPTestSession.h"
#include "FakeTransferWindow.h"
#include "MainThreadQueue.h"
#include "ScriptedServer.h"
#include "Text/FileItem.h"
#include "Transfers/LocalFileStamp.h"
#include "Transfers/MirrorWalk.h"
#include "Transfers/TransferEngine.h"
#include "UnnamedFolderServer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/xattr.h>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;
using Command = TransPacket::Command;
using Names = UnnamedFolderServer::Names;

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

// A server that names its folders: sub is gone when an idle drop is noticed, and PWD then names
// the login folder. The session keeps sub as its folder, lost: what names files relative to it is
// refused, a mirror plan names sub by its full path (which the server refuses), and nothing reaches
// /home/u until a folder is named by its full path.
TEST(LostFolder, AFolderTheServerNamedIsLostWhenItIsGoneAfterADrop) {
    UnnamedFolderServer peer({"--vanish", "/home/u/sub"}, Names::always);
    writeFile(peer.dir / "e.txt", "mine e");
    auto client = peer.connect("sub");
    ASSERT_EQ(client->currentDirectory(), "/home/u/sub");
    client->command("SITE IDLE");
    EXPECT_EQ(errorOf([&] { client->list(true); }),
              "Cannot return to the folder /home/u/sub after reconnecting.");
    EXPECT_TRUE(peer.log.contains(
        LogKind::error, "PWD names /home/u, not the folder the session stood in; nothing is done there."));
    EXPECT_TRUE(client->folderWay().isLost());
    EXPECT_EQ(client->currentDirectory(), "/home/u/sub");
    const std::vector<std::pair<std::string, std::function<void()>>> relative{
        {"download", [&] { client->download("b.txt", peer.dir / "b.txt", false, 0, nullptr); }},
        {"upload", [&] { client->upload(peer.dir / "e.txt", "e.txt", false, 0, false, "", nullptr); }},
        {"rename", [&] { client->rename("d.txt", "f.txt"); }},
        {"delete", [&] { client->deleteFile("d.txt"); }},
        {"refresh", [&] { client->list(true); }},
    };
    for (const auto& [what, act] : relative) {
        SCOPED_TRACE(what);
        EXPECT_EQ(errorOf(act), UnnamedFolderServer::lostMessage);
    }
    EXPECT_EQ(errorOf([&] { MirrorWalk::remote(*client, true); }),
              "Cannot change folder: 550 no such folder");
    EXPECT_FALSE(fs::exists(peer.dir / "b.txt"));
    EXPECT_EQ(peer.acts(), std::vector<std::string>{});

    client->changeDirectory("/home/u");
    client->list(true);
    EXPECT_EQ(peer.acts(), std::vector<std::string>{"LIST /home/u"});
}

// The same where PWD named no folder at login and names one after the drop: the unnamed folder the
// session stood in is lost, and the name the server now gives the login folder is not taken.
TEST(LostFolder, AnUnnamedFolderIsLostAlsoWhenPWDNamesAnotherAfterTheDrop) {
    UnnamedFolderServer peer({"--vanish", "/home/u/sub"}, Names::afterADrop);
    auto client = peer.connect("sub");
    ASSERT_EQ(client->folderWay().path(), "sub");
    client->command("SITE IDLE");
    EXPECT_EQ(errorOf([&] { client->download("b.txt", peer.dir / "b.txt", false, 0, nullptr); }),
              "Cannot return to the unnamed folder after reconnecting.");
    EXPECT_TRUE(client->folderWay().isLost());
    EXPECT_EQ(client->currentDirectory(), "");
    EXPECT_EQ(errorOf([&] { client->download("b.txt", peer.dir / "b.txt", false, 0, nullptr); }),
              UnnamedFolderServer::lostMessage);
    EXPECT_EQ(errorOf([&] { MirrorWalk::remote(*client, true); }), UnnamedFolderServer::lostMessage);
    EXPECT_EQ(peer.acts(), std::vector<std::string>{});
}

// A walk by name from the login folder through sub into sub/deeper, and the connection drops there:
// the reconnection stands in sub/deeper again, and the walk's way back ends in the login folder, not
// above it.
TEST(UnnamedFolder, AWalkGoesBackByTheSessionsWayAfterADrop) {
    UnnamedFolderServer peer({"--drop-after", "LIST:3"});
    auto client = peer.connect("");
    EXPECT_EQ(MirrorWalk::remote(*client, true).entries.size(), 15u);
    EXPECT_TRUE(client->folderWay().isLoginFolder());
    EXPECT_EQ(peer.changesAfterReconnecting(),
              (std::vector<std::string>{"CWD sub", "CWD deeper", "CDUP", "CDUP", "CWD other", "CDUP",
                                        "CWD deeper", "CDUP"}));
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

// The same where the server names its folders from the drop on: the reconnection reaches sub/deeper
// and is told its name, which no ".." of the walk's way leads back from for sure; the walk climbs
// nowhere and the folder it started from is lost.
TEST(UnnamedFolder, AWalkWhoseWayTurnsNamedClimbsNowhere) {
    UnnamedFolderServer peer({"--drop-after", "LIST:3"}, Names::afterADrop);
    auto client = peer.connect("");
    EXPECT_EQ(errorOf([&] { MirrorWalk::remote(*client, true); }),
              "Cannot return to the folder the walk came from.");
    EXPECT_EQ(peer.changesAfterReconnecting(), (std::vector<std::string>{"CWD sub", "CWD deeper"}));
    EXPECT_TRUE(client->folderWay().isLost());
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

// The transfer engine of a window whose session stands in a folder of the server above.
struct WorkerRig {
    explicit WorkerRig(std::vector<std::string> options = {}, Names names = Names::never)
        : peer(std::move(options), names) {
        window->host = peer.host("sub");
        window->host->maxThreadCount = 4;
        window->password = "secret";
        window->settings = testOptions(10);
        window->settings.mirUpDelNotify = false;
        window->session = std::make_shared<FTPClient>(*window->host);
    }
    ~WorkerRig() {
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
    bool logged(const std::string& line) const {
        const auto log = window->log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }

    MainThreadQueue main;
    UnnamedFolderServer peer;
    std::shared_ptr<FakeTransferWindow> window = std::make_shared<FakeTransferWindow>();
    std::shared_ptr<TransferEngine> engine = TransferEngine::create(window);
};

class UnnamedFolderWorkers : public ::testing::Test, protected WorkerRig {};

const std::string notTransferred =
    "Not transferred: the session could not return to its folder after reconnecting.";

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

// A file of a folder the server would not name has no address, so it gets no origin attribute (one
// would name the root's /b.txt).
TEST_F(UnnamedFolderWorkers, AFileOfAnUnnamedFolderGetsNoOrigin) {
    window->settings.markAsInternet = true;
    fs::create_directories(peer.dir / "down");
    run({download("b.txt", peer.dir / "down")}, way({"sub"}));
    EXPECT_EQ(readFile(peer.dir / "down/b.txt"), "file /home/u/sub/b.txt");
    EXPECT_LT(
        ::getxattr((peer.dir / "down/b.txt").c_str(), LocalFileStamp::originAttribute.c_str(), nullptr, 0),
        0);
}

// A request made while the session had lost its folder transfers nothing anywhere.
TEST_F(UnnamedFolderWorkers, ARequestFromALostFolderTransfersNothing) {
    fs::create_directories(peer.dir / "down");
    run({download("b.txt", peer.dir / "down")}, FolderWay::lost());
    EXPECT_FALSE(fs::exists(peer.dir / "down/b.txt"));
    EXPECT_EQ(peer.acts(), std::vector<std::string>{});
    EXPECT_TRUE(logged(notTransferred));
}

// A worker's first walk to the request's folder is refused (sub went in a drop) while PWD names the
// login folder: each packet fails as not transferred, and nothing of the login folder is fetched.
TEST(LostFolder, AWorkersRefusedFirstWalkFailsThePacket) {
    WorkerRig rig({"--vanish", "/home/u/sub"}, Names::afterADrop);
    rig.window->host->maxThreadCount = 1;
    rig.window->host->reuseCmdSkt = false;
    rig.peer.connect("")->command("SITE IDLE");
    const fs::path down = rig.peer.dir / "down";
    fs::create_directories(down);
    rig.run({rig.download("b.txt", down), rig.download("d.txt", down)}, WorkerRig::way({"sub"}));
    EXPECT_TRUE(fs::is_empty(down));
    EXPECT_EQ(rig.peer.acts(), std::vector<std::string>{});
    const auto log = rig.window->log();
    EXPECT_EQ(std::count(log.begin(), log.end(), notTransferred), 2) << ::testing::PrintToString(log);
}

namespace {

// Eight files from sub on a server that names its folders only after a drop, with one or two workers
// on sessions of their own: the first transfer's drop closes every connection and sub goes. A worker
// whose reconnection cannot return fails its file, then connects anew for the next, whose way is
// refused: no file of the login folder is read or written.
class LostFolderWorkers : public ::testing::TestWithParam<std::tuple<int, Command>>, protected WorkerRig {
protected:
    LostFolderWorkers()
        : WorkerRig({"--drop-after", std::string(word()) + ":1", "--drop-all", "--vanish", "/home/u/sub"},
                    Names::afterADrop) {
        window->host->maxThreadCount = std::get<0>(GetParam());
        window->host->reuseCmdSkt = false;
    }
    static Command command() { return std::get<1>(GetParam()); }
    static const char* word() { return command() == Command::retr ? "RETR" : "STOR"; }
};

} // namespace

TEST_P(LostFolderWorkers, NothingOfTheLoginFolderIsTransferred) {
    fs::create_directories(peer.dir / "down");
    std::vector<TransPacket> packets;
    for (int file = 1; file <= 8; ++file) {
        const std::string name = std::to_string(file) + ".txt";
        writeFile(peer.dir / "up" / name, "mine " + name);
        packets.push_back(
            command() == Command::retr
                ? download(name, peer.dir / "down")
                : TransPacket{.command = Command::stor, .remote = name, .local = peer.dir / "up" / name});
    }
    run(packets, way({"sub"}));
    const auto acts = peer.acts();
    EXPECT_FALSE(acts.empty()) << "the first file goes before the drop";
    for (const std::string& act : acts)
        EXPECT_TRUE(act.starts_with(std::string(word()) + " /home/u/sub/")) << act;
    for (const auto& entry : fs::directory_iterator(peer.dir / "down"))
        EXPECT_EQ(readFile(entry.path()), "file /home/u/sub/" + entry.path().filename().string());
    EXPECT_TRUE(logged(notTransferred)) << ::testing::PrintToString(window->log());
}

INSTANTIATE_TEST_SUITE_P(OneOrTwoWorkers, LostFolderWorkers,
                         ::testing::Combine(::testing::Values(1, 2),
                                            ::testing::Values(Command::retr, Command::stor)),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) == Command::retr ? "Down" : "Up");
                         });
