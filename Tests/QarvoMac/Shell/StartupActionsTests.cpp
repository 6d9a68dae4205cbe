// The start-up actions: problems in the task log, connections by set name or URL, the URL's file,
// the host list on start, and quitting once idle.
#include "QarvoMac/ScriptedSeams.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "Shell/StartupActions.h"
#include "Shell/WebLinks.h"
#include "TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qarvo {
namespace {

using Problem = StartupOptions::Problem;

// A main window that records what the actions ask of it.
struct RecordingWindow {
    std::vector<std::string> log;
    std::vector<std::string> commands;
    struct Connection {
        HostSetting host;
        std::optional<std::string> password;
        StartupActions::Completion done;
    };
    std::vector<Connection> connections;
    std::vector<std::string> mirrors;
    std::vector<std::vector<FileItem>> downloads;
    std::vector<FileItem> remoteItems;
    bool idle = true;
    int quits = 0;

    StartupActions::Window window() {
        return {
            .appendTaskLog = [this](const std::string& line) { log.push_back(line); },
            .dispatch = [this](const std::string& id) { commands.push_back(id); },
            .connect =
                [this](const HostSetting& host, const std::optional<std::string>& password,
                       StartupActions::Completion done) {
                    connections.push_back({host, password, done});
                },
            .mirrorUpload = [this](bool ask) { mirrors.push_back(ask ? "upload ask" : "upload"); },
            .mirrorDownload = [this](bool ask) { mirrors.push_back(ask ? "download ask" : "download"); },
            .remoteShownItems = [this] { return remoteItems; },
            .download = [this](const std::vector<FileItem>& items) { downloads.push_back(items); },
            .idle = [this] { return idle; },
            .quit = [this] { ++quits; },
        };
    }
};

class StartupActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv(StartupActions::noHostListVariable.c_str());
        HostStore::shared().nodes.clear();
        OptionStore::shared().options = Options{};
    }
    void TearDown() override { ::unsetenv(StartupActions::noHostListVariable.c_str()); }

    static StartupOptions parsed(const std::vector<std::string>& arguments) {
        return StartupOptions::parse(arguments);
    }
    static HostSetting named(const std::string& name, const std::string& address) {
        HostSetting host;
        host.hostName = name;
        host.hostAdrs = address;
        return host;
    }

    test::TempHome home;
    test::ScriptedSeams seams;
    RecordingWindow window;
    StartupActions actions{window.window(), seams.seams()};
};

TEST_F(StartupActionsTest, AProblemWritesOneLineAndStartsNothing) {
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"--bogus", "ftp://example.org/"}, "The command line holds something that cannot be used: --bogus"},
        {{"-s"}, "The host setting option needs a host setting name."},
        {{"-n"}, "The settings-file option needs the path of the file."},
        {{"-z"}, "The master-password option needs the password."},
        {{"-s", "home", "ftp://example.org/"}, "Give either a host setting name or a URL, not both."},
        {{"--mpasswd-file", "/no/such/file"}, "The master-password file cannot be read: /no/such/file"},
    };
    OptionStore::shared().options.connectOnStart = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RecordingWindow recorder;
        StartupActions startup(recorder.window(), seams.seams());
        std::optional<Problem> problem;
        try {
            StartupOptions::parse(c.arguments);
        } catch (const Problem& thrown) {
            problem = thrown;
        }
        ASSERT_TRUE(problem);
        startup.apply({}, problem);
        EXPECT_EQ(recorder.log, std::vector<std::string>{c.line});
        EXPECT_TRUE(recorder.commands.empty());
        EXPECT_TRUE(recorder.connections.empty());
    }
    EXPECT_TRUE(seams.opener->opened.empty());
}

TEST_F(StartupActionsTest, ASetNameConnectsToTheFirstHostInTreeOrderIgnoringCase) {
    HostStore::shared().nodes = {
        HostNode::group("work", {HostNode::group("deep", {HostNode::host(named("Home", "first.example"))})}),
        HostNode::host(named("HOME", "second.example")),
    };
    actions.apply(parsed({"-s", "home", "-m", "-h", "-b"}), std::nullopt);
    ASSERT_EQ(window.connections.size(), 1u);
    EXPECT_EQ(window.connections[0].host.hostAdrs, "first.example");
    EXPECT_EQ(window.connections[0].password, std::nullopt);
    EXPECT_EQ(window.commands, std::vector<std::string>{"MENU_BINARY"});
    ASSERT_EQ(seams.opener->opened.size(), 1u);
    EXPECT_EQ(seams.opener->opened[0], WebLinks::documentationURL()) << "-h opens the installed manual";
    EXPECT_TRUE(std::filesystem::exists(seams.opener->opened[0].toLocalFile().toStdString()))
        << seams.opener->opened[0].toString().toStdString();
    window.connections[0].done(true);
    EXPECT_EQ(window.mirrors, std::vector<std::string>{"upload ask"});
}

