// The remote mirror walk against vsftpd: depth first with absolute folder paths, links listed but
// never walked, one change back to the start folder, and a refused folder failing the whole walk.
#include "FTPTestSession.h"
#include "ScriptedServer.h"
#include "Transfers/DownloadRequest.h"
#include "Transfers/DroppedItems.h"
#include "Transfers/MirrorComparison.h"
#include "Transfers/MirrorWalk.h"
#include "Transfers/UploadRequest.h"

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

namespace {

// A listing server with the given tree, and a session logged in to it.
struct ListingPeer {
    // `pwdReply`, when given, answers every PWD; the login starts in `home`.
    explicit ListingPeer(const std::string& treeJSON, const std::string& pwdReply = "",
                         const std::string& home = "/") {
        writeFile(dir / "tree.json", treeJSON);
        std::vector<std::string> options{"--tree", (dir / "tree.json").string(), "--home", home};
        if (!pwdReply.empty()) options.insert(options.end(), {"--pwd", pwdReply});
        server = std::make_unique<ScriptedServer>("listing_ftp_server.py", options);
        client = std::make_unique<FTPClient>(ftpHost("127.0.0.1", server->port(), "tester"));
        client->setOptions(testOptions());
        client->log = [this](LogKind, const std::string& line) { logged.push_back(line); };
        client->connect("secret");
    }
    std::vector<std::string> changes() const {
        std::vector<std::string> out;
        for (const auto& line : server->commands())
            if (line.rfind("CWD", 0) == 0) out.push_back(line);
        return out;
    }

    TempDir dir;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<FTPClient> client;
    std::vector<std::string> logged;
};

} // namespace

TEST(RemoteMirrorWalkListing, OddNamesLinksAndPathsFromTheRoot) {
    ListingPeer peer(R"({
        "/": ["drwxr-xr-x 2 u g 0 Jan 01 2020 .", "drwxr-xr-x 2 u g 0 Jan 01 2020 ..",
              "drwxr-xr-x 2 u g 0 Jan 01 2020 pub", "-rw-r--r-- 1 u g 5 Jan 01 2020 a/b",
              "-rw-r--r-- 1 u g 5 Jan 01 2020 we\u0000ird", "lrwxrwxrwx 1 u g 3 Jan 01 2020 lnk -> pub",
              "-rw-r--r-- 1 u g 5 Jun 01 10:30 day.txt"],
        "/pub": ["-rw-r--r-- 1 u g 7 Jan 01 2020 old.txt"]})");
    const MirrorTree tree = MirrorWalk::remote(*peer.client, true);
    std::vector<std::string> described;
    for (const auto& e : tree.entries)
        described.push_back(e.path + (e.isDirectory ? "/ " : " ") + std::to_string(e.size) +
                            (e.hasTime ? " time" : " day"));
    EXPECT_EQ(described,
              (std::vector<std::string>{"pub/ 0 day", "pub/old.txt 7 day", "lnk 3 day", "day.txt 5 time"}));
    EXPECT_EQ(peer.changes(), (std::vector<std::string>{"CWD /", "CWD /pub", "CWD /"}));
}

TEST(RemoteMirrorWalkListing, NoSubFoldersNoChangeBack) {
    ListingPeer peer(
        R"({"/": ["drwxr-xr-x 2 u g 0 Jan 01 2020 home"], "/home/user": ["-rw-r--r-- 1 u g 1 Jan 01 2020 f"],
                         "/home": ["drwxr-xr-x 2 u g 0 Jan 01 2020 user"]})");
    peer.client->changeDirectory("/home/user");
    const std::size_t before = peer.changes().size();
    EXPECT_EQ(MirrorWalk::remote(*peer.client, true).entries.size(), 1u);
    const auto changes = peer.changes();
    EXPECT_EQ(std::vector<std::string>(changes.begin() + static_cast<std::ptrdiff_t>(before), changes.end()),
              std::vector<std::string>{"CWD /home/user"});
}

