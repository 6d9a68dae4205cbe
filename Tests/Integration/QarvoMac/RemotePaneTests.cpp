// The remote pane filled through the connection queue from real servers (vsftpd's LIST, proftpd's
// MLSD, OpenSSH's SFTP), a listing error as one log line, a session the server dropped (also in a
// folder the server will not name), and the keep-alive timer.
#include "Dialogs/ModalRun.h"
#include "FTPTestSession.h"
#include "ProftpdServer.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "Shell/PathComboBox.h"
#include "Shell/StatusBar.h"
#include "SshdHost.h"
#include "SshdTest.h"
#include "UnnamedFolderServer.h"
#include "VsftpdServer.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// Names come in pane order, so comparing them also checks the sorting: "..", where present, comes
// first, then folders, then files.
std::vector<std::string> remoteNames(const MainWindowController& window) {
    std::vector<std::string> names;
    for (const FileItem& item : window.remote->items)
        names.push_back(item.name);
    return names;
}

std::string taskLog(const MainWindowController& window) {
    return window.taskView->toPlainText().toStdString();
}

// Counts matches of a piece of text, whether it is a command name or a line break; counting "\n"
// gives the number of finished lines.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// Only tests that start vsftpd and need the UI thread hop use this fixture, because its set-up
// skips them where vsftpd cannot run. The other servers' tests follow their own rules.
class RemotePaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    }
    UIThreadHop hop;
};

} // namespace

TEST_F(RemotePaneTest, VsftpdListingFillsThePane) {
    VsftpdServer server;
    server.putUserFile("docs/guide.txt", "guide");
    server.putUserFile("日本語 名前.txt", "x");
    MainWindowController window;
    const HostSetting host = vsftpdHost(server, VsftpdServer::Security::plain);
    ASSERT_TRUE(attachSession(window, host, VsftpdServer::password()));
    // At the root there is no ".." row; it appears once the pane is in docs.
    EXPECT_EQ(remoteNames(window), (std::vector<std::string>{"docs", "日本語 名前.txt"}));
    EXPECT_EQ(window.remotePath->text(), "/");
    EXPECT_EQ(window.status->field(0), window.rc.string("IDS_NOTSECURE"));
    EXPECT_EQ(window.windowTitle().toStdString(), host.displayName() + " (*) - Qarvo Mac");
    // The log marks a sent command with ">", so this shows which listing command the client chose,
    // not just that a listing arrived.
    EXPECT_NE(taskLog(window).find(">LIST"), std::string::npos);

    window.changeRemoteDirectory("docs");
    ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    EXPECT_EQ(remoteNames(window), (std::vector<std::string>{"..", "guide.txt"}));
    EXPECT_EQ(window.remotePath->text(), "/docs");
    // The path box now offers both folders visited, "/" and "/docs".
    EXPECT_EQ(window.remotePath->count(), 2);

    // The log so far is kept so that only the lines caused by the failed change are counted.
    const std::string before = taskLog(window);
    window.changeRemoteDirectory("/no such folder");
    ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    const std::string added = taskLog(window).substr(before.size());
    EXPECT_EQ(count(added, "\n"), 3u) << added; // the command, the reply and the one failure line
    EXPECT_EQ(window.remotePath->text(), "/docs") << "a failed change keeps the pane";
    EXPECT_EQ(remoteNames(window), (std::vector<std::string>{"..", "guide.txt"}));
    // A refused folder is an error of that one command; the connection must survive it.
    EXPECT_TRUE(window.client);
}

TEST_F(RemotePaneTest, ProftpdListsByMLSD) {
    ProftpdServer server;
    test::writeFile(server.root() / "report.pdf", std::string(2048, 'p'));
    std::filesystem::create_directories(server.root() / "archive");
    MainWindowController window;
    ASSERT_TRUE(attachSession(window, ftpHost("127.0.0.1", server.port(), ProftpdServer::user),
                              ProftpdServer::password));
    EXPECT_EQ(remoteNames(window), (std::vector<std::string>{"..", "archive", "report.pdf"}));
    // Index 2 is report.pdf, after ".." and archive. Its size must match the 2048 bytes written
    // above.
    EXPECT_EQ(window.remote->items[2].size, 2048);
    EXPECT_NE(taskLog(window).find(">MLSD"), std::string::npos);
}

