// Connecting the window to real servers and disconnecting it: the login questions answered through
// the dialog hook and the alert seam, what a cancel leaves behind, the password kept for the
// history, and what disconnect writes back into the host store and the history.
#include "App/AppDelegate.h"
#include "Commands/AttributeCommands.h"
#include "Commands/BookmarkCommands.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "FTPTestSession.h"
#include "KeyringSession.h"
#include "LoopbackListener.h"
#include "Platform/UserDefaults.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "SSH/SSHMaster.h"
#include "ScriptedServer.h"
#include "ScriptedServiceTool.h"
#include "Settings/HostStore.h"
#include "Settings/Keychain.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "Shell/PathComboBox.h"
#include "Shell/StatusBar.h"
#include "SshdHost.h"
#include "SshdTest.h"
#include "TempDir.h"
#include "TempHome.h"
#include "UnnamedFolderServer.h"
#include "VsftpdServer.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <atomic>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// How the user closes one dialog: the closing id and what was typed or ticked.
struct Answer {
    // An entry that gives just a text accepts the dialog, because the id defaults to OK.
    std::string id = "IDOK";
    std::string text{};
    bool anonymous = false;
};

// Counts overlapping matches too, since the search goes on one character after each hit: "aa" is
// found twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// A window with scripted dialogs and alerts, in a private home (its own unless the test has one)
// and keyring.
class ConnectFixture {
public:
    // Held in an optional so that a test can put its own answers in place with emplace, which ends
    // the old scope before the new one starts. Being the first member it would be destroyed last,
    // hence the explicit reset in the destructor.
    std::optional<RCDialogController::AutoAnswerScope> dialogAnswers;
    // Starts each test from known shared state: default options with a timeout of 20 and an empty
    // host list. These stores are shared across the process, so values from an earlier test could
    // otherwise carry over. Pass false when another base class already provides the home.
    explicit ConnectFixture(bool ownHome = true) : home_(ownHome ? std::make_unique<TempHome>() : nullptr) {
        KeyringSession::start();
        OptionStore::shared().options = Options{};
        OptionStore::shared().options.timeOut = 20;
        HostStore::shared().nodes.clear();
        // Runs for each dialog the window opens: notes its name in asked, then takes the next
        // Answer queued under that name.
        dialogAnswers.emplace([this](const std::string& name, RCDialogController& dialog) {
            asked.push_back(name);
            std::deque<Answer>& queue = script[name];
            // A dialog nobody scripted, or one asked more often than scripted, is cancelled
            // instead of waiting for a user; tests use this on purpose to play a cancel.
            if (queue.empty()) return std::optional<std::string>("IDCANCEL");
            const Answer answer = queue.front();
            queue.pop_front();
            // Not every dialog has the input field, so the text is set just where it exists.
            if (dialog.view()->control("INP_INPSTR")) dialog.view()->setText("INP_INPSTR", answer.text);
            if (answer.anonymous) dialog.view()->setCheck("INP_ANONYMOUS", true);
            return std::optional<std::string>(answer.id);
        });
    }
    // The hook holds this and uses script and asked, which are destroyed before dialogAnswers, so
    // it has to be taken down first.
    ~ConnectFixture() { dialogAnswers.reset(); }

    // Connects and waits for the completion; its answer.
    bool connect(const HostSetting& host, const std::optional<std::string>& password) {
        // Stays empty until the completion runs, which keeps a connect that failed apart from one
        // that never finished. The latter adds a test failure and is then returned as false.
        std::optional<bool> done;
        window.connect(host, password, [&](bool success) { done = success; });
        EXPECT_TRUE(waitUntil([&] { return done.has_value(); }, 40000)) << "the connect never completed";
        return done.value_or(false);
    }
    // Lines still waiting to reach the view are brought in first, so a test sees what was logged
    // up to this call.
    std::string log() {
        window.drainTaskLog();
        return window.taskView->toPlainText().toStdString();
    }
    // Gives the names in the order the pane holds them; sortedRemoteNames is for checks where that
    // order does not matter.
    std::vector<std::string> remoteNames() const {
        std::vector<std::string> names;
        for (const FileItem& item : window.remote->items)
            names.push_back(item.name);
        return names;
    }
    std::vector<std::string> sortedRemoteNames() const {
        std::vector<std::string> names = remoteNames();
        std::sort(names.begin(), names.end());
        return names;
    }
    static void registerHost(const HostSetting& host) {
        HostStore::shared().nodes.push_back(HostNode::host(host));
        HostStore::shared().save();
    }
    // Returns a copy of the first host with this id as the store has it now, so a test must ask
    // again after the window has written to it.
    static std::optional<HostSetting> storedHost(const std::string& id) {
        for (const HostSetting& host : HostStore::shared().allHosts())
            if (host.id == id) return host;
        return std::nullopt;
    }
    // The window has nothing of a session left: no client, not busy, no listing.
    void expectNoSession() {
        EXPECT_FALSE(window.client);
        EXPECT_FALSE(window.currentHost);
        EXPECT_FALSE(window.busy);
        EXPECT_FALSE(window.isConnected());
    }

    // The order of these members matters: the home and the seams must exist before the window is
    // built, because the window takes its seams from the member. On the way out the window goes
    // first.
    std::unique_ptr<TempHome> home_;
    UIThreadHop hop;
    ScriptedSeams seams;
    std::map<std::string, std::deque<Answer>> script;
    std::vector<std::string> asked;
    MainWindowController window{seams.seams()};
};

// A skip in SetUp keeps the test body from running, so the tests below can start a VsftpdServer
// without checking again.
class VsftpdConnect : public ::testing::Test, public ConnectFixture {
protected:
    void SetUp() override {
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    }
};

} // namespace