// A server whose PWD reply holds no quoted folder: the login folder is unknown, and so is any folder
// a relative change leads to from there; from a change by full path on, the folder is worked out
// from each change that succeeded, so requests by full path name the file in the folder shown, and
// the walks by full path find every level below the first.
TEST(RemoteMirrorWalkListing, AnUnreadableFolderReplyIsWorkedOutFromTheChange) {
    ListingPeer peer(R"({"/": ["drwxr-xr-x 2 u g 0 Jan 01 2020 sub", "-rw-r--r-- 1 u g 11 Jan 01 2020 a.txt"],
        "/sub": ["drwxr-xr-x 2 u g 0 Jan 01 2020 deeper", "-rw-r--r-- 1 u g 15 Jan 01 2020 a.txt"],
        "/sub/deeper": ["-rw-r--r-- 1 u g 22 Jan 01 2020 c.txt"]})",
                     "257 /a/b is the current folder");
    EXPECT_EQ(peer.client->currentDirectory(), "");
    EXPECT_EQ(
        peer.logged.back(),
        "The server's answer for the current folder could not be read; the folder is taken as unknown.");
    const std::pair<const char*, const char*> changes[] = {
        {"sub", ""},      {"..", ""},
        {"/sub", "/sub"}, {"deeper/..//./deeper", "/sub/deeper"},
        {"..", "/sub"},   {"/sub/../sub/deeper", "/sub/deeper"},
        {"/", "/"},       {"sub", "/sub"}};
    for (const auto& [name, folder] : changes) {
        peer.client->changeDirectory(name);
        EXPECT_EQ(peer.client->currentDirectory(), folder) << name;
    }
    EXPECT_EQ(peer.logged.back(),
              "The server's answer for the current folder could not be read; the folder is taken as /sub.");

    const auto packets =
        DownloadRequest::walk(*peer.client, DownloadRequest::choose(peer.client->list(true), Options{}),
                              {.base = peer.dir / "local", .transMode = "X", .options = Options{}});
    std::vector<std::string> remotes;
    for (const auto& packet : packets)
        remotes.push_back(packet.remote);
    EXPECT_EQ(remotes, (std::vector<std::string>{"/sub/deeper", "/sub/deeper/c.txt", "/sub/a.txt"}));
    peer.client->download("/sub/a.txt", peer.dir / "a.txt", false, 0, nullptr);
    EXPECT_EQ(readFile(peer.dir / "a.txt"), "file /sub/a.txt");

    peer.client->changeDirectory("/");
    std::vector<std::string> mirrored;
    for (const auto& entry : MirrorWalk::remote(*peer.client, true).entries)
        mirrored.push_back(entry.path);
    EXPECT_EQ(mirrored,
              (std::vector<std::string>{"sub", "sub/deeper", "sub/deeper/c.txt", "sub/a.txt", "a.txt"}));
}

// An account that starts in /home/u on a server whose PWD reply cannot be read: the login folder is
// unknown, never "/", so a mirror of it walks by relative names and brings /home/u's files, not
// the root's files of the same names.
TEST(RemoteMirrorWalkListing, AnUnnamedLoginFolderIsWalkedByRelativeNames) {
    ListingPeer peer(R"({"/": ["drwxr-xr-x 2 u g 0 Jan 01 2020 sub", "-rw-r--r-- 1 u g 7 Jan 01 2020 a.txt"],
        "/sub": ["-rw-r--r-- 1 u g 11 Jan 01 2020 b.txt"],
        "/home": ["drwxr-xr-x 2 u g 0 Jan 01 2020 u"],
        "/home/u": ["drwxr-xr-x 2 u g 0 Jan 01 2020 sub", "-rw-r--r-- 1 u g 14 Jan 01 2020 a.txt"],
        "/home/u/sub": ["drwxr-xr-x 2 u g 0 Jan 01 2020 deeper", "-rw-r--r-- 1 u g 18 Jan 01 2020 b.txt"],
        "/home/u/sub/deeper": ["-rw-r--r-- 1 u g 25 Jan 01 2020 c.txt"]})",
                     "257 /home/u is the current folder", "/home/u");
    EXPECT_EQ(peer.client->currentDirectory(), "");

    MirrorTree remote = MirrorWalk::remote(*peer.client, true);
    fs::create_directory(peer.dir / "local");
    MirrorTree local = MirrorWalk::local(peer.dir / "local", Options{});
    const auto plan = MirrorComparison::download(
        remote, local, {.startFolder = peer.client->currentDirectory(), .localDir = peer.dir / "local"});
    for (const TransPacket& packet : plan.packets) {
        if (packet.command == TransPacket::Command::mkdLocal)
            fs::create_directories(packet.local);
        else if (packet.command == TransPacket::Command::retr)
            peer.client->download(packet.remote, packet.local, false, 0, nullptr);
    }
    EXPECT_EQ(readFile(peer.dir / "local/a.txt"), "file /home/u/a.txt");
    EXPECT_EQ(readFile(peer.dir / "local/sub/b.txt"), "file /home/u/sub/b.txt");
    EXPECT_EQ(readFile(peer.dir / "local/sub/deeper/c.txt"), "file /home/u/sub/deeper/c.txt");
    // By name down and back up: the session ends where it started.
    EXPECT_EQ(peer.changes(), (std::vector<std::string>{"CWD sub", "CWD deeper"}));
    const auto commands = peer.server->commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "CDUP"), 2);
    EXPECT_EQ(peer.client->currentDirectory(), "");
    peer.client->download("a.txt", peer.dir / "after.txt", false, 0, nullptr);
    EXPECT_EQ(readFile(peer.dir / "after.txt"), "file /home/u/a.txt");
}

