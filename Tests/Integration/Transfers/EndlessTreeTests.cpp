// Remote trees that never end, as a broken or hostile server shows them: a folder listed inside
// every folder, two in every folder, and a folder that leads back to one walked already. The download walk
// and the mirror's remote walk stop there with a line in the log, keep what they saw, and never delete on the
// other side what they did not see.
#include "FTPTestSession.h"
#include "HeapInUse.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "Transfers/DownloadRequest.h"
#include "Transfers/MirrorWalk.h"
#include "WideTreePeer.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;
using Command = TransPacket::Command;

namespace {

struct Peer {
    Peer(const std::string& script, const std::vector<std::string>& arguments) : server(script, arguments) {
        client = makeSession(ftpHost("127.0.0.1", server.port(), "tester"), testOptions(), log);
        client->connect("secret");
    }
    std::vector<TransPacket> download(const std::string& folder) {
        return DownloadRequest::walk(*client,
                                     {{.item = {.name = folder, .isDirectory = true}, .localName = folder}},
                                     {.base = local.path(), .transMode = "I"});
    }
    std::size_t changesOfFolder() const {
        const auto commands = server.commands();
        return std::count_if(commands.begin(), commands.end(),
                             [](const std::string& line) { return line.rfind("CWD", 0) == 0; });
    }

    ScriptedServer server;
    SessionLog log;
    std::unique_ptr<FTPClient> client;
    TempDir local;
};

std::size_t countOf(const std::vector<TransPacket>& packets, Command command) {
    return std::count_if(packets.begin(), packets.end(),
                         [&](const TransPacket& packet) { return packet.command == command; });
}

} // namespace

// Every folder lists "sub" and a file. The server refuses folders below 200 levels, so a walk
// without a cap of its own fails there; with the cap it stops 64 levels down and says so.
TEST(EndlessTree, AFolderInEveryFolderStopsAtTheDepthCap) {
    TempDir dir;
    writeFile(dir / "listing.txt", "drwxr-xr-x 2 u g 0 Jan 01  2024 sub\r\n"
                                   "-rw-r--r-- 1 u g 1 Jan 01  2024 f.txt\r\n");
    const std::vector<std::string> arguments = {"--listing", (dir / "listing.txt").string(), "--deepest",
                                                "200"};
    {
        SCOPED_TRACE("download");
        Peer peer("hostile_listing_server.py", arguments);
        std::vector<TransPacket> packets;
        EXPECT_EQ(errorOf([&] { packets = peer.download("top"); }), "(no error)");
        EXPECT_EQ(countOf(packets, Command::mkdLocal), 64u);
        EXPECT_EQ(countOf(packets, Command::retr), 64u);
        std::string deepest = "/top";
        for (int level = 1; level < 64; ++level)
            deepest += "/sub";
        EXPECT_TRUE(std::any_of(packets.begin(), packets.end(), [&](const TransPacket& packet) {
            return packet.command == Command::retr && packet.remote == deepest + "/f.txt";
        })) << "the deepest folder walked is fetched whole";
        EXPECT_TRUE(
            peer.log.contains(LogKind::error, "Not entering a folder nested too deep: " + deepest + "/sub"));
        EXPECT_EQ(peer.client->currentDirectory(), "/") << "back by its absolute path";
        peer.client->disconnect();
    }
    {
        SCOPED_TRACE("mirror");
        Peer peer("hostile_listing_server.py", arguments);
        MirrorTree tree;
        EXPECT_EQ(errorOf([&] { tree = MirrorWalk::remote(*peer.client, true); }), "(no error)");
        const auto folders = std::count_if(tree.entries.begin(), tree.entries.end(),
                                           [](const MirrorEntry& entry) { return entry.isDirectory; });
        EXPECT_EQ(folders, 65) << "64 levels walked, and the folder not entered";
        ASSERT_EQ(tree.unreadFolders.size(), 1u);
        const std::string unread = tree.unreadFolders[0].string();
        EXPECT_EQ(std::count(unread.begin(), unread.end(), '/'), 64);
        EXPECT_TRUE(peer.log.mentions("Not entering a folder nested too deep: "));
        EXPECT_EQ(peer.client->currentDirectory(), "/");
        peer.client->disconnect();
    }
}

// "loop" is a link the server resolves: entering /a/loop lands in /a again. The walk goes there
// once, lists what it finds, and leaves the rest of the tree as it is.
TEST(EndlessTree, AFolderThatLeadsBackIsWalkedOnce) {
    TempDir dir;
    writeFile(dir / "tree.json", R"({
        "/": ["drwxr-xr-x 2 u g 0 Jan 01 2020 a"],
        "/a": ["drwxr-xr-x 2 u g 0 Jan 01 2020 loop", "-rw-r--r-- 1 u g 5 Jan 01 2020 f.txt",
               "drwxr-xr-x 2 u g 0 Jan 01 2020 b"],
        "/a/loop": "/a",
        "/a/b": ["-rw-r--r-- 1 u g 5 Jan 01 2020 g.txt"]})");
    const std::vector<std::string> arguments = {"--tree", (dir / "tree.json").string()};
    {
        SCOPED_TRACE("download");
        Peer peer("listing_ftp_server.py", arguments);
        std::vector<TransPacket> packets;
        EXPECT_EQ(errorOf([&] { packets = peer.download("a"); }), "(no error)");
        std::vector<std::string> remotes;
        for (const auto& packet : packets)
            remotes.push_back(packet.remote);
        EXPECT_EQ(remotes, (std::vector<std::string>{"/a", "/a/f.txt", "/a/b", "/a/b/g.txt"}));
        EXPECT_TRUE(
            peer.log.contains(LogKind::error, "Not entering a folder the walk has been in: /a/loop -> /a"));
        peer.client->disconnect();
    }
    {
        SCOPED_TRACE("mirror");
        Peer peer("listing_ftp_server.py", arguments);
        peer.client->changeDirectory("/a");
        MirrorTree tree;
        EXPECT_EQ(errorOf([&] { tree = MirrorWalk::remote(*peer.client, true); }), "(no error)");
        std::vector<std::string> paths;
        for (const auto& entry : tree.entries)
            paths.push_back(entry.path);
        EXPECT_EQ(paths, (std::vector<std::string>{"loop", "f.txt", "b", "b/g.txt"}));
        EXPECT_EQ(tree.unreadFolders, std::vector<SharedPath>{"loop"}) << "nothing below it is deleted";
        EXPECT_TRUE(peer.log.mentions("Not entering a folder the walk has been in: /a/loop -> /a"));
        EXPECT_EQ(peer.client->currentDirectory(), "/a");
        peer.client->disconnect();
    }
}

