// What the session commands decide without a server: the one-off host of a quick-connect text, the
// history of quick-connect texts, the connection history with its keyring items and its menu, the
// trusted-certificate keys, the synchronised folder move and the questions' dialogs.
#include "Commands/QuickConnectTarget.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "FTP/FTPClient.h"
#include "KeyringSession.h"
#include "Platform/UserDefaults.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Settings/Keychain.h"
#include "Settings/OptionStore.h"
#include "TempDir.h"
#include "TempHome.h"

#include <QMenu>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

struct QuickCase {
    const char* text;
    std::string user = "";
    std::string password = "";
    // Expected:
    std::string host;
    std::int64_t protocol = HostSetting::protocolAuto;
    std::int64_t port = 21;
    std::string expectedUser = "";
    std::string expectedPassword = "";
    bool anonymous = false;
    std::string remoteInitDir = "/default";
};

HostSetting defaultHost() {
    HostSetting host;
    host.sshProtocol = HostSetting::protocolAuto;
    host.port = 21;
    host.remoteInitDir = "/default";
    host.fireWall = true;
    return host;
}

} // namespace

TEST(QuickConnectTarget, EveryFormOfHostText) {
    const std::string mail = Options::placeholderMailAddress;
    const QuickCase cases[] = {
        {.text = "files.example.com",
         .user = "bob",
         .password = "pw",
         .host = "files.example.com",
         .expectedUser = "bob",
         .expectedPassword = "pw"},
        {.text = "files.example.com",
         .host = "files.example.com",
         .expectedPassword = mail,
         .anonymous = true},
        {.text = "sftp://alice@files.example.com:2222/srv",
         .host = "files.example.com",
         .protocol = HostSetting::protocolSFTP,
         .port = 2222,
         .expectedUser = "alice",
         .remoteInitDir = "/srv"},
        {.text = "sftp://alice:s%3Acret@files.example.com:2222/srv",
         .host = "files.example.com",
         .protocol = HostSetting::protocolSFTP,
         .port = 2222,
         .expectedUser = "alice",
         .expectedPassword = "s:cret",
         .remoteInitDir = "/srv"},
        {.text = "ftp://files.example.com/pub",
         .host = "files.example.com",
         .protocol = HostSetting::protocolFTP,
         .expectedPassword = mail,
         .anonymous = true,
         .remoteInitDir = "/pub"},
        {.text = "ftp://files.example.com/",
         .password = "typed",
         .host = "files.example.com",
         .protocol = HostSetting::protocolFTP,
         .expectedPassword = "typed",
         .anonymous = true},
        {.text = "FTP://AnonYmous@files.example.com",
         .host = "files.example.com",
         .protocol = HostSetting::protocolFTP,
         .expectedUser = "AnonYmous",
         .expectedPassword = mail,
         .anonymous = true},
        {.text = "scp://anonymous@files.example.com/",
         .host = "files.example.com",
         .protocol = HostSetting::protocolSCP,
         .port = 21,
         .expectedUser = "anonymous"},
        {.text = "ftp://me%40home@files.example.com",
         .host = "files.example.com",
         .protocol = HostSetting::protocolFTP,
         .expectedUser = "me@home"},
        {.text = "sftp://bad host/x",
         .user = "u",
         .host = "sftp://bad host/x",
         .protocol = HostSetting::protocolSFTP,
         .expectedUser = "u"},
        {.text = "ftp://files.example.com:99999/",
         .user = "u",
         .host = "ftp://files.example.com:99999/",
         .protocol = HostSetting::protocolFTP,
         .expectedUser = "u"},
        {.text = "http://files.example.com",
         .user = "u",
         .host = "http://files.example.com",
         .expectedUser = "u"},
    };
    for (const QuickCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QuickConnectTarget target =
            QuickConnectTarget::make(defaultHost(), c.text, c.user, c.password, true);
        EXPECT_EQ(target.setting.hostAdrs, c.host);
        EXPECT_EQ(target.setting.hostName, c.host);
        EXPECT_EQ(target.setting.sshProtocol, c.protocol);
        EXPECT_EQ(target.setting.port, c.port);
        EXPECT_EQ(target.setting.userName, c.expectedUser);
        EXPECT_EQ(target.password, c.expectedPassword);
        EXPECT_EQ(target.setting.anonymous, c.anonymous);
        EXPECT_EQ(target.setting.remoteInitDir, c.remoteInitDir);
        EXPECT_TRUE(target.setting.fireWall) << "the default host's firewall flag is used unchanged";
        EXPECT_TRUE(target.setting.pasv);
        EXPECT_EQ(target.setting.id.size(), 36u);
    }
}