// Uploads into an unnamed login folder: it is listed where the session stands, no folder is entered
// by a path that would lead elsewhere, and a file it or a folder below it holds gets the exists
// question, while a new folder's files go without one.
TEST(RemoteMirrorWalkListing, UploadsIntoAnUnnamedLoginFolderAreCheckedWhereTheSessionStands) {
    ListingPeer peer(R"({"/": ["-rw-r--r-- 1 u g 7 Jan 01 2020 b.txt"],
        "/home/u": ["drwxr-xr-x 2 u g 0 Jan 01 2020 sub", "-rw-r--r-- 1 u g 14 Jan 01 2020 a.txt"],
        "/home/u/sub": ["-rw-r--r-- 1 u g 18 Jan 01 2020 x.txt"]})",
                     "257 /home/u is the current folder", "/home/u");
    TempDir local;
    writeFile(local / "a.txt", "mine");
    writeFile(local / "fresh/b.txt", "new");
    writeFile(local / "sub/x.txt", "mine");
    const Options options;
    std::vector<std::string> targets;
    const std::string start = peer.client->currentDirectory();
    auto packets = UploadRequest::walk(
        UploadRequest::choose({DroppedItems::named("a.txt", false), DroppedItems::named("fresh", true),
                               DroppedItems::named("sub", true)},
                              local.path(), options),
        start, UploadRequest::Walk{.options = options}, targets);
    UploadRequest::Listings listings;
    UploadRequest::listTargets(*peer.client, targets, true, start, packets, listings);
    std::vector<std::string> asked;
    UploadRequest::checkExistence(std::move(packets), listings, options, [&](const ExistsRule::Question& q) {
        asked.push_back(q.path);
        return std::optional<ExistsRule::Answer>({TransPacket::Mode::ignore, false, q.path});
    });
    EXPECT_EQ(asked, (std::vector<std::string>{"a.txt", "sub/x.txt"}));
    EXPECT_EQ(peer.changes(), std::vector<std::string>{});
}

// A link's listed size is its own, the length of the path it holds: no floor for what a download of
// its target must bring.
TEST(RemoteMirrorWalkListing, ALinksListedSizeIsNoFloor) {
    ListingPeer peer(
        R"({"/": ["lrwxrwxrwx 1 u g 40 Jan 01 2020 lnk -> t", "-rw-r--r-- 1 u g 9 Jan 01 2020 f"]})");
    const auto packets =
        DownloadRequest::walk(*peer.client, DownloadRequest::choose(peer.client->list(true), Options{}),
                              {.base = peer.dir / "local", .transMode = "X", .options = Options{}});
    std::vector<std::pair<std::string, bool>> floors;
    for (const auto& packet : packets)
        floors.emplace_back(packet.remote, packet.sizeInBytes);
    EXPECT_EQ(floors, (std::vector<std::pair<std::string, bool>>{{"/lnk", false}, {"/f", true}}));
    std::vector<std::pair<std::string, bool>> mirrored;
    for (const auto& entry : MirrorWalk::remote(*peer.client, true).entries)
        mirrored.emplace_back(entry.path, entry.sizeInBytes);
    EXPECT_EQ(mirrored, (std::vector<std::pair<std::string, bool>>{{"lnk", false}, {"f", true}}));
}