TEST_F(VsftpdConnect, StoredPasswordConnectsAndDisconnectWritesBack) {
    VsftpdServer server;
    server.putUserFile("docs/guide.txt", "guide");
    HostSetting host = vsftpdHost(server, VsftpdServer::Security::plain);
    host.id = "5D0C2B1A-0000-4000-8000-000000000001";
    host.lastDir = true;
    // Four different sort values, so that a mix-up between the panes or between files and folders
    // would show. 128 + 2 is the 130 looked for in the options after the connect.
    host.sortLocalFile = 1;
    host.sortLocalDir = 2;
    host.sortRemoteFile = 128 + 2;
    host.sortRemoteDir = 3;
    registerHost(host);
    Keychain::setPassword(VsftpdServer::password(), host.id);
    OptionStore::shared().options.sortSave = true;

    // No password is passed, so the connect has to find the one stored in the keyring under the
    // host's id.
    ASSERT_TRUE(connect(host, std::nullopt)) << log();
    EXPECT_TRUE(asked.empty()) << "the stored password needs no question";
    // The top folder has no ".." row, unlike the folders below it.
    EXPECT_EQ(remoteNames(), std::vector<std::string>{"docs"});
    EXPECT_EQ(window.remotePath->text(), "/");
    EXPECT_EQ(window.lastPassword, VsftpdServer::password());
    EXPECT_EQ(OptionStore::shared().options.sortRemoteFile, 130) << "the host's sort comes in at connect";

    window.changeRemoteDirectory("docs");
    ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    // Meanwhile the host-settings form renames the host; disconnect must keep that.
    HostSetting edited = *storedHost(host.id);
    edited.hostName = "renamed meanwhile";
    HostStore::shared().update(edited);
    // The host came with 2 here. Changing the options while connected shows at disconnect that the
    // current value, 128, is written back and not the one read at connect.
    OptionStore::shared().options.sortLocalDir = 128;

    window.disconnect();
    expectNoSession();
    EXPECT_TRUE(remoteNames().empty());
    EXPECT_EQ(window.remotePath->text(), "");
    EXPECT_EQ(window.remotePath->count(), 0);
    // Disconnect has to merge its folders and sort into the host as stored at that moment; writing
    // back the copy taken at connect would undo the new name.
    const HostSetting stored = *storedHost(host.id);
    EXPECT_EQ(stored.hostName, "renamed meanwhile");
    EXPECT_EQ(stored.sortLocalDir, 128) << "the sort goes out at disconnect";
    EXPECT_EQ(stored.remoteInitDir, "/docs");
    EXPECT_EQ(stored.localInitDir, window.localDir.string());

    const std::vector<HostSetting>& history = OptionStore::shared().options.history;
    ASSERT_EQ(history.size(), 1u);
    // The history entry gets an id of its own, and the password is stored again under it, so the
    // entry can reconnect without the registered host.
    EXPECT_TRUE(history[0].id.starts_with("history:"));
    EXPECT_EQ(history[0].remoteInitDir, "/docs");
    EXPECT_EQ(Keychain::password(history[0].id), VsftpdServer::password());
    // Polled because the QUIT may reach the server's log after disconnect has returned.
    EXPECT_TRUE(waitUntil([&] { return server.protocolLog().find("QUIT") != std::string::npos; }));

    // The history menu's entry reconnects with its stored password, into the folder left open.
    window.historyItem(7701);
    // historyItem gives no completion, so the end of the connect is read from busy, and
    // isConnected then tells success from failure.
    ASSERT_TRUE(waitUntil([&] { return !window.busy; })) << log();
    EXPECT_TRUE(window.isConnected()) << log();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(window.remotePath->text(), "/docs");
    window.disconnect();
    EXPECT_EQ(OptionStore::shared().options.history.size(), 1u) << "one entry for the account";
}

// Follows one window through a series of logins and shows which password ends up where: the one
// passed to connect, the one typed into a dialog, and what the history keeps of each.
TEST_F(VsftpdConnect, AnonymousAndTypedPasswordsWithCancelAndRetry) {
    VsftpdServer server;
    HostSetting anonymous = vsftpdHost(server, VsftpdServer::Security::plain);
    anonymous.anonymous = true;
    anonymous.userName = "anonymous"; // another account in the history
    ASSERT_TRUE(connect(anonymous, "guest@example.com")) << log();
    EXPECT_EQ(window.lastPassword, "guest@example.com");
    window.disconnect();

    const HostSetting host = vsftpdHost(server, VsftpdServer::Security::plain);
    // Cancelled at the first question: one failure line, nothing half-open.
    const std::size_t before = log().size();
    // passwd_dlg has nothing queued, so the fixture cancels it.
    EXPECT_FALSE(connect(host, std::nullopt));
    EXPECT_EQ(asked, std::vector<std::string>{"passwd_dlg"});
    EXPECT_EQ(count(log().substr(before), "Cannnot login."), 1u) << log().substr(before);
    expectNoSession();

    // A typed password belongs to the session alone: the connect started with none.
    asked.clear();
    script["passwd_dlg"] = {{.text = VsftpdServer::password()}};
    ASSERT_TRUE(connect(host, std::nullopt)) << log();
    EXPECT_EQ(asked, std::vector<std::string>{"passwd_dlg"});
    // lastPassword holds what connect was given, here nothing, while sessionState.password holds
    // what the login really used.
    EXPECT_EQ(window.lastPassword, std::nullopt);
    EXPECT_EQ(window.sessionState.password, VsftpdServer::password());

    // A wrong password is asked again; a quick-connect host is never offered the save question.
    asked.clear();
    script["re_passwd_dlg"] = {{.text = VsftpdServer::password()}};
    // The session from the step before is still open, so this connect also closes it. The refused
    // "wrong" brings up re_passwd_dlg, whose typed answer then logs in.
    ASSERT_TRUE(connect(host, "wrong")) << log();
    EXPECT_EQ(asked, std::vector<std::string>{"re_passwd_dlg"})
        << "connect while connected asks nothing more";
    EXPECT_EQ(OptionStore::shared().options.history.size(), 2u) << "the earlier session went to the history";
    // The newest entry comes first: index 0 is the session just closed, index 1 the anonymous one.
    EXPECT_EQ(OptionStore::shared().options.history[0].userName, VsftpdServer::userName());
    EXPECT_EQ(Keychain::password(OptionStore::shared().options.history[0].id), std::nullopt)
        << "a typed password nobody chose to save stays out of the keyring";
    EXPECT_EQ(Keychain::password(OptionStore::shared().options.history[1].id), "guest@example.com");

    // Refused again and then cancelled.
    asked.clear();
    window.disconnect();
    // One answer for two questions: the first re_passwd_dlg sends "still wrong", the second finds
    // the queue empty and is cancelled.
    script["re_passwd_dlg"] = {{.text = "still wrong"}};
    EXPECT_FALSE(connect(host, "wrong"));
    EXPECT_EQ(asked, (std::vector<std::string>{"re_passwd_dlg", "re_passwd_dlg"}));
    expectNoSession();
}

