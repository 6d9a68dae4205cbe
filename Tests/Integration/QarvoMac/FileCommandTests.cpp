// File commands against real servers (vsftpd, OpenSSH's SFTP) through the window's connection
// queue, and against a scripted server that lists a link to its parent as a folder.
#include "../../QarvoMac/Commands/CommandTestSupport.h"
#include "Commands/AttributeCommands.h"
#include "Commands/ItemCommands.h"
#include "FTPTestSession.h"
#include "LoopbackListener.h"
#include "Platform/FormatSize.h"
#include "ScriptedPeer.h"
#include "ScriptedServer.h"
#include "SshdHost.h"
#include "SshdTest.h"
#include "VsftpdServer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <sys/stat.h>
#include <unistd.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// Names in the order the pane shows them, so a comparison with a fixed vector checks the sorting
// as well as the contents.
std::vector<std::string> shownNames(const FileListPane& pane) {
    std::vector<std::string> names;
    for (const FileItem& item : pane.shownItems())
        names.push_back(item.name);
    return names;
}

// Commands hand their work to the connection queue and leave the window busy until it is done, so
// checks of the served folder, the log or the pane come after this. It returns false if the window
// is still busy when the wait runs out.
bool waitIdle(MainWindowController& window) {
    return waitUntil([&] { return !window.busy; });
}

// A tree with nested folders and names with blanks, quotes and Japanese letters, beside two files
// that stay; `put` writes a file below the folder the session starts in.
void putTree(const std::function<void(const std::string&)>& put) {
    // The names cover what a recursive delete can trip over: a blank, a leading dot, both kinds of
    // quotes, non-ASCII folders two levels down, and a folder whose only entry is a hidden file.
    // If the walk missed tree/empty/.keep, the removal of its folder would fail and tree would
    // remain.
    for (const char* file : {"tree/a b.txt", "tree/.hidden", "tree/sub \"q\" 'x'/日本 語/深い.txt",
                             "tree/sub \"q\" 'x'/two.txt", "tree/empty/.keep", "keep.txt", "old name.txt"})
        put(file);
}

// Make folder, rename and a recursive delete on the remote pane; `root` is the served folder on
// this machine.
void exerciseRemoteItems(MainWindowController& window, const std::filesystem::path& root) {
    // The remote pane must be the active one for the item commands to act on the server. A failed
    // ASSERT in here leaves only this function; the calling test goes on with its own checks.
    window.activeRemote = true;
    ScriptedDialogs dialogs;
    // The answer is queued before the command runs, because the command opens its dialog itself
    // and takes the answer from this script.
    dialogs.add({"mkdir_dlg", "IDOK", {{"INP_INPSTR", "新しい フォルダ"}}});
    ItemCommands::makeDirectory(window);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_TRUE(std::filesystem::is_directory(root / "新しい フォルダ")) << taskLog(window);
    EXPECT_EQ(dialogs.titles().back(), window.rc.string("IDS_MSGJPN071"));

    // Each command works on the selection, and the previous one has changed the folder, so the
    // item is selected anew each time.
    selectNames(*window.remote, {"old name.txt"});
    dialogs.add({"rename_dlg", "IDOK", {{"RENAME_NEW", "名前 \"引用\".txt"}}});
    ItemCommands::renameItems(window);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_TRUE(std::filesystem::exists(root / "名前 \"引用\".txt")) << taskLog(window);

    selectNames(*window.remote, {"tree"});
    dialogs.add("delete_dlg", "IDOK");
    ItemCommands::deleteItems(window);
    ASSERT_TRUE(waitIdle(window));
    // An answer left over would mean that a command never opened its dialog.
    EXPECT_TRUE(dialogs.allUsed());
    EXPECT_FALSE(std::filesystem::exists(root / "tree")) << taskLog(window);
    EXPECT_TRUE(std::filesystem::exists(root / "keep.txt"));
    // The pane must have been read again after the delete: tree and the old file name are gone,
    // and the new folder stands before the files.
    EXPECT_EQ(shownNames(*window.remote),
              (std::vector<std::string>{"新しい フォルダ", "keep.txt", "名前 \"引用\".txt"}));
}

