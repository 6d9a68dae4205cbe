// The mirror commands of the window against vsftpd: a forced mirror (as the start-up options run
// it) shows no dialog and queues the plan; an asked one goes through the question and the list of
// steps; a refused folder stops the mirror with nothing queued; the application's own commands
// hand the plan to the window's transfer engine.
#include "App/AppDelegate.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "FTPTestSession.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "Shell/CommandHandlers.h"
#include "TempDir.h"
#include "TempHome.h"
#include "Transfers/MirrorCommands.h"
#include "Transfers/TransferEngine.h"
#include "VsftpdServer.h"

#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;

namespace {

// Renders each packet as "command path" so that a whole plan, order included, can be compared as
// text. The remote path wins whenever it is set, so a download shows only its source, as in "retr
// /site/index.html"; a test that cares about the local target must look at the packet itself.
std::vector<std::string> describe(const std::vector<TransPacket>& packets) {
    std::vector<std::string> lines;
    for (const auto& p : packets) {
        lines.push_back(std::string(TransPacket::commandName(p.command)) + " " +
                        (p.remote.empty() ? p.local.string() : p.remote.string()));
    }
    return lines;
}

class MirrorCommandTest : public ::testing::Test {
protected:
    // Both panes must already stand in the folders to compare before a test issues a mirror
    // command. The remote change is asynchronous, hence the wait for busy to clear. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        server = std::make_unique<VsftpdServer>();
        server->putUserFile("site/index.html", "<p>");
        server->putUserFile("site/img/a.png", "png");
        writeFile(local / "old.txt", "old");
        ASSERT_TRUE(window.setLocalDirectory(local.path()));
        ASSERT_TRUE(attachSession(window, vsftpdHost(*server, VsftpdServer::Security::plain),
                                  VsftpdServer::password()));
        window.changeRemoteDirectory("/site");
        ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
        // The plan is handed to this sink instead of a transfer engine, so the fixture's tests see
        // which steps were planned while no packet is carried out. Each handed-over plan becomes
        // one entry of queued.
        MirrorCommands::install(handlers, window, [this](std::vector<TransPacket> packets) {
            queued.push_back(std::move(packets));
        });
        // The option store is shared by the whole process, so values left by another test are
        // replaced with the defaults.
        OptionStore::shared().options = Options{};
    }

    // Answers each dialog by template name, recording the templates shown.
    void answer(std::map<std::string, std::function<std::string(RCDialogController&)>> answers) {
        // The old scope ends before the new one is made, so two sets of answers never overlap when
        // a test calls this again.
        dialogAnswers.reset();
        // The answers are captured by value because the handler outlives this call; it stays
        // installed until the next answer() or the end of the fixture.
        dialogAnswers.emplace([this, answers](const std::string& name, RCDialogController& controller) {
            shown.push_back(name);
            const auto found = answers.find(name);
            // A template without an entry is cancelled, so answer({}) both refuses and records
            // whatever dialog appears.
            return std::optional<std::string>(found == answers.end() ? "IDCANCEL"
                                                                     : found->second(controller));
        });
    }
    // Runs a command to its end: the walk and its completion on the UI thread.
    void run(const std::function<void()>& command) {
        command();
        // A timeout fails the test but returns only from run(); the caller goes on to its own
        // checks.
        ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
        // Events still pending when busy clears are delivered here, before the caller looks at the
        // results.
        QCoreApplication::processEvents();
    }
    std::string taskLog() const { return window.taskView->toPlainText().toStdString(); }

    // Members are destroyed in reverse order, so the hop outlives the window and the server.
    UIThreadHop hop;
    // Declared before the window, so the server is still there while the window is torn down.
    std::unique_ptr<VsftpdServer> server;
    TempDir local{"qarvo-mirror"};
    MainWindowController window;
    CommandHandlers handlers;
    std::vector<std::vector<TransPacket>> queued;
    std::vector<std::string> shown;
    // Declared last and so destroyed first: the handler writes to shown through this and must not
    // outlive it.
    std::optional<RCDialogController::AutoAnswerScope> dialogAnswers;
};

} // namespace