TEST_F(VsftpdConnect, ReenteredPasswordIsSavedOnlyForARegisteredHostOnOK) {
    VsftpdServer server;
    HostSetting host = vsftpdHost(server, VsftpdServer::Security::plain);
    host.id = "5D0C2B1A-0000-4000-8000-000000000002";
    registerHost(host);
    // IDCANCEL comes first because IDOK leaves a password in the keyring, which would make the
    // check for an empty entry fail. Each round passes "wrong" itself, so the question comes up
    // both times.
    for (const char* closing : {"IDCANCEL", "IDOK"}) {
        SCOPED_TRACE(closing);
        asked.clear();
        script["re_passwd_dlg"] = {{.text = VsftpdServer::password()}};
        script["savepass_dlg"] = {{.id = closing}};
        ASSERT_TRUE(connect(host, "wrong")) << log();
        EXPECT_EQ(asked, (std::vector<std::string>{"re_passwd_dlg", "savepass_dlg"}));
        EXPECT_EQ(Keychain::password(host.id),
                  std::string(closing) == "IDOK" ? std::optional(VsftpdServer::password()) : std::nullopt);
        window.disconnect();
    }
}

// The two servers count as two accounts told apart by port. Connecting to the second without a
// disconnect must still do what a disconnect does: write the folder and sort to the first host,
// add it to the history and say QUIT.
TEST_F(VsftpdConnect, ConnectWhileConnectedClosesTheFirstSessionBeforeTheSecond) {
    VsftpdServer first;
    VsftpdServer second;
    HostSetting a = vsftpdHost(first, VsftpdServer::Security::plain);
    a.id = "5D0C2B1A-0000-4000-8000-00000000000A";
    a.lastDir = true;
    registerHost(a);
    OptionStore::shared().options.sortSave = true;
    OptionStore::shared().options.sortLocalFile = 3;
    ASSERT_TRUE(connect(a, VsftpdServer::password()));
    EXPECT_EQ(OptionStore::shared().options.sortLocalFile, 3) << "255: the host keeps no sort of its own";
    ASSERT_TRUE(connect(vsftpdHost(second, VsftpdServer::Security::plain), VsftpdServer::password()));
    EXPECT_EQ(window.currentHost->port, second.port());
    ASSERT_EQ(OptionStore::shared().options.history.size(), 1u);
    EXPECT_EQ(OptionStore::shared().options.history[0].port, first.port());
    EXPECT_EQ(storedHost(a.id)->remoteInitDir, "/");
    EXPECT_EQ(storedHost(a.id)->sortLocalFile, 3) << "the options' sort goes into the host all the same";
    // The first session's QUIT went out before the second server was contacted.
    const std::string text = log();
    // The log serves as the time line: the QUIT must stand before the first mention of the second
    // server's port.
    const auto quit = text.find(">QUIT");
    ASSERT_NE(quit, std::string::npos) << text;
    EXPECT_LT(quit, text.find(":" + std::to_string(second.port()) + ")")) << text;
    window.disconnect();
}

namespace {

// The server of UnnamedFolderServer (logs in to /home/u, will not name its folders unless told
// to); the host's folder is typed as "sub" and kept as the last folder.
class UnnamedFolderConnect : public ::testing::Test, public ConnectFixture {
protected:
    // Starts the peer with the given script options and registers its host. Call it before
    // connecting; a second call replaces the peer, so the earlier session must be closed by then.
    void start(std::vector<std::string> options = {},
               UnnamedFolderServer::Names names = UnnamedFolderServer::Names::never) {
        peer = std::make_unique<UnnamedFolderServer>(std::move(options), names);
        host = peer->host("sub");
        host.id = "5D0C2B1A-0000-4000-8000-0000000000F0";
        host.lastDir = true;
        registerHost(host);
    }
    // Runs before peer is destroyed, so a session left open by a failed assertion is closed while
    // its server still exists.
    ~UnnamedFolderConnect() override {
        if (window.client) window.disconnect();
    }
    // A failed assertion in here leaves just this helper; the test itself goes on.
    void enter(const std::string& folder) {
        window.changeDirectory(true, folder, true);
        ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    }

    std::unique_ptr<UnnamedFolderServer> peer;
    HostSetting host;
};

} // namespace

// Disconnecting keeps the folder as its way from the login folder, in the host and in the history
// entry, so that a login's CWD brings the next connection back there.
TEST_F(UnnamedFolderConnect, TheLastFolderIsKeptAsItsWayFromTheLoginFolder) {
    start();
    ASSERT_TRUE(connect(host, "secret")) << log();
    window.disconnect();
    EXPECT_EQ(storedHost(host.id)->remoteInitDir, "sub");
    ASSERT_FALSE(OptionStore::shared().options.history.empty());
    EXPECT_EQ(OptionStore::shared().options.history[0].remoteInitDir, "sub");

    // The host is read from the store again, so that the folder written at disconnect is the one
    // used. That start folder, "sub", and the step into "deeper" give the "sub/deeper" expected
    // next.
    ASSERT_TRUE(connect(*storedHost(host.id), "secret")) << log();
    enter("deeper");
    window.disconnect();
    EXPECT_EQ(storedHost(host.id)->remoteInitDir, "sub/deeper");
    EXPECT_EQ(OptionStore::shared().options.history[0].remoteInitDir, "sub/deeper");
    ASSERT_TRUE(connect(*storedHost(host.id), "secret")) << log();
    EXPECT_EQ(window.sessionState.folderWay.path(), "sub/deeper");
    EXPECT_EQ(remoteNames().back(), "h.txt") << "the login went to sub/deeper";
}