TEST(QuickConnectTarget, HistoryKeepsTextsWithoutPasswords) {
    const std::pair<std::string, std::string> forms[] = {
        {"sftp://alice:secret@host:2222/srv", "sftp://alice@host:2222/srv"},
        {"ftp://:secret@host", "ftp://@host"},
        {"ftp://alice@host/a:b@c", "ftp://alice@host/a:b@c"},
        {"host.example.com", "host.example.com"},
        {"ftp://host/path", "ftp://host/path"},
    };
    for (const auto& [typed, stored] : forms)
        EXPECT_EQ(QuickConnectTarget::historyForm(typed), stored) << typed;

    EXPECT_EQ(QuickConnectTarget::trimmed(" \t\u3000host \t"), "host");
    EXPECT_EQ(QuickConnectTarget::trimmed("host\n"), "host\n") << "line ends are not white space here";

    std::vector<std::string> history;
    for (int n = 0; n < 21; ++n)
        history = QuickConnectTarget::updatedHistory(history, "h" + std::to_string(n));
    EXPECT_EQ(history.size(), 20u);
    EXPECT_EQ(history.front(), "h20");
    EXPECT_EQ(history.back(), "h1") << "the oldest goes";
    history = QuickConnectTarget::updatedHistory(history, "h5");
    EXPECT_EQ(history.size(), 20u);
    EXPECT_EQ(history[0], "h5");
    EXPECT_EQ(std::count(history.begin(), history.end(), "h5"), 1);
}

namespace {

class WindowCommands : public ::testing::Test {
protected:
    void SetUp() override {
        KeyringSession::start();
        OptionStore::shared().options = Options{};
    }
    void TearDown() override { RCDialogController::autoAnswer = nullptr; }

    HostSetting account(const std::string& address, const std::string& user, std::int64_t port) {
        HostSetting host;
        host.id = "host-" + address + "-" + user + "-" + std::to_string(port);
        host.hostAdrs = address;
        host.userName = user;
        host.port = port;
        host.remoteInitDir = "/start";
        return host;
    }
    // Disconnect's history step for a host the window is (nominally) connected to.
    void endSession(const HostSetting& host, const std::optional<std::string>& password) {
        window.currentHost = host;
        window.addToHistory(password);
        window.currentHost.reset();
    }
    const std::vector<HostSetting>& history() { return OptionStore::shared().options.history; }

    TempHome home;
    UIThreadHop hop;
    ScriptedSeams seams;
    MainWindowController window{seams.seams()};
};

} // namespace

TEST_F(WindowCommands, HistoryReplacesTheSameAccountAndCutsItsLength) {
    OptionStore::shared().options.fileHist = 3;
    endSession(account("a.example", "u", 21), "pa");
    const std::string firstID = history()[0].id;
    EXPECT_TRUE(firstID.starts_with("history:"));
    EXPECT_EQ(Keychain::password(firstID), "pa");
    EXPECT_EQ(history()[0].remoteInitDir, "/start") << "no session: the host's own start folder";
    EXPECT_EQ(history()[0].localInitDir, window.localDir.string());

    endSession(account("a.example", "u", 21), "pa2");
    ASSERT_EQ(history().size(), 1u) << "the same address, user and port is one entry";
    EXPECT_EQ(Keychain::password(firstID), std::nullopt) << "the replaced entry's password goes";
    EXPECT_EQ(Keychain::password(history()[0].id), "pa2");

    endSession(account("a.example", "u", 2121), std::nullopt);
    endSession(account("A.example", "u", 21), "");
    EXPECT_EQ(history().size(), 3u) << "another port or letter case is another account";
    EXPECT_EQ(Keychain::password(history()[1].id), std::nullopt) << "no password, none stored under the host";
    EXPECT_EQ(Keychain::password(history()[0].id), std::nullopt) << "an empty password stores nothing";

    const std::string oldest = history()[2].id;
    Keychain::setPassword("kept", "host-b.example-u-21");
    OptionStore::shared().options.passToHist = false;
    endSession(account("b.example", "u", 21), std::nullopt);
    ASSERT_EQ(history().size(), 3u);
    EXPECT_EQ(Keychain::password(oldest), std::nullopt) << "the entry pushed out loses its password";
    EXPECT_EQ(Keychain::password(history()[0].id), std::nullopt) << "passToHist off stores nothing";

    OptionStore::shared().options.passToHist = true;
    endSession(account("b.example", "u", 21), std::nullopt);
    EXPECT_EQ(Keychain::password(history()[0].id), "kept") << "without a password, the host's stored one";

    OptionStore::shared().options.fileHist = 0;
    const std::vector<HostSetting> before = history();
    endSession(account("c.example", "u", 21), "pc");
    EXPECT_EQ(history().size(), before.size());
    EXPECT_EQ(history()[0].id, before[0].id);
}