// The local folder holds only old.txt and the server only index.html and img/a.png, so the plan
// has to delete the one and fetch the others. No answers are supplied, yet shown must stay empty:
// even a cancelled dialog would leave its name there.
TEST_F(MirrorCommandTest, ForcedDownloadShowsNoDialogAndQueuesThePlan) {
    answer({});
    run([&] { handlers.mirrorDownload(false); });
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(queued.size(), 1u);
    // The order matters as well as the content: img is created before a.png is fetched into it.
    EXPECT_EQ(describe(queued[0]),
              (std::vector<std::string>{"deleteLocal " + (local / "old.txt").string(),
                                        "mkdLocal " + (local / "img").string(), "retr /site/img/a.png",
                                        "retr /site/index.html"}));
    // The text form hides the local side of a download, so the target of the third packet is
    // checked directly.
    EXPECT_EQ(queued[0][2].local, local / "img/a.png");
    // Planning has to look into /site/img, yet the session must still stand in the folder where it
    // began.
    EXPECT_EQ(window.sessionState.currentDirectory, "/site");
}

// Three rounds share one fixture: cancelled at the question, confirmed through the list, and
// cancelled at the list. queued is not cleared between them, so the last round expects the one
// plan of the second, not zero.
TEST_F(MirrorCommandTest, AskedUploadGoesThroughTheQuestionAndTheList) {
    // Cancelled at the question: nothing is walked or queued.
    answer({});
    // Called without run(), so that busy is checked at once: a cancelled question must not have
    // started any work.
    handlers.mirrorUpload(true);
    EXPECT_FALSE(window.busy);
    EXPECT_EQ(shown, std::vector<std::string>{"mirror_up_dlg"});
    EXPECT_TRUE(queued.empty());

    // The list first, one step struck out.
    shown.clear();
    std::vector<std::string> listed;
    answer({{"mirror_up_dlg", [](RCDialogController&) { return "MIRRORUP_DISP"; }},
            {"mirror_notify_dlg", [&](RCDialogController& controller) {
                 // The handler works on the real list: it reads the rows, selects the first and
                 // presses the delete button before it answers. The rows are copied first because
                 // the deletion changes the model.
                 auto* tree = controller.view()->control<QTreeView>("MIRROR_LIST");
                 for (int row = 0; row < tree->model()->rowCount(); ++row)
                     listed.push_back(tree->model()->index(row, 0).data().toString().toStdString());
                 tree->selectionModel()->select(tree->model()->index(0, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
                 controller.handleButton("MIRROR_DEL");
                 return "IDOK";
             }}});
    run([&] { handlers.mirrorUpload(true); });
    EXPECT_EQ(shown, (std::vector<std::string>{"mirror_up_dlg", "mirror_notify_dlg"}));
    // Four steps were listed and three are queued. What remains has no step for img/a.png, while
    // the other steps keep their order, with the file deletion ahead of the folder removal.
    EXPECT_EQ(listed.size(), 4u);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(describe(queued[0]), (std::vector<std::string>{"deleteRemote /site/index.html",
                                                             "rmdRemote /site/img", "stor /site/old.txt"}));

    // Cancelled at the list: nothing queued.
    answer({{"mirror_up_dlg", [](RCDialogController&) { return "MIRRORUP_DISP"; }}});
    // Only the question has an answer this time, so the list falls to the default IDCANCEL.
    run([&] { handlers.mirrorUpload(true); });
    EXPECT_EQ(queued.size(), 1u);
}

TEST_F(MirrorCommandTest, ARefusedFolderStopsTheMirrorWithNothingQueued) {
    // The server runs the session as the test account, which may not enter this folder.
    fs::permissions(server->userRoot() / "site/img", fs::perms::none);
    answer({});
    // Both settings must leave the queue empty; they differ in the log. The text "mirror was
    // stopped" is expected when abortOnListError is false and must be absent when it is true.
    for (bool abortOnListError : {true, false}) {
        SCOPED_TRACE(abortOnListError);
        OptionStore::shared().options.abortOnListError = abortOnListError;
        // The log keeps growing across the rounds, so its length is noted and only the text added
        // after it is searched.
        const std::size_t before = taskLog().size();
        run([&] { handlers.mirrorDownload(false); });
        const std::string added = taskLog().substr(before);
        EXPECT_EQ(added.find("mirror was stopped") != std::string::npos, !abortOnListError) << added;
    }
    // The folder stays closed until both rounds are over, since each walk has to meet the refusal.
    fs::permissions(server->userRoot() / "site/img", fs::perms::owner_all);
    EXPECT_TRUE(queued.empty());
    EXPECT_TRUE(fs::exists(local / "old.txt"));
}

// What the start-up options and the menu reach: the commands the application installs, with the
// window's own transfer engine doing the plan.
TEST(MirrorFromTheApplication, AForcedDownloadMakesTheLocalFolderACopy) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    TempHome home;
    ::setenv("QARVO_INI", (home.path() / "qarvo.ini").c_str(), 1);
    ::setenv("QARVO_NO_HOSTLIST", "", 1);
    UIThreadHop hop;
    ScriptedSeams seams;
    VsftpdServer server;
    server.putUserFile("site/index.html", "<p>");
    server.putUserFile("site/img/a.png", "png");
    TempDir local{"qarvo-mirror-app"};
    writeFile(local / "old.txt", "old");
    // The host store is shared by the process, so hosts left by another test are removed before
    // the application starts.
    HostStore::shared().nodes.clear();
    {
        // The inner block ends the application before the shared options are reset and the
        // environment variables removed.
        AppDelegate delegate(seams.seams(), {});
        ASSERT_TRUE(delegate.applicationDidFinishLaunching());
        MainWindowController& window = *delegate.main();
        // Options are changed after the launch but before attachSession, which is given them as an
        // argument.
        OptionStore::shared().options.mirDownDelNotify = false;
        OptionStore::shared().options.transMode = "I";
        ASSERT_TRUE(window.setLocalDirectory(local.path()));
        window.lastPassword = VsftpdServer::password();
        ASSERT_TRUE(attachSession(window, vsftpdHost(server, VsftpdServer::Security::plain),
                                  VsftpdServer::password(), OptionStore::shared().options));
        window.changeRemoteDirectory("/site");
        ASSERT_TRUE(waitUntil([&] { return !window.busy; }));

        // The command is taken from the delegate's own handlers, so this covers the application's
        // wiring, which the fixture above replaces with a sink. As there, false asks for the
        // forced mirror.
        CommandHandlers::call(delegate.handlers().mirrorDownload, false);
        // An idle window is not enough, because transfers can go on in workers while busy is
        // false. The wait therefore also needs a.png on disk and no worker left, so that the
        // contents read next are complete.
        ASSERT_TRUE(waitUntil([&] {
            return !window.busy && fs::exists(local / "img/a.png") && !window.transfers().hasWorkers();
        }));
        EXPECT_EQ(readFile(local / "index.html"), "<p>");
        EXPECT_EQ(readFile(local / "img/a.png"), "png");
        // This shows that the plan's deletion was carried out, not merely queued.
        EXPECT_FALSE(fs::exists(local / "old.txt"));
        delegate.applicationWillTerminate();
    }
    // The options outlive the application object, so the changes made above would otherwise reach
    // later tests.
    OptionStore::shared().options = Options{};
    ::unsetenv("QARVO_INI");
    ::unsetenv("QARVO_NO_HOSTLIST");
}