// Gives each test its own server, with the window that the base fixture supplies.
class VsftpdCommandTest : public CommandTest {
protected:
    void SetUp() override {
        // A skip in SetUp returns at once and keeps the test body from running, so the null server
        // is never used.
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        server = std::make_unique<VsftpdServer>();
    }
    std::unique_ptr<VsftpdServer> server;
};

// Unlike the vsftpd fixture, this one brings no window; each test makes its own and attaches it to
// a folder below the temporary home.
class SFTPCommandTest : public SshdTest {
protected:
    HostSetting sftpHost(const std::filesystem::path& folder) const { return sshdHost(server, folder); }
    UIThreadHop hop;
};

} // namespace

TEST_F(VsftpdCommandTest, MakeFolderRenameAndRecursiveDelete) {
    putTree([&](const std::string& file) { server->putUserFile(file, "x"); });
    ASSERT_TRUE(
        attachSession(window, vsftpdHost(*server, VsftpdServer::Security::plain), VsftpdServer::password()));
    exerciseRemoteItems(window, server->userRoot());
    // The top folder is removed by its bare name, which works only once the session is back in the
    // folder that holds it.
    EXPECT_NE(taskLog(window).find(">RMD tree"), std::string::npos);
    EXPECT_EQ(taskLog(window).find(">CDUP"), std::string::npos) << "the walk returns by absolute path";
}

TEST_F(SFTPCommandTest, MakeFolderRenameAndRecursiveDelete) {
    const auto root = home.path() / "served";
    putTree([&](const std::string& file) { writeFile(root / file, "x"); });
    MainWindowController window;
    ASSERT_TRUE(attachSession(window, sftpHost(root), ""));
    exerciseRemoteItems(window, root);
}

TEST_F(VsftpdCommandTest, FailedDeleteInsideAFolderReturnsToTheStartAndReloads) {
    // Removing a file needs write permission on its folder. With inner set to 0555, locked.txt
    // cannot be deleted, so the walk fails two levels below its start and has to find its way back
    // from there.
    server->putUserFile("tree/inner/locked.txt", "x");
    server->putUserFile("tree/first.txt", "x");
    ::chmod((server->userRoot() / "tree/inner").c_str(), 0555);
    ASSERT_TRUE(
        attachSession(window, vsftpdHost(*server, VsftpdServer::Security::plain), VsftpdServer::password()));
    window.activeRemote = true;
    selectNames(*window.remote, {"tree"});
    ScriptedDialogs dialogs;
    dialogs.add("delete_dlg", "IDOK");
    ItemCommands::deleteItems(window);
    // The failure's completion queues the reload before the window is found idle.
    ASSERT_TRUE(waitIdle(window));
    ::chmod((server->userRoot() / "tree/inner").c_str(), 0755);
    EXPECT_NE(taskLog(window).find("Cannot delete file: "), std::string::npos) << taskLog(window);
    EXPECT_TRUE(std::filesystem::exists(server->userRoot() / "tree/inner/locked.txt"));
    // Had the session stayed in tree/inner, the next command with a relative name would act in the
    // wrong folder.
    EXPECT_EQ(window.sessionState.currentDirectory, "/");
    EXPECT_EQ(shownNames(*window.remote), std::vector<std::string>{"tree"});
}

