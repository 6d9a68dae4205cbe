// The window's commands in a folder that a reconnection could not return to, on scripted servers
// that log in to /home/u, hold files and folders of the same names there, and name their folders
// always or only after a drop: nothing is read, written, renamed, deleted or walked in /home/u,
// neither on the window's own session nor on workers with sessions of their own.
#include "../../QarvoMac/Commands/CommandTestSupport.h"
#include "Commands/AttributeCommands.h"
#include "Commands/BookmarkCommands.h"
#include "Commands/ItemCommands.h"
#include "FTPTestSession.h"
#include "Transfers/MirrorCommands.h"
#include "Transfers/TransferCommands.h"
#include "Transfers/TransferEngine.h"
#include "UnnamedFolderServer.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;
using Names = UnnamedFolderServer::Names;

namespace {

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// The acts recorded outside sub, where the user went.
std::vector<std::string> outsideSub(const UnnamedFolderServer& peer) {
    std::vector<std::string> outside;
    for (const std::string& act : peer.acts())
        if (act.find(" /home/u/sub") == std::string::npos) outside.push_back(act);
    return outside;
}

class LostFolderCommands : public CommandTest {
protected:
    LostFolderCommands() {
        OptionStore::shared().options.transMode = "I";
        window.lastPassword = "secret";
        window.activeRemote = true;
    }
    bool connect(const UnnamedFolderServer& peer, int workers) {
        HostSetting host = peer.host("sub");
        host.maxThreadCount = workers;
        host.reuseCmdSkt = workers == 1 && reuse;
        host.transferErrorMode = 3; // skipped without a question
        return attachSession(window, host, "secret", OptionStore::shared().options) != nullptr;
    }
    bool idle() {
        return waitUntil([&] { return !window.busy; });
    }
    // Runs a transfer command to the end of its batch (its count line tells it queued).
    bool transfer(const std::function<void()>& command) {
        window.drainTaskLog();
        const std::size_t before = count(taskLog(window), "Files to transfer:");
        command();
        return waitUntil(
            [&] {
                window.drainTaskLog();
                return count(taskLog(window), "Files to transfer:") > before && !window.busy &&
                       !window.transfers().hasWorkers();
            },
            60000);
    }
    std::vector<std::string> remoteNames() const {
        auto names = rowNames(*window.remote);
        std::erase(names, "..");
        return names;
    }
    std::string log() {
        window.drainTaskLog();
        return taskLog(window);
    }

    bool reuse = true;
    ScriptedDialogs dialogs;
};

} // namespace