TEST_F(RemotePaneTest, ServerDroppedSessionLeavesTheLastListing) {
    // The session ends after two idle seconds, and the pointer lets the test remove the server
    // while the window lives on.
    auto server = std::make_unique<VsftpdServer>(VsftpdServer::Config{.idleSessionTimeout = 2});
    server->putUserFile("kept.txt", "x");
    MainWindowController window;
    ASSERT_TRUE(
        attachSession(window, vsftpdHost(*server, VsftpdServer::Security::plain), VsftpdServer::password()));
    // The server stops listening, and its session process ends the session after its idle time,
    // so the engine's own reconnection finds no server either.
    server.reset();
    // The condition is never true, so this is a plain pause that keeps events running. Its 4.5
    // seconds exceed the 2-second idle limit with room to spare.
    waitUntil([] { return false; }, 4500);
    // The window learns of the loss only when it next uses the connection, so a refresh is needed
    // to bring it out.
    window.reloadRemoteList();
    ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    // The client, the host, the title and the status field all return to the unconnected state,
    // while the rows and the path keep the last listing.
    EXPECT_FALSE(window.client);
    EXPECT_FALSE(window.currentHost);
    EXPECT_EQ(window.windowTitle(), "Qarvo Mac (*)");
    EXPECT_EQ(window.status->field(0), "");
    EXPECT_EQ(remoteNames(window), std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(window.remotePath->text(), "/");
    const std::string before = taskLog(window);
    window.changeRemoteDirectory("/");
    // Checked at once, without waiting: with no client the command must not even begin, nor add to
    // the log.
    EXPECT_FALSE(window.busy) << "the next remote command does nothing";
    EXPECT_EQ(taskLog(window), before);
}

TEST_F(RemotePaneTest, KeepAliveOnlyWhenIdleConnectedAndNoDialogRuns) {
    VsftpdServer server({.idleSessionTimeout = 7});
    MainWindowController window;
    HostSetting host = vsftpdHost(server, VsftpdServer::Security::plain);
    host.noopInterval = 1;
    ASSERT_TRUE(attachSession(window, host, VsftpdServer::password()));
    // Keep-alive traffic is observed as LIST commands in the server's own log, so the test does
    // not depend on what the window reports.
    const auto listings = [&] { return count(server.protocolLog(), "LIST"); };
    // Attaching already lists once, so later counts are compared with this starting value.
    const std::size_t first = listings();

    QDialog dialog(&window);
    // The timer fires inside the dialog's own event loop, so the tick happens while the dialog
    // runs, and the rejection then lets exec return.
    QTimer::singleShot(1200, &dialog, [&] {
        window.keepAliveTick();
        dialog.reject();
    });
    ModalRun::exec(dialog);
    // The busy flag is set by hand around a single tick, which tests this condition apart from the
    // dialog.
    window.busy = true;
    window.keepAliveTick();
    window.busy = false;
    // A short pause gives a wrongly sent listing time to reach the server's log before the count
    // is compared.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(listings(), first) << "nothing while a dialog runs or the window is busy";

    // The timer every 5 s keeps the session past the server's 7 s idle limit.
    waitUntil([] { return false; }, 11000);
    // Eleven seconds hold two ticks of a 5-second timer, at about 5 and 10 seconds, hence at least
    // two more listings.
    EXPECT_GE(listings(), first + 2);
    window.reloadRemoteList();
    ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    EXPECT_TRUE(window.client) << taskLog(window);
}

namespace {

// Takes its server and home folder from SshdTest and adds the UI thread hop that the window tests
// use.
class SFTPPaneTest : public SshdTest {
protected:
    UIThreadHop hop;
};

} // namespace

TEST_F(SFTPPaneTest, SFTPListingFillsThePane) {
    const auto folder = home.path() / "served";
    test::writeFile(folder / "one.txt", "1");
    std::filesystem::create_directories(folder / "sub");
    const HostSetting host = sshdHost(server, folder);
    MainWindowController window;
    ASSERT_TRUE(attachSession(window, host, ""));
    EXPECT_EQ(remoteNames(window), (std::vector<std::string>{"..", "sub", "one.txt"}));
    // The path is the absolute folder on this machine, since the SFTP server is not confined to a
    // root of its own here.
    EXPECT_EQ(window.remotePath->text(), folder.string());
    // The counterpart of the plain FTP test, which expects the not-secure text in the same field.
    EXPECT_EQ(window.status->field(0), window.rc.string("IDS_SECURE"));
}

// A folder the server will not name, entered by a double-click from the host's typed start folder:
// after an idle drop the refresh lists it again and the parent button goes back by name; where the
// folder is gone, the refresh says so and lists nothing of the login folder in its place.
TEST(RemotePaneUnnamedFolder, ARefreshAfterADropListsTheFolderOrSaysItIsLost) {
    UIThreadHop hop;
    // Drops the ".." row so that the comparisons below cover only the folder's real entries.
    const auto names = [](const MainWindowController& window) {
        auto listed = remoteNames(window);
        std::erase(listed, "..");
        return listed;
    };
    {
        UnnamedFolderServer peer;
        MainWindowController window;
        auto session = attachSession(window, peer.host("sub"), "secret");
        ASSERT_TRUE(session);
        const auto deeper = std::find_if(window.remote->items.begin(), window.remote->items.end(),
                                         [](const FileItem& item) { return item.name == "deeper"; });
        ASSERT_NE(deeper, window.remote->items.end());
        window.openItem(*deeper, true);
        // Waiting for busy alone could pass before the change has taken effect, so the way must
        // read "sub/deeper" too. It is made of the names entered, because the server gives no
        // path.
        ASSERT_TRUE(
            waitUntil([&] { return !window.busy && window.sessionState.folderWay.path() == "sub/deeper"; }));
        // The command goes through the connection queue, so it does not run beside the queue's
        // other work on the same session; sync returns once it is done.
        window.ftpQueue.sync([&] { session->command("SITE IDLE"); });
        window.reloadRemoteList();
        ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
        // These are the rows of deeper, not of the login folder, so the refresh found its way back
        // after the drop.
        EXPECT_EQ(names(window), (std::vector<std::string>{"c.txt", "f.txt", "g.txt", "h.txt"}));
        window.changeDirectory(true, "..");
        ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
        // Going up shortens the way by one name, from "sub/deeper" to "sub".
        EXPECT_EQ(window.sessionState.folderWay.path(), "sub");
        EXPECT_EQ(names(window), (std::vector<std::string>{"deeper", "b.txt", "d.txt", "e.txt"}));
    }
    // The second case uses a new server and window, with /home/u/sub as the folder that vanishes.
    UnnamedFolderServer peer({"--vanish", "/home/u/sub"});
    MainWindowController window;
    auto session = attachSession(window, peer.host("sub"), "secret");
    ASSERT_TRUE(session);
    window.ftpQueue.sync([&] { session->command("SITE IDLE"); });
    // Refreshing twice checks that the lost state lasts: a second attempt must not quietly list
    // the folder the new session starts in.
    for (int refresh = 0; refresh < 2; ++refresh) {
        window.reloadRemoteList();
        ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    }
    EXPECT_NE(taskLog(window).find("Cannot return to the unnamed folder after reconnecting."),
              std::string::npos);
    EXPECT_NE(taskLog(window).find(UnnamedFolderServer::lostMessage), std::string::npos);
    EXPECT_TRUE(window.sessionState.folderWay.isLost());
    // The rows are still those that sub had when the session was attached; neither refresh
    // replaced them.
    EXPECT_EQ(names(window), (std::vector<std::string>{"deeper", "b.txt", "d.txt", "e.txt"}));
    // The one recorded action is the first listing, which proves from the server's side that no
    // refresh listed another folder.
    EXPECT_EQ(peer.acts(), std::vector<std::string>{"LIST /home/u/sub"});
}