namespace {

// A server whose folder "/tree" lists "up", a link to "/" shown as a folder, as some servers do;
// entering "up" lands in "/", where "keep.txt" must survive the delete of "tree".
class LoopingServer {
public:
    // The data listener lives as long as one connection's handler, so each PASV of a session names
    // the same port and each LIST accepts one connection on it.
    LoopingServer()
        : peer_([this](ScriptedPeer::Connection& c) {
              LoopbackListener data;
              serveAfterLogin(c, [&](const std::string& line) { return answer(c, data, line); });
          }) {}
    int port() const { return peer_.port(); }
    std::vector<std::string> received() const { return peer_.received(); }

private:
    // Returns true once a reply is sent, and false for a command it does not know, which is left
    // to serveAfterLogin.
    bool answer(ScriptedPeer::Connection& c, LoopbackListener& data, const std::string& line) {
        if (line == "PASV") {
            c.send(withPort("227 Entering Passive Mode (127,0,0,1,{P})\r\n", data.port()));
        } else if (line == "PWD") {
            c.send("257 \"" + cwd_ + "\" is current\r\n");
        } else if (line == "CWD tree" || line == "CWD /tree") {
            // The relative form enters the folder, the absolute one returns to it after the detour
            // through "up".
            cwd_ = "/tree";
            c.send("250 OK\r\n");
        } else if (line == "CWD up" || line == "CWD /" || line == "CDUP") {
            // PWD answers "/" after "CWD up", not "/tree/up". That difference is the only sign by
            // which the client can tell that it has left the selected tree.
            cwd_ = "/";
            c.send("250 OK\r\n");
        } else if (line.starts_with("LIST")) {
            c.send("150 Here it comes\r\n");
            // The 150 reply goes out before the accept, and 226 follows even when no data
            // connection came, so the client is not left waiting for a final reply.
            const int fd = data.accept(20000);
            const std::string listing =
                cwd_ == "/"
                    ? "drwxr-xr-x 2 u g 4096 Jan 01 12:00 tree\r\n-rw-r--r-- 1 u g 3 Jan 01 12:00 "
                      "keep.txt\r\n"
                    : "-rw-r--r-- 1 u g 3 Jan 01 12:00 file.txt\r\ndrwxr-xr-x 2 u g 4096 Jan 01 12:00 up\r\n";
            if (fd >= 0) {
                [[maybe_unused]] const auto sent = ::write(fd, listing.data(), listing.size());
                ::close(fd);
            }
            c.send("226 Done\r\n");
        } else if (line.starts_with("DELE ") || line.starts_with("RMD ")) {
            // Nothing is really removed and the listings stay the same; the test judges the delete
            // by the commands received.
            c.send("250 Done\r\n");
        } else {
            return false;
        }
        return true;
    }

    // Declared before peer_, so it is initialised before the peer whose handler uses it and
    // destroyed after it.
    std::string cwd_ = "/";
    ScriptedPeer peer_;
};

} // namespace

TEST_F(CommandTest, RecursiveDeleteDoesNotClimbOutThroughALinkListedAsAFolder) {
    LoopingServer server;
    // The server waits for the client to leave, so the window's session must end before it does.
    const auto leave = qScopeGuard([&] { window.client.reset(); });
    ASSERT_TRUE(attachSession(window, ftpHost("127.0.0.1", server.port(), "user"), "secret"));
    window.activeRemote = true;
    selectNames(*window.remote, {"tree"});
    ScriptedDialogs dialogs;
    dialogs.add("delete_dlg", "IDOK");
    ItemCommands::deleteItems(window);
    ASSERT_TRUE(waitIdle(window));
    // Only folder changes and deletions are kept; PWD, PASV, LIST and the login would make the
    // expected sequence depend on unrelated details.
    std::vector<std::string> changes;
    for (const std::string& line : server.received())
        if (line.starts_with("CWD") || line.starts_with("CDUP") || line.starts_with("DELE") ||
            line.starts_with("RMD"))
            changes.push_back(line);
    // The walk enters tree, deletes file.txt and tries "up". PWD then names "/", outside the
    // selection, so it goes back to /tree and removes "up" as a plain entry with DELE. It then
    // returns to "/" and removes tree. No DELE keep.txt appears.
    EXPECT_EQ(changes, (std::vector<std::string>{"CWD tree", "DELE file.txt", "CWD up", "CWD /tree",
                                                 "DELE up", "CWD /", "RMD tree"}));
    EXPECT_NE(taskLog(window).find("Not entering a folder outside the selection: up -> /"), std::string::npos)
        << taskLog(window);
}