// A folder a reconnection could not reach again is kept nowhere, also where the server names its
// folders (and PWD then names another): the host's start folder and the history entry stay as they
// were.
TEST_F(UnnamedFolderConnect, ALostFolderLeavesTheStartFolderAsItWas) {
    for (const auto names : {UnnamedFolderServer::Names::never, UnnamedFolderServer::Names::always}) {
        SCOPED_TRACE(names == UnnamedFolderServer::Names::never ? "unnamed" : "named");
        // start registers the same id in both rounds, and storedHost returns the first match, so
        // the host of the round before has to go.
        HostStore::shared().nodes.clear();
        start({"--vanish", "/home/u/sub/deeper"}, names);
        ASSERT_TRUE(connect(host, "secret")) << log();
        enter("deeper");
        // Sent through the queue and waited for, so the command is done before the reload. The
        // reload then has to log in again, and the folder given to --vanish cannot be entered any
        // more.
        window.ftpQueue.sync([&] { window.client->command("SITE IDLE"); });
        window.reloadRemoteList();
        ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
        // Without a lost folder the checks below would prove nothing, so the test stops here.
        ASSERT_TRUE(window.sessionState.folderWay.isLost()) << log();
        window.disconnect();
        EXPECT_EQ(storedHost(host.id)->remoteInitDir, "sub");
        EXPECT_EQ(OptionStore::shared().options.history[0].remoteInitDir, "sub");
    }
}

// A folder the server will not name has no address and no path: Copy URL copies nothing and says
// why, a bookmark keeps only its local part (a remote-only one is not made), and the path box's
// list gets no empty entry.
TEST_F(UnnamedFolderConnect, NoAddressBookmarkOrPathIsMadeOfIt) {
    start();
    ASSERT_TRUE(connect(host, "secret")) << log();
    for (int row = 0; row < window.remotePath->count(); ++row)
        EXPECT_FALSE(window.remotePath->itemText(row).isEmpty()) << "row " << row;

    // selectRows wants row numbers, so the item's position is worked out from its iterator.
    const auto row = std::find_if(window.remote->items.begin(), window.remote->items.end(),
                                  [](const FileItem& item) { return item.name == "b.txt"; });
    window.remote->selectRows({static_cast<int>(row - window.remote->items.begin())});
    // A known text that must still be there afterwards, which shows that the copy left the
    // clipboard alone.
    QGuiApplication::clipboard()->setText("before");
    AttributeCommands::copyURLs(window);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "before");
    EXPECT_NE(log().find("The server does not name this folder, so it has no URL to copy"),
              std::string::npos);

    // The two flags choose the local and the remote part. With the remote part alone nothing is
    // left to keep; with both, the local folder remains as an entry starting with "L ".
    BookmarkCommands::addBookmark(window, false, true);
    EXPECT_TRUE(window.currentHost->bookMark.empty());
    BookmarkCommands::addBookmark(window, true, true);
    EXPECT_EQ(window.currentHost->bookMark, std::vector<std::string>{"L " + window.localDir.string()});
    EXPECT_NE(log().find("The server does not name this folder, so it cannot be bookmarked"),
              std::string::npos);
}

namespace {

// Works with a scripted server, so it has no vsftpd check to make.
class AccountConnect : public ::testing::Test, public ConnectFixture {};

} // namespace

TEST_F(AccountConnect, ServerAskingForAnAccountGetsTheTypedOneOrNothing) {
    ScriptedServer server("account_ftp_server.py", {});
    const HostSetting host = ftpHost("127.0.0.1", server.port(), "user");
    // A single answer for two connects: the first sends project-7, the second finds the queue
    // empty and is cancelled.
    script["account_dlg"] = {{.text = "project-7"}};
    ASSERT_TRUE(connect(host, "secret")) << log();
    EXPECT_EQ(asked, std::vector<std::string>{"account_dlg"});
    EXPECT_EQ(remoteNames(), std::vector<std::string>{"ledger.txt"});
    EXPECT_EQ(log().find("project-7"), std::string::npos) << "the account is no more logged than a password";
    window.disconnect();

    asked.clear();
    EXPECT_FALSE(connect(host, "secret"));
    EXPECT_EQ(asked, std::vector<std::string>{"account_dlg"});
    expectNoSession();
    // The server's record covers both connects, so the single ACCT expected in it is the one from
    // the first.
    std::string commands;
    for (const std::string& line : server.commands())
        commands += line + "\n";
    EXPECT_EQ(count(commands, "ACCT "), 1u) << "a cancelled account question sends no ACCT";
}

namespace {

class SSHConnect : public SshdTest, public ConnectFixture {
protected:
    // SshdTest already sets up a home, so the fixture must not make a second one.
    SSHConnect() : ConnectFixture(false) {}

    // protocolAuto leaves it to the window to find out whether the server speaks FTP or SSH.
    HostSetting automaticHost() { return sshdHost(server, home.path(), HostSetting::protocolAuto); }
};

} // namespace

TEST_F(SSHConnect, AutomaticHostFallsBackToSSHAndAsksAboutAnUnknownHostKey) {
    // With an empty known-hosts file the server's key is unknown and has to be asked about.
    useKnownHosts(server.emptyKnownHosts());
    seams.alerts->answers = {1}; // refuse the key first
    EXPECT_FALSE(connect(automaticHost(), std::nullopt));
    expectNoSession();
    ASSERT_EQ(seams.alerts->shown.size(), 1u);
    EXPECT_EQ(seams.alerts->shown[0].message, "First connection to this host");
    EXPECT_NE(seams.alerts->shown[0].informativeText.find("fingerprint"), std::string::npos);
    // The scripted answer 1 is a position in this list, counted from 0, so it stands for Cancel.
    EXPECT_EQ(seams.alerts->shown[0].buttons, (std::vector<std::string>{"Trust and Connect", "Cancel"}));

    ASSERT_TRUE(connect(automaticHost(), std::nullopt)) << log();
    // The FTP attempt comes first and has to fail before SSH is tried; this line tells the user of
    // the switch.
    EXPECT_NE(log().find("No FTP server responded. Trying SFTP / SCP (SSH)."), std::string::npos);
    EXPECT_EQ(window.remotePath->text(), home.path().string());
    EXPECT_TRUE(window.isConnected());
    window.disconnect();
}