TEST_F(WindowCommands, HistoryMenuNumbersEveryEntry) {
    std::vector<HostSetting> entries;
    for (int n = 0; n < 12; ++n) {
        HostSetting entry = account("h" + std::to_string(n), n == 0 ? "" : "u", 21);
        entry.remoteInitDir = n == 1 ? "" : "/r&d";
        entries.push_back(entry);
    }
    OptionStore::shared().options.history = entries;
    QMenu menu;
    menu.setObjectName("connect");
    menu.addAction("Connect...");
    window.menuNeedsUpdate(&menu);
    window.menuNeedsUpdate(&menu);
    std::vector<std::string> titles;
    for (QAction* action : menu.actions())
        titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    ASSERT_EQ(titles.size(), 14u) << "opening again replaces the items";
    EXPECT_EQ(titles[1], "-");
    EXPECT_EQ(titles[2], "1 h0 () /r&&d");
    EXPECT_EQ(titles[3], "2 h1 (u) ");
    EXPECT_EQ(titles[11], "0 h9 (u) /r&&d");
    EXPECT_EQ(titles[12], "* h10 (u) /r&&d");
    EXPECT_EQ(titles[13], "* h11 (u) /r&&d");

    QMenu other;
    other.setObjectName("bookmark");
    window.menuNeedsUpdate(&other);
    EXPECT_TRUE(other.actions().empty());
    window.historyItem(7701 + 40); // an entry that no longer exists
    EXPECT_FALSE(window.busy);
}

TEST_F(WindowCommands, TrustedCertificateKeysAreStoredOnce) {
    const Certificate certificate({0x30, 0x03, 0x02, 0x01, 0x00});
    const std::string key = MainWindowController::trustedCertificateKey("FTP.Example.COM", certificate);
    ASSERT_EQ(key.size(), std::string("ftp.example.com ").size() + 64);
    EXPECT_TRUE(key.starts_with("ftp.example.com "));
    EXPECT_EQ(key.substr(16), QString::fromStdString(certificate.sha256Hex()).toUpper().toStdString());
    UserDefaults::shared().set("TrustedCertificates", 7); // not an array: counts as empty
    MainWindowController::rememberTrustedCertificate(key);
    MainWindowController::rememberTrustedCertificate(key);
    EXPECT_EQ(UserDefaults::shared().value("TrustedCertificates")->dump(),
              nlohmann::json(std::vector<std::string>{key}).dump());
}

TEST_F(WindowCommands, SynchronisedMoveFollowsOnlyAPlainNameOrAMatchingParent) {
    TempDir root("qarvo-sync");
    for (const char* folder : {"site/docs/img", "www"})
        std::filesystem::create_directories(root.path() / folder);
    struct Case {
        const char* what;
        std::string local;
        std::string remote;
        bool remoteSide;
        std::string name;
        bool sync = true;
        // Expected:
        std::string localAfter;
    };
    const Case cases[] = {
        {"parent with matching last names moves both", "site/docs", "/www/site/docs", true, "..", true,
         "site"},
        {"parent with other last names moves one side", "site/docs", "/www/html", true, "..", true,
         "site/docs"},
        {"the remote root never matches", "site/docs", "/", true, "..", true, "site/docs"},
        {"a plain name moves both", "site/docs", "/www/docs", true, "img", true, "site/docs/img"},
        {"a path is never followed", "site/docs", "/www/docs", true, "img/../../..", true, "site/docs"},
        {"an absolute name is never followed", "site/docs", "/www/docs", true, "/etc", true, "site/docs"},
        {"sync off moves one side", "site/docs", "/www/docs", true, "img", false, "site/docs"},
        {"the local side alone when asked", "site", "/www", false, "docs", false, "site/docs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window.setLocalDirectory(root.path() / c.local);
        window.syncMove = c.sync;
        // A session that was never opened: its own change of folder fails, which is not looked at.
        window.client = std::make_shared<FTPClient>(HostSetting{});
        window.sessionState.connected = true;
        window.sessionState.currentDirectory = c.remote;
        window.changeDirectory(c.remoteSide, c.name);
        EXPECT_EQ(window.localDir, (root.path() / c.localAfter).lexically_normal());
        ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    }
}