namespace {

// The mask drops the file type bits: a regular file's 0100664 becomes 0664. The struct starts
// zeroed, so a path that cannot be read gives 0 and fails the comparison.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// The total of a tree as the size dialog shows it, from the remote pane's shown items.
std::string remoteTotal(MainWindowController& window) {
    // Two dialogs are expected: the question of what to count, with "selection only" off so that
    // the whole folder is summed, then the result. If the second never opened, the returned text
    // carries the log and shows up in the failed comparison.
    window.activeRemote = true;
    ScriptedDialogs dialogs;
    dialogs.add({"filesize_notify_dlg", "IDOK", {}, {{"FSNOTIFY_SEL_ONLY", false}}});
    dialogs.add("filesize_dlg", "IDOK");
    AttributeCommands::showTotalSize(window);
    waitIdle(window);
    return dialogs.asked().size() == 2 ? dialogs.shown(1, "FSIZE_SIZE") : "no result: " + taskLog(window);
}

} // namespace

TEST_F(VsftpdCommandTest, PermissionsRawCommandsURLsAndTotalSize) {
    server->putUserFile("one.txt", std::string(1000, '1'));
    server->putUserFile("two words.txt", std::string(24, '2'));
    server->putUserFile("tree/deep/.dot", std::string(2048, 'd'));
    const HostSetting host = vsftpdHost(*server, VsftpdServer::Security::plain);
    ASSERT_TRUE(attachSession(window, host, VsftpdServer::password()));
    window.activeRemote = true;

    selectNames(*window.remote, {"one.txt", "two words.txt"});
    ScriptedDialogs dialogs;
    // The files start at 644; adding group write (020) gives 664. The callback emits the change
    // signal itself after ticking the box, before IDOK is pressed.
    dialogs.add({"chmod_dlg", "IDOK", {}, {}, [](RCDialogController& d) {
                     d.view()->setCheck("PERM_G_WRITE", true);
                     emit d.view()->changed("PERM_G_WRITE");
                 }});
    AttributeCommands::changePermissions(window);
    ASSERT_TRUE(waitIdle(window));
    EXPECT_EQ(dialogs.shown(0, "PERM_NOW"), "644");
    EXPECT_EQ(modeOf(server->userRoot() / "one.txt"), 0664u) << taskLog(window);
    EXPECT_EQ(modeOf(server->userRoot() / "two words.txt"), 0664u);
    std::vector<std::string> stillChosen;
    for (const FileItem& item : window.remote->selectedItems())
        stillChosen.push_back(item.name);
    EXPECT_EQ(stillChosen, (std::vector<std::string>{"one.txt", "two words.txt"}))
        << "the folder read again keeps the selection";

    // 9 is no octal digit, rw is no number, and 17777 is one digit beyond 7777. Each must be
    // refused before anything is queued, so busy is checked straight after the call, without
    // waiting.
    for (const char* typed : {"9", "rw", "17777"}) {
        dialogs.add({"chmod_dlg", "IDOK", {{"PERM_NOW", typed}}});
        AttributeCommands::changePermissions(window);
        EXPECT_FALSE(window.busy) << typed << ": nothing is sent";
    }
    EXPECT_NE(taskLog(window).find("Permissions are octal, from 0 to 7777"), std::string::npos);

    // A PASS typed by hand must be masked in the log just like the one sent at login.
    dialogs.add({"somecmd_dlg", "IDOK", {{"INP_INPSTR", "PASS not-shown"}}});
    AttributeCommands::sendCustomCommand(window);
    ASSERT_TRUE(waitIdle(window));
    dialogs.add({"somecmd_dlg", "IDOK", {{"INP_INPSTR", "SYST"}}});
    AttributeCommands::sendCustomCommand(window);
    ASSERT_TRUE(waitIdle(window));
    const std::string log = taskLog(window);
    EXPECT_EQ(log.find("not-shown"), std::string::npos);
    EXPECT_NE(log.find(">PASS [xxxxxx]"), std::string::npos) << log;
    EXPECT_NE(log.find(">SYST\n215 UNIX"), std::string::npos) << log;
    // Needed for the next check: npos is the largest value of its type, so a log without any LIST
    // would pass the comparison.
    EXPECT_NE(log.rfind(">LIST"), std::string::npos);
    EXPECT_GT(log.rfind(">LIST"), log.find(">PASS [xxxxxx]")) << "the folder is read again after a refusal";

    // The blank in the second name stays as it is in the copied URL, and the lines are joined
    // without a final line break.
    selectNames(*window.remote, {"one.txt", "two words.txt"});
    AttributeCommands::copyURLs(window);
    const std::string base = "ftp://" + host.hostAdrs + ":" + std::to_string(host.port) + "/";
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              base + "one.txt\n" + base + "two words.txt");

    // The two files selected above do not limit the sum: 1000 + 24 + 2048 = 3072 bytes, with the
    // hidden file two folders down included.
    EXPECT_EQ(remoteTotal(window), formatSize(1000 + 24 + 2048));
    EXPECT_EQ(window.sessionState.currentDirectory, "/") << "the walk ends where it started";
}