TEST_F(SSHConnect, PassphraseIsAskedWithAHiddenFieldAndCancelStops) {
    HostSetting host = automaticHost();
    host.sshProtocol = HostSetting::protocolSCP;
    // The key is protected, so the login cannot go on until its passphrase is typed.
    host.sshKeyFile = server.passphraseKey().string();
    seams.alerts->answers = {1};
    EXPECT_FALSE(connect(host, std::nullopt));
    expectNoSession();
    ASSERT_EQ(seams.alerts->shown.size(), 1u);
    EXPECT_NE(seams.alerts->shown[0].message.find("passphrase"), std::string::npos);
    EXPECT_EQ(seams.alerts->shown[0].buttons, (std::vector<std::string>{"OK", "Cancel"}));

    // The passphrase is asked for by an alert and not by a scripted dialog, so it is queued in the
    // seams. It must not show in the log either.
    seams.alerts->typed = {SshdServer::passphrase()};
    ASSERT_TRUE(connect(host, std::nullopt)) << log();
    EXPECT_EQ(window.remotePath->text(), home.path().string());
    EXPECT_EQ(log().find(SshdServer::passphrase()), std::string::npos);
    window.disconnect();
}

namespace {

class SSHAccountConnect : public SshdTest, public ConnectFixture {
protected:
    // Password logins are switched on in sshd for this fixture; they need a real system account,
    // which TestAccount provides where it can.
    SSHAccountConnect() : SshdTest({.passwordLogin = true}), ConnectFixture(false) {}
    TestAccount account;
};

} // namespace

TEST_F(SSHAccountConnect, PasswordQuestionsAndTheRetry) {
    if (!account.available()) GTEST_SKIP() << "needs root to make a test account";
    HostSetting host;
    host.hostAdrs = "127.0.0.1";
    host.port = server.port();
    host.sshProtocol = HostSetting::protocolSFTP;
    host.userName = account.name();
    // The first dialog is answered wrongly so that the retry dialog has to appear; the answer to
    // that one completes the login.
    script["passwd_dlg"] = {{.text = "not it"}};
    script["re_passwd_dlg"] = {{.text = TestAccount::password()}};
    ASSERT_TRUE(connect(host, std::nullopt)) << log();
    EXPECT_EQ(asked, (std::vector<std::string>{"passwd_dlg", "re_passwd_dlg"}));
    EXPECT_EQ(window.lastPassword, std::nullopt);
    EXPECT_EQ(window.sessionState.password, TestAccount::password());
    window.disconnect();

    asked.clear();
    SSHMaster::stopAll(); // no shared login left to reuse
    // Both scripted answers are used up, so the fixture cancels the question.
    EXPECT_FALSE(connect(host, std::nullopt));
    EXPECT_EQ(asked, std::vector<std::string>{"passwd_dlg"});
    expectNoSession();
}

namespace {

// The chain a server presents, as the engine hands it to a trust handler.
std::vector<Certificate> presentedChain(const HostSetting& host) {
    // Stays empty when the connect ends before the handler is called, which the caller has to
    // check.
    std::vector<Certificate> chain;
    FTPClient probe(host);
    probe.setOptions(testOptions());
    probe.trustHandler = [&](const std::string&, const std::string&, const std::vector<Certificate>& given,
                             const std::optional<SocketAddress>&) {
        chain = given;
        // Refusing matters: an accepted certificate would be remembered for the process, and the
        // window would not ask about it later. The connect then fails, and errorOf takes in the
        // error.
        return false;
    };
    errorOf([&] { probe.connect(VsftpdServer::password()); });
    return chain;
}

// A setting that was never stored counts as an empty list.
std::vector<std::string> trustedCertificates() {
    const auto value = UserDefaults::shared().value("TrustedCertificates");
    return value ? value->get<std::vector<std::string>>() : std::vector<std::string>{};
}

} // namespace

namespace {

// The engine remembers an accepted certificate for the rest of the process, so each security mode
// runs in a test (a process) of its own.
class CertificateTrust : public VsftpdConnect,
                         public ::testing::WithParamInterface<VsftpdServer::Security> {};

} // namespace

TEST_P(CertificateTrust, SelfSignedCertificateIsAskedAboutAndCanBeAlwaysTrusted) {
    {
        const VsftpdServer::Security security = GetParam();
        VsftpdServer server({.security = security, .certificate = VsftpdServer::Certificate::selfSigned});
        const HostSetting host = vsftpdHost(server, security);
        // Fetched with a separate client beforehand, so the key the window stores can be compared
        // with one computed from the same certificate.
        const std::vector<Certificate> chain = presentedChain(host);
        ASSERT_FALSE(chain.empty());

        // Refused with the box on: nothing is stored, the connect fails with the engine's words.
        asked.clear();
        bool ticked = false;
        // Replaces the fixture's answers with a hook that ticks the check box and closes with the
        // given id. closing is captured by value because the hook runs after this call has
        // returned.
        const auto answerCertificate = [&](const std::string& closing) {
            dialogAnswers.emplace([&, closing](const std::string& name, RCDialogController& dialog) {
                asked.push_back(name);
                // The box is looked up by its type; ticked proves later that one was found and
                // this branch ran.
                if (auto* box = dialog.view()->findChild<QCheckBox*>()) {
                    EXPECT_EQ(box->text().toStdString(),
                              "Always trust this certificate (" + host.hostAdrs + ")");
                    box->setChecked(true);
                    ticked = true;
                }
                return std::optional<std::string>(closing);
            });
        };
        answerCertificate("IDNO");
        EXPECT_FALSE(connect(host, VsftpdServer::password()));
        EXPECT_TRUE(ticked);
        EXPECT_NE(log().find("Connection cancelled."), std::string::npos);
        EXPECT_TRUE(trustedCertificates().empty());

        answerCertificate("IDYES");
        ASSERT_TRUE(connect(host, VsftpdServer::password())) << log();
        EXPECT_EQ(asked, (std::vector<std::string>{"certerr_dlg", "certerr_dlg"}));
        const std::string key = MainWindowController::trustedCertificateKey(host.hostAdrs, chain.front());
        EXPECT_EQ(trustedCertificates(), std::vector<std::string>{key});
        // The length is that of the address plus 65: 74 for a nine-character address such as
        // 127.0.0.1.
        EXPECT_EQ(key.size(), host.hostAdrs.size() + 1 + 64);
        // Protected, but by a certificate the user accepted rather than one the system trusts.
        EXPECT_EQ(window.status->field(0), "Not secure");

        // Later in the same run the engine remembers it: no question, no line.
        asked.clear();
        const std::size_t before = log().size();
        ASSERT_TRUE(connect(host, VsftpdServer::password()));
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(log().find("always trusted", before), std::string::npos);
        window.disconnect();

        // A new run finds the stored key and says so instead.
        std::atomic<bool> trusted = false;
        // The handler is called from a second thread while this one stays in waitUntil, where it
        // can serve the UI work handed over to it. The init capture fetches the handler here,
        // before the thread starts, and trusted is atomic because both threads touch it.
        std::thread engine([&, handler = window.certificateTrustHandler()] {
            trusted = handler(host.hostAdrs, "", chain, std::nullopt);
        });
        waitUntil([&] { return trusted.load(); }, 5000);
        // Joined whatever the wait gave, since a thread still joinable at its destruction ends the
        // program.
        engine.join();
        EXPECT_TRUE(trusted);
        EXPECT_TRUE(asked.empty());
        EXPECT_NE(log().find("Continuing because this certificate is registered as always trusted."),
                  std::string::npos);
    }
}