TEST_F(StartupActionsTest, AnUnknownSetNameIsLoggedAndAFailedConnectionEndsTheSequence) {
    actions.apply(parsed({"-s", "nowhere"}), std::nullopt);
    EXPECT_EQ(window.log, std::vector<std::string>{"No host setting is named nowhere."});
    HostStore::shared().nodes = {HostNode::host(named("there", "there.example"))};
    actions.apply(parsed({"-s", "there", "-d", "-f", "-q"}), std::nullopt);
    window.connections.back().done(false);
    EXPECT_TRUE(window.mirrors.empty());
    seams.clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(window.quits, 0);
}

TEST_F(StartupActionsTest, TheHostListOpensOnStartUnlessTheVariableIsPresentEvenEmpty) {
    OptionStore::shared().options.connectOnStart = true;
    actions.apply({}, std::nullopt);
    EXPECT_EQ(window.commands, std::vector<std::string>{"MENU_CONNECT"});
    ::setenv(StartupActions::noHostListVariable.c_str(), "", 1);
    actions.apply({}, std::nullopt);
    EXPECT_EQ(window.commands.size(), 1u);
}

TEST_F(StartupActionsTest, AURLWithQuitConnectsDownloadsItsFileAndQuitsAfterTwoIdleChecks) {
    OptionStore::shared().options.userMailAdrs = "me@example.net";
    actions.apply(parsed({"-q", "-eu", "-k", "ftp://files.example:2121/pub/data/report.txt"}), std::nullopt);
    ASSERT_EQ(window.connections.size(), 1u);
    const RecordingWindow::Connection& connection = window.connections[0];
    EXPECT_EQ(connection.host.hostAdrs, "files.example");
    EXPECT_EQ(connection.host.port, 2121);
    EXPECT_EQ(connection.host.remoteInitDir, "/pub/data");
    EXPECT_EQ(connection.host.kanjiCode, KanjiCode::euc);
    EXPECT_FALSE(connection.host.kanaCnv);
    EXPECT_TRUE(connection.host.anonymous);
    EXPECT_EQ(connection.password, "me@example.net");

    FileItem other{.name = "report.txt.bak"};
    FileItem wanted{.name = "report.txt", .size = 12};
    window.remoteItems = {other, wanted};
    window.idle = false;
    connection.done(true);
    ASSERT_EQ(window.downloads.size(), 1u);
    EXPECT_EQ(window.downloads[0], std::vector<FileItem>{wanted});
    // Busy for three seconds, then idle: quits at the second idle check after that.
    seams.clock->advance(std::chrono::seconds(3));
    EXPECT_EQ(window.quits, 0);
    window.idle = true;
    seams.clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(window.quits, 0);
    seams.clock->advance(std::chrono::seconds(1));
    EXPECT_EQ(window.quits, 1);
    EXPECT_EQ(seams.clock->pending(), 0u);
}

TEST_F(StartupActionsTest, AMissingFileOrAFolderURLDoesNotQuit) {
    actions.apply(parsed({"-q", "ftp://user:secret@files.example/pub/missing.txt"}), std::nullopt);
    EXPECT_EQ(window.connections.back().password, "secret");
    window.connections.back().done(true);
    EXPECT_EQ(window.log, std::vector<std::string>{"\"missing.txt\" was not found."});
    actions.apply(parsed({"-q", "ftp://files.example/pub/"}), std::nullopt);
    window.connections.back().done(true);
    seams.clock->advance(std::chrono::seconds(5));
    EXPECT_EQ(window.quits, 0);
    EXPECT_TRUE(window.downloads.empty());
}

TEST_F(StartupActionsTest, AnUnusableURLIsLoggedAndConnectsNothing) {
    for (const std::string url : {"ftp://files.example:99999/", "ftp://files.example:21x/", "ftp:///nohost",
                                  "ftp://us%0D%0AER@files.example/"}) {
        SCOPED_TRACE(url);
        window.log.clear();
        actions.apply(parsed({url}), std::nullopt);
        EXPECT_EQ(window.log,
                  std::vector<std::string>{"The command line holds something that cannot be used: " + url});
    }
    // The password of an unusable URL stays out of the log.
    actions.apply(parsed({"ftp://me:secret@files.example:99999/"}), std::nullopt);
    EXPECT_EQ(window.log.back(),
              "The command line holds something that cannot be used: ftp://me:***@files.example:99999/");
    EXPECT_TRUE(window.connections.empty());
}

} // namespace
} // namespace qarvo