TEST_F(SFTPCommandTest, TotalSizeOfATree) {
    const auto root = home.path() / "served";
    writeFile(root / "a.bin", std::string(3000, 'a'));
    writeFile(root / "tree/名前 'q'/b.bin", std::string(5000, 'b'));
    // The link points to a folder that contains root itself, so a walk that followed it would come
    // round to tree/loop again and again.
    std::filesystem::create_directory_symlink(home.path(), root / "tree/loop");
    MainWindowController window;
    ASSERT_TRUE(attachSession(window, sftpHost(root), ""));
    // The link to a folder above counts as an entry (its own size or its folder's), never walked.
    const std::string total = remoteTotal(window);
    EXPECT_TRUE(total == formatSize(8000) || total == formatSize(8000 + 4096)) << total;
    // The expected path has its links resolved, so the comparison holds even if the temporary home
    // is reached through one.
    EXPECT_EQ(window.sessionState.currentDirectory, std::filesystem::canonical(root).string());
}

// Sizes a listing gives may lie anywhere in the range: the total of a tree stops at its top, says
// so, and the walk still ends where it started.
TEST_F(CommandTest, ARemoteTotalBeyondTheRangeIsShownAsCapped) {
    TempDir dir;
    // Each file has 2^63 - 1 bytes, the top of a signed 64-bit number. The first alone fits;
    // adding the second from /more would overflow, so the sum has to stop at the top, which is
    // shown as 8.0EB.
    writeFile(dir / "tree.json",
              R"({"/": ["-rw-r--r-- 1 u g 9223372036854775807 Jan 01 2020 huge.bin",
                        "drwxr-xr-x 2 u g 0 Jan 01 2020 more"],
                  "/more": ["-rw-r--r-- 1 u g 9223372036854775807 Jan 01 2020 huge too.bin"]})");
    ScriptedServer server("listing_ftp_server.py", {"--tree", (dir / "tree.json").string()});
    // Declared after the server, so it runs first on every way out of the test and ends the
    // session while the server still exists.
    const auto leave = qScopeGuard([&] { window.client.reset(); });
    ASSERT_TRUE(attachSession(window, ftpHost("127.0.0.1", server.port(), "user"), "secret"));
    EXPECT_EQ(remoteTotal(window), "8.0EB or more");
    EXPECT_EQ(window.sessionState.currentDirectory, "/");
}