// The generator names the two instances explicit and implicit instead of by number, so either can
// be picked out by a filter.
INSTANTIATE_TEST_SUITE_P(Modes, CertificateTrust,
                         ::testing::Values(VsftpdServer::Security::explicitTLS,
                                           VsftpdServer::Security::implicitTLS),
                         [](const auto& info) {
                             return info.param == VsftpdServer::Security::explicitTLS ? "explicit"
                                                                                      : "implicit";
                         });

TEST_F(VsftpdConnect, QuickConnectTakesAURLAndKeepsNoPasswordInItsHistory) {
    VsftpdServer server;
    server.putUserFile("docs/guide.txt", "guide");
    const std::string url = "ftp://" + VsftpdServer::userName() + ":" + VsftpdServer::password() +
                            "@127.0.0.1:" + std::to_string(server.port()) + "/docs";
    // Takes over from the fixture's script so that the quick-connect dialog can be inspected
    // before it is filled in. Another dialog would be noted and cancelled, and the check of asked
    // would show it.
    dialogAnswers.emplace([&](const std::string& name, RCDialogController& dialog) {
        asked.push_back(name);
        if (name != "hostname_dlg") return std::optional<std::string>("IDCANCEL");
        EXPECT_TRUE(dialog.view()->isChecked("QHOST_PASV"));
        EXPECT_FALSE(dialog.view()->isEnabled("QHOST_FWALL"));
        // The blanks and the tab around the URL must not get into the host name or the folder.
        dialog.view()->setText("QHOST_HOST", "  " + url + "\t");
        return std::optional<std::string>("IDOK");
    });
    OptionStore::shared().options.timeOut = 20;
    // The server refuses TLS: the user agrees to the unencrypted login when asked.
    seams.alerts->answers = {0};
    window.quickConnect();
    ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    EXPECT_TRUE(window.isConnected()) << log();
    ASSERT_EQ(seams.alerts->shown.size(), 1u);
    EXPECT_EQ(seams.alerts->shown[0].message, "The server 127.0.0.1 did not agree to encryption");
    EXPECT_EQ(window.remotePath->text(), "/docs");
    EXPECT_EQ(asked, std::vector<std::string>{"hostname_dlg"})
        << "a quick-connect host is never offered a save";
    const auto stored = UserDefaults::shared().value("QuickHistory");
    ASSERT_TRUE(stored);
    // Compared as a whole, so an extra entry or a trace of the password would show. The user name,
    // port and folder stay in the URL.
    EXPECT_EQ(stored->dump(),
              nlohmann::json(std::vector<std::string>{"ftp://" + VsftpdServer::userName() + "@127.0.0.1:" +
                                                      std::to_string(server.port()) + "/docs"})
                  .dump());
    window.disconnect();
    // A quick connect must not add to the registered hosts.
    EXPECT_TRUE(HostStore::shared().allHosts().empty());
}

namespace {

const std::string workID = "0C6B3A0D-2D4F-4C5B-9E10-5A1F3C2B7D01";
const std::string homeID = "11111111-2222-3333-4444-555555555555";

// One line for the Work service with the given status, in the form the scripted tool hands back.
std::string workVPN(const std::string& status) {
    return ScriptedServiceTool::line(status, workID, "L2TP", "Work");
}

// A call counts when it has three words with the verb second; the third is the service's id. Calls
// of another shape are passed over.
std::vector<std::string> toolCalls(const ScriptedServiceTool& tool, const std::string& verb) {
    std::vector<std::string> ids;
    for (const auto& call : tool.calls())
        if (call.size() == 3 && call[1] == verb) ids.push_back(call[2]);
    return ids;
}

// Works on its own copy, so the caller's host is not changed. vpnDisconnect is set as well because
// the tests expect the service to be stopped again.
HostSetting withWorkVPN(HostSetting host) {
    host.vpn = true;
    host.vpnEntry = "Work";
    host.vpnDisconnect = true;
    return host;
}

} // namespace