// Every folder lists two folders: a tree that widens without end, which the depth cap never
// reaches. The walks report once a second, ask at every so many folders whether to go on (no ends
// the walk with its reason), and end at once when stopped.
TEST(EndlessTree, TwoFoldersInEveryFolderAskWhetherToGoOnAndStop) {
    struct Case {
        const char* name;
        std::vector<bool> answers; // to the questions, in turn
        std::size_t stopAfter;     // folders after which Stop is pressed; 0: never
        std::string error;
        std::size_t folders; // counted, the one the walk ended at included
    };
    const Case cases[] = {
        {"no at the first question", {false}, 0, "Stopped after 250 folders.", 250},
        {"on, then no", {true, false}, 0, "Stopped after 500 folders.", 500},
        {"stopped", {true}, 150, "Transfer cancelled.", 150},
    };
    for (const bool mirror : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mirror ? "mirror, " : "download, ") + c.name);
            auto peer = wideTreePeer();
            SessionLog log;
            auto client = makeSession(ftpHost("127.0.0.1", peer->port(), "tester"), testOptions(), log);
            client->connect("secret");
            TempDir local;
            std::vector<std::size_t> asked;
            std::size_t reports = 0;
            std::size_t looks = 0;
            RemoteTreeWalk::Watch watch{
                .progress = [&](std::size_t) { ++reports; },
                .goOn =
                    [&](std::size_t folders) {
                        asked.push_back(folders);
                        return c.answers[asked.size() - 1];
                    },
                .stopped = [&] { return c.stopAfter && ++looks >= c.stopAfter; },
                .askEvery = 250,
            };
            const auto start = std::chrono::steady_clock::now();
            const std::string error = errorOf([&] {
                if (mirror)
                    MirrorWalk::remote(*client, true, &watch);
                else
                    DownloadRequest::walk(
                        *client, {{.item = {.name = "top", .isDirectory = true}, .localName = "top"}},
                        {.base = local.path(), .transMode = "I", .watch = &watch});
            });
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_EQ(error, c.error);
            std::vector<std::size_t> expected;
            for (std::size_t at = 250; at <= c.folders && expected.size() < c.answers.size(); at += 250)
                expected.push_back(at);
            EXPECT_EQ(asked, expected);
            // The walk changed into every folder before the one it ended at, and no further.
            const auto commands = log.commands();
            const auto changes = std::count_if(commands.begin(), commands.end(), [](const std::string& line) {
                return line.rfind("CWD", 0) == 0;
            });
            EXPECT_GE(static_cast<std::size_t>(changes) + 1, c.folders);
            EXPECT_LE(static_cast<std::size_t>(changes), c.folders + 2);
            EXPECT_GE(reports + 1, static_cast<std::size_t>(seconds)) << "a report every second";
            client->disconnect();
        }
    }
}

// At its first question a walk of that tree holds some 2,000 folders about sixty names deep: the
// download's packets, the mirror's entries and the folders walked share their parents' text, so
// each folder costs about its own names, not its whole path several times over.
TEST(EndlessTree, AWideTreeCostsLittleMemoryPerFolder) {
    constexpr long long folders = 2000;
    for (const bool mirror : {false, true}) {
        SCOPED_TRACE(mirror ? "mirror" : "download");
        auto peer = wideTreePeer();
        SessionLog log;
        auto client = makeSession(ftpHost("127.0.0.1", peer->port(), "tester"), testOptions(), log);
        client->connect("secret");
        // The log's lines are the window's, no part of the walk.
        client->log = [](LogKind, const std::string&) {};
        TempDir local;
        long long held = 0;
        const long long before = static_cast<long long>(heapInUse());
        const RemoteTreeWalk::Watch watch{.goOn =
                                              [&](std::size_t) {
                                                  held = static_cast<long long>(heapInUse()) - before;
                                                  return false;
                                              },
                                          .askEvery = folders};
        const std::string error = errorOf([&] {
            if (mirror)
                MirrorWalk::remote(*client, true, &watch);
            else
                DownloadRequest::walk(*client,
                                      {{.item = {.name = "top", .isDirectory = true}, .localName = "top"}},
                                      {.base = local.path(), .transMode = "I", .watch = &watch});
        });
        EXPECT_EQ(error, "Stopped after 2000 folders.");
        EXPECT_LT(held / folders, 1500) << "bytes a folder";
        client->disconnect();
    }
}