// A server that names its folders: sub is gone when the idle drop is noticed, and PWD then names
// /home/u. The session stays in sub, lost, and every command of the window refuses or names sub:
// a refresh, a download, an upload with its exists listing, a rename, a Delete, Total Size, both
// mirror plans, Copy URL and a bookmark.
TEST_F(LostFolderCommands, NothingReachesTheLoginFolderFromTheWindow) {
    UnnamedFolderServer peer({"--vanish", "/home/u/sub"}, Names::always);
    ASSERT_TRUE(connect(peer, 1)) << log();
    ASSERT_EQ(window.sessionState.currentDirectory, "/home/u/sub");
    window.ftpQueue.sync([&] { window.client->command("SITE IDLE"); });
    window.reloadRemoteList();
    ASSERT_TRUE(idle());
    EXPECT_NE(log().find("Cannot return to the folder /home/u/sub after reconnecting."), std::string::npos);
    EXPECT_NE(log().find("PWD names /home/u, not the folder the session stood in; nothing is done there."),
              std::string::npos);
    EXPECT_TRUE(window.sessionState.folderWay.isLost()) << log();
    EXPECT_EQ(window.sessionState.currentDirectory, "/home/u/sub");
    EXPECT_EQ(remoteNames(), (std::vector<std::string>{"deeper", "b.txt", "d.txt", "e.txt"}));

    window.reloadRemoteList();
    ASSERT_TRUE(idle());
    EXPECT_NE(log().find(UnnamedFolderServer::lostMessage), std::string::npos);
    EXPECT_EQ(remoteNames(), (std::vector<std::string>{"deeper", "b.txt", "d.txt", "e.txt"}));

    selectNames(*window.remote, {"b.txt"});
    ASSERT_TRUE(
        transfer([&] { TransferCommands::download(window, window.remote->selectedItems(), false, {}); }));
    writeFile(folder / "e.txt", "mine e");
    ASSERT_TRUE(
        transfer([&] { TransferCommands::upload(window, {FileItem{.name = "e.txt"}}, false, folder); }));

    selectNames(*window.remote, {"d.txt"});
    dialogs.add({"rename_dlg", "IDOK", {{"RENAME_NEW", "f.txt"}}});
    ItemCommands::renameItems(window);
    ASSERT_TRUE(idle());
    selectNames(*window.remote, {"d.txt"});
    dialogs.add("delete_dlg", "IDOK");
    ItemCommands::deleteItems(window);
    ASSERT_TRUE(idle());

    selectNames(*window.remote, {"deeper"});
    dialogs.add({"filesize_notify_dlg", "IDOK", {}, {{"FSNOTIFY_SEL_ONLY", true}}});
    dialogs.add("filesize_dlg", "IDOK");
    AttributeCommands::showTotalSize(window);
    ASSERT_TRUE(idle());

    std::vector<std::vector<TransPacket>> planned;
    for (const bool upload : {false, true}) {
        MirrorCommands::mirror(window, upload, false, [&](auto packets) { planned.push_back(packets); });
        ASSERT_TRUE(idle());
    }
    EXPECT_TRUE(planned.empty());

    QGuiApplication::clipboard()->setText("before");
    selectNames(*window.remote, {"b.txt"});
    AttributeCommands::copyURLs(window);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");
    BookmarkCommands::addBookmark(window, false, true);
    EXPECT_TRUE(window.currentHost->bookMark.empty());
    EXPECT_NE(log().find("could not return to this folder after reconnecting, so it has no URL to copy"),
              std::string::npos);

    EXPECT_EQ(peer.acts(), std::vector<std::string>{"LIST /home/u/sub"});
    EXPECT_FALSE(fs::exists(folder / "b.txt"));
    EXPECT_NE(log().find("Not transferred: the session could not return to its folder after reconnecting."),
              std::string::npos)
        << log();
}

namespace {

// A server that names no folder at login and names them after a drop; the host's folder typed as
// sub. A mirror download or upload on one or two workers with sessions of their own (the command
// connection not reused): the first file's transfer drops every connection and sub goes.
class LostFolderWorkersAtTheWindow : public LostFolderCommands,
                                     public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    static int workers() { return std::get<0>(GetParam()); }
    static bool upload() { return std::get<1>(GetParam()); }
};

} // namespace

// Each worker whose reconnection cannot return fails its file, then connects anew for the next
// one and is refused: no file of /home/u is read, written or deleted, none "successfully".
TEST_P(LostFolderWorkersAtTheWindow, AMirrorTakesNothingFromTheLoginFolder) {
    UnnamedFolderServer peer(
        {"--drop-after", upload() ? "STOR:1" : "RETR:1", "--drop-all", "--vanish", "/home/u/sub"},
        Names::afterADrop);
    reuse = false;
    OptionStore::shared().options.mirUpDelNotify = false;
    OptionStore::shared().options.mirDownDelNotify = false;
    for (int file = 1; file <= 6; ++file)
        if (upload()) writeFile(folder / (std::to_string(file) + ".txt"), "mine");
    ASSERT_TRUE(window.setLocalDirectory(folder));
    ASSERT_TRUE(connect(peer, workers())) << log();
    ASSERT_EQ(window.sessionState.folderWay.path(), "sub");

    bool queued = false;
    MirrorCommands::mirror(window, upload(), false, [&](std::vector<TransPacket> packets) {
        queued = true;
        window.transfers().enqueue(std::move(packets));
    });
    ASSERT_TRUE(waitUntil([&] { return queued && !window.busy && !window.transfers().hasWorkers(); }, 60000))
        << log();
    EXPECT_EQ(outsideSub(peer), std::vector<std::string>{}) << log();
    EXPECT_NE(log().find("Not transferred: the session could not return to its folder after reconnecting."),
              std::string::npos)
        << log();
    if (upload()) return;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        EXPECT_TRUE(readFile(entry.path()).starts_with("file /home/u/sub/")) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(OneOrTwoWorkers, LostFolderWorkersAtTheWindow,
                         ::testing::Combine(::testing::Values(1, 2), ::testing::Bool()),
                         [](const auto& info) {
                             return std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "Up" : "Down");
                         });