TEST_F(VsftpdConnect, HostsVPNComesUpBeforeTheLoginAndGoesDownAfterIt) {
    VsftpdServer server;
    const HostSetting host = withWorkVPN(vsftpdHost(server, VsftpdServer::Security::plain));
    {
        // Down, then up after the start (the start may look more than once); at disconnect up, then
        // down after the stop.
        ScriptedServiceTool tool({workVPN("Disconnected"), workVPN("Connected"), workVPN("Connected"),
                                  workVPN("Connected"), workVPN("Disconnected")});
        ASSERT_TRUE(connect(host, VsftpdServer::password())) << log();
        // Holds the service this connect started, so that the disconnect knows what to stop; it is
        // empty again as soon as disconnect returns.
        EXPECT_EQ(window.startedVPN, "Work");
        EXPECT_EQ(toolCalls(tool, "start"), std::vector<std::string>{workID});
        const std::string text = log();
        EXPECT_LT(text.find("Connecting to the VPN \"Work\"."), text.find("Connecting to host")) << text;
        window.disconnect();
        EXPECT_EQ(window.startedVPN, std::nullopt);
        // The stop may run after disconnect has returned, so both the call and its log line are
        // waited for.
        ASSERT_TRUE(waitUntil([&] { return !toolCalls(tool, "stop").empty(); }));
        EXPECT_TRUE(
            waitUntil([&] { return log().find("Disconnecting the VPN \"Work\".") != std::string::npos; }));
        window.ftpQueue.sync([] {}); // the stop waits for the service before the next block's stand-in
    }
    {
        // A login that fails stops the VPN the connect started; its line follows the login error.
        ScriptedServiceTool tool({workVPN("Disconnected"), workVPN("Connected"), workVPN("Connected"),
                                  workVPN("Connected"), workVPN("Disconnected")});
        const std::size_t before = log().size();
        // The refused password brings up re_passwd_dlg, which has no scripted answer and is
        // cancelled, and that ends the login.
        EXPECT_FALSE(connect(host, "wrong"));
        EXPECT_EQ(window.startedVPN, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return !toolCalls(tool, "stop").empty(); }));
        ASSERT_TRUE(
            waitUntil([&] { return log().find("Disconnecting the VPN", before) != std::string::npos; }));
        const std::string text = log().substr(before);
        EXPECT_LT(text.find("Cannnot login."), text.find("Disconnecting the VPN \"Work\".")) << text;
        window.ftpQueue.sync([] {});
    }
    {
        // A missing VPN ends the connect before the server is contacted.
        ScriptedServiceTool tool({""});
        const std::size_t before = log().size();
        EXPECT_FALSE(connect(host, VsftpdServer::password()));
        const std::string text = log().substr(before);
        EXPECT_NE(text.find("The VPN \"Work\" was not found."), std::string::npos) << text;
        EXPECT_EQ(text.find("Connecting to host"), std::string::npos) << text;
        expectNoSession();
    }
    {
        // Dial-up comes first and is never remembered; the option that turns it off is obeyed.
        HostSetting dialled = vsftpdHost(server, VsftpdServer::Security::plain);
        dialled.dialup = true;
        dialled.dialEntry = "Home";
        const std::string line = ScriptedServiceTool::line("Disconnected", homeID, "PPPoE", "Home");
        // The first answer shows the service down, the second shows it up after the start.
        ScriptedServiceTool tool({line, ScriptedServiceTool::line("Connected", homeID, "PPPoE", "Home")});
        ASSERT_TRUE(connect(dialled, VsftpdServer::password())) << log();
        EXPECT_EQ(toolCalls(tool, "start"), std::vector<std::string>{homeID});
        window.disconnect();
        // Because the dial-up is not kept here, the disconnect has no service to stop.
        EXPECT_EQ(window.startedVPN, std::nullopt);
        OptionStore::shared().options.noRasControl = true;
        ASSERT_TRUE(connect(dialled, VsftpdServer::password())) << log();
        // Counted over both connects: the one start is from the first, so the second, with
        // noRasControl on, added none.
        EXPECT_EQ(toolCalls(tool, "start").size(), 1u);
        window.disconnect();
    }
}

// Here the window belongs to an AppDelegate, and ending the program takes the place of the
// disconnect; the fixture's own window stays idle.
TEST_F(VsftpdConnect, QuitStopsTheVPNTheConnectStarted) {
    VsftpdServer server;
    ::setenv("QARVO_INI", (home_->path() / "qarvo.ini").c_str(), 1);
    ::setenv("QARVO_NO_HOSTLIST", "", 1);
    ScriptedServiceTool tool({workVPN("Disconnected"), workVPN("Connected"), workVPN("Connected"),
                              workVPN("Connected"), workVPN("Disconnected")});
    {
        AppDelegate delegate(seams.seams(), {});
        ASSERT_TRUE(delegate.applicationDidFinishLaunching());
        MainWindowController& main = *delegate.main();
        std::optional<bool> done;
        main.connect(withWorkVPN(vsftpdHost(server, VsftpdServer::Security::plain)), VsftpdServer::password(),
                     [&](bool success) { done = success; });
        ASSERT_TRUE(waitUntil([&] { return done.has_value(); }, 40000));
        ASSERT_TRUE(*done);
        EXPECT_EQ(main.startedVPN, "Work");
        delegate.applicationWillTerminate();
        EXPECT_EQ(main.startedVPN, std::nullopt);
    }
    // Checked without polling: the program is about to end, so the stop has to be carried out by
    // the time applicationWillTerminate has returned and the delegate is gone.
    EXPECT_EQ(toolCalls(tool, "stop"), std::vector<std::string>{workID});
    ::unsetenv("QARVO_INI");
    ::unsetenv("QARVO_NO_HOSTLIST");
}

namespace {

class BadInputConnect : public ::testing::Test, public ConnectFixture {};

} // namespace

// Each host fails in its own way, and the same window is used for all four, so a state left over
// from one failure could show in the next.
TEST_F(BadInputConnect, EachBadHostGetsOneClearMessageAndTheWindowStaysUsable) {
    LoopbackListener silent; // accepts and never says a word
    TempDir scratch("qarvo-bad-input");
    // This file would appear if the first address were taken as an ssh option and its command run.
    // Its absence at the end shows that the address was turned down before that.
    const std::string trap = (scratch.path() / "ran").string();
    struct Case {
        std::string address;
        std::int64_t protocol;
        int port;
        std::string message;
    };
    const Case cases[] = {
        {"-oProxyCommand=touch " + trap, HostSetting::protocolSFTP, 22, "cannot be used."},
        {"bad host", HostSetting::protocolSCP, 22, "The host name \"bad host\" cannot be used."},
        {"bad\x01host", HostSetting::protocolFTP, 21, "not found."},
        {"127.0.0.1", HostSetting::protocolFTP, silent.port(), "timed out"},
    };
    // Kept short because the silent listener accepts the connection, and the connect then waits
    // for a greeting until the time is up.
    OptionStore::shared().options.timeOut = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        HostSetting host = ftpHost(c.address, c.port, "user");
        host.sshProtocol = c.protocol;
        const std::size_t before = log().size();
        EXPECT_FALSE(connect(host, "secret"));
        // The message must come exactly once; before cuts off the lines of the earlier hosts.
        EXPECT_EQ(count(log().substr(before), c.message), 1u) << log().substr(before);
        expectNoSession();
    }
    EXPECT_FALSE(std::filesystem::exists(trap));
}

TEST_F(VsftpdConnect, StartupURLConnectsWithoutShowingItsPassword) {
    VsftpdServer server;
    server.putUserFile("docs/guide.txt", "guide");
    ::setenv("QARVO_INI", (home_->path() / "qarvo.ini").c_str(), 1);
    ::setenv("QARVO_NO_HOSTLIST", "", 1);
    const std::string url = "ftp://" + VsftpdServer::userName() + ":" + VsftpdServer::password() +
                            "@127.0.0.1:" + std::to_string(server.port()) + "/docs/";
    seams.alerts->answers = {0}; // the server refuses TLS: the unencrypted login is allowed
    {
        // The URL comes in as a start argument, so the delegate begins the connect and there is no
        // completion to wait for; the test polls the window instead.
        AppDelegate delegate(seams.seams(), {url});
        ASSERT_TRUE(delegate.applicationDidFinishLaunching());
        MainWindowController& main = *delegate.main();
        // Moving the scripted clock by zero runs what is due at once without letting time pass.
        seams.clock->advance(std::chrono::milliseconds(0));
        ASSERT_TRUE(waitUntil([&] { return main.isConnected() && !main.busy; }, 40000));
        // The slash at the end of the URL's folder is gone from the path shown.
        EXPECT_EQ(main.remotePath->text(), "/docs");
        // Searched for rather than indexed, so the check does not depend on which other alerts
        // appear.
        EXPECT_TRUE(std::any_of(seams.alerts->shown.begin(), seams.alerts->shown.end(),
                                [](const auto& alert) {
                                    return alert.message ==
                                           "The server 127.0.0.1 did not agree to encryption";
                                }))
            << "the unencrypted login is the user's choice";
        // log() reads the fixture's window, so the delegate's window has to be drained and read
        // directly.
        main.drainTaskLog();
        EXPECT_EQ(main.taskView->toPlainText().toStdString().find(VsftpdServer::password()),
                  std::string::npos);
        EXPECT_TRUE(HostStore::shared().allHosts().empty());
    }
    ::unsetenv("QARVO_INI");
    ::unsetenv("QARVO_NO_HOSTLIST");
}

namespace {

// Selects the remote rows with these names.
void selectRemote(MainWindowController& window, const std::vector<std::string>& names) {
    // Collected in row order, whatever the order of the names; a name that is not listed is passed
    // over.
    std::vector<int> rows;
    for (std::size_t row = 0; row < window.remote->items.size(); ++row)
        if (std::find(names.begin(), names.end(), window.remote->items[row].name) != names.end())
            rows.push_back(static_cast<int>(row));
    window.remote->selectRows(rows);
}

} // namespace

TEST_F(VsftpdConnect, RemoteMoveStopsAtTheFirstRefusalAndListsAgain) {
    VsftpdServer server;
    // The file docs/b and the folder b at the top share a name on purpose: moving the file up
    // cannot succeed.
    for (const char* name :
         {"docs/a.txt", "docs/b", "docs/c.txt", "docs/d.txt", "docs/sub/x.txt", "b/keep.txt"})
        server.putUserFile(name, "x");
    ASSERT_TRUE(connect(vsftpdHost(server, VsftpdServer::Security::plain), VsftpdServer::password()));
    window.changeDirectory(true, "docs");
    ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    ASSERT_EQ(window.remotePath->text(), "/docs");

    // Asked first (the default mode); "b" cannot replace the folder of that name above, so "c.txt"
    // is never tried and the folder is listed again.
    script["move_notify_dlg"] = {{.id = "IDOK"}};
    // Declared before the watching scope, which writes to it by reference and so must end first.
    std::string shownDestination;
    // Looks only; the fixture's script still answers.
    const RCDialogController::AutoAnswerScope watchDestination(
        [&](const std::string& name, RCDialogController& dialog) -> std::optional<std::string> {
            if (name == "move_notify_dlg") shownDestination = dialog.view()->text("COMMON_TEXT");
            return std::nullopt;
        });
    selectRemote(window, {"a.txt", "b", "c.txt"});
    const std::size_t before = log().size();
    window.moveRemoteItems("..");
    ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    EXPECT_EQ(shownDestination, "..");
    EXPECT_EQ(sortedRemoteNames(), (std::vector<std::string>{"..", "b", "c.txt", "d.txt", "sub"}));
    EXPECT_TRUE(std::filesystem::exists(server.userRoot() / "a.txt"));
    // One RNFR for a.txt, which moves, and one for b, which is refused; a third would mean that
    // c.txt was tried.
    EXPECT_EQ(count(log().substr(before), "RNFR"), 2u) << log().substr(before);

    // Refused at the question: nothing moves. Mode 0 moves without asking; mode 2 never moves.
    selectRemote(window, {"c.txt"});
    // The one scripted IDOK has been used, so the question is cancelled this time.
    window.moveRemoteItems("..");
    // busy is looked at right away, without waiting: a move that had begun would have set it.
    EXPECT_FALSE(window.busy);
    OptionStore::shared().options.moveMode = 2;
    window.moveRemoteItems("..");
    EXPECT_FALSE(window.busy);
    OptionStore::shared().options.moveMode = 0;
    asked.clear();
    // c.txt is still the selected row, as the two calls before moved nothing.
    window.moveRemoteItems("..");
    ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(sortedRemoteNames(), (std::vector<std::string>{"..", "b", "d.txt", "sub"}));

    // The folder a row is dropped on is never among the moved items.
    selectRemote(window, {"sub", "d.txt"});
    // sub is both selected and the target, so it is left out and d.txt alone moves into it.
    window.moveRemoteItems("sub");
    ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    EXPECT_EQ(sortedRemoteNames(), (std::vector<std::string>{"..", "b", "sub"}));
    EXPECT_TRUE(std::filesystem::exists(server.userRoot() / "docs" / "sub" / "d.txt"));

    window.changeDirectory(true, "..");
    ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    EXPECT_EQ(window.remotePath->text(), "/");
    window.disconnect();
}
