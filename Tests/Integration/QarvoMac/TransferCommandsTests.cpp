// Downloads and uploads started from the window against a real vsftpd: trees with the shared
// worker and with four workers, the exists questions, the transfer-error question, by-name
// downloads, drops onto both panes, the file-promise road and the start-up URL's file.
#include "App/PaneDragController.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "FTPTestSession.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "ScriptedServer.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "Shell/PaneDragDrop.h"
#include "Shell/StartupActions.h"
#include "Shell/StatusBar.h"
#include "TempDir.h"
#include "Transfers/TransferCommands.h"
#include "Transfers/TransferDialog.h"
#include "Transfers/TransferEngine.h"
#include "VsftpdServer.h"

#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;

namespace {

// Drains before it reads, so lines still waiting for the view are in the returned text. That makes
// it fit for polling from a waitUntil condition, as finished() does.
std::string taskLog(MainWindowController& window) {
    window.drainTaskLog();
    return window.taskView->toPlainText().toStdString();
}

// The search goes on one character after each match, not behind it, so overlapping matches count:
// "aa" is found twice in "aaa". lines() depends on this. An empty part would match at every
// position and give text.size() + 1.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// Counts whole lines equal to `line`. The newline put in front of the text lets its first line
// match; a last line without a closing newline is not counted. Two equal neighbours share one
// newline, "\nx\nx\n", and still give 2 because count() allows overlaps.
std::size_t lines(const std::string& text, const std::string& line) {
    return count("\n" + text, "\n" + line + "\n");
}

FileItem folder(const std::string& name) {
    return {.name = name, .isDirectory = true};
}
FileItem file(const std::string& name) {
    return {.name = name};
}

// One window, one server and one local folder for each test. Members are destroyed in reverse
// order, so the window goes before the seams, the local folder and the server it was working with,
// and the UI thread hop goes last. The task log belongs to the window and keeps growing through a
// test, which is why the tests count requests cumulatively.
class TransferCommandsTest : public ::testing::Test {
protected:
    // A skip leaves this function before the server is made, and the test body is not run.
    // TearDown still runs then, so it must not touch `server`.
    void SetUp() override {
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        server = std::make_unique<VsftpdServer>();
        // FTP's image type, so that file contents can be compared byte for byte. Tests that want
        // other options set them before connect(), which hands the shared options to the session.
        OptionStore::shared().options.transMode = "I";
        window.setLocalDirectory(local.path());
    }
    // Both settings outlive the fixture. The auto answer is a lambda holding `this`, so it has to
    // be gone before the fixture is destroyed, and changed options would otherwise reach the next
    // test in the same process.
    void TearDown() override {
        RCDialogController::setAutoAnswer(nullptr);
        OptionStore::shared().options = saved;
    }

    // `workers` = 1 with `reuse` gives the shared worker, which transfers over the window's own
    // session; without `reuse` the workers log in for themselves. Returns true at the first login
    // that succeeds and false after three failures.
    bool connect(int workers = 4, bool reuse = false) {
        HostSetting host = vsftpdHost(*server, VsftpdServer::Security::plain);
        host.maxThreadCount = workers;
        host.reuseCmdSkt = reuse;
        // Copied into the host here, so a test has to set errorMode before it connects; a later
        // change has no effect on the open session.
        host.transferErrorMode = errorMode;
        // What the connect command keeps for the workers' own sessions.
        window.lastPassword = VsftpdServer::password();
        // vsftpd still closing the previous test's worker sessions can turn one login away when the
        // whole suite runs at once; a second try tells that apart from a real failure.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (attachSession(window, host, VsftpdServer::password(), OptionStore::shared().options))
                return true;
        }
        return false;
    }
    // Waits until the request has queued its packets (its count line is in the log) and the batch ended.
    bool finished(std::size_t requests = 1) {
        // `requests` is the total in the window's log, not the number since the last call: a
        // second request in the same test needs finished(2). The count line is checked because an
        // idle window without workers looks the same before a request starts as after it ended.
        // Requests that queue no file are waited for in the same way, so they too must log that
        // line.
        return waitUntil([&] {
            return count(taskLog(window), "Files to transfer:") >= requests && !window.busy &&
                   !window.transfers().hasWorkers();
        });
    }
    // Records the templates asked, answering each with the next of `answers` (and the choice to check).
    void answerDialogs(std::vector<std::pair<std::string, std::string>> answers) {
        // The lambda owns the answers by move, since it stays installed after this call returns.
        // `answers` must hold at least one entry: with none, the index below would wrap around and
        // at() would throw.
        RCDialogController::setAutoAnswer(
            [this, answers = std::move(answers)](const std::string& name, RCDialogController& dialog) {
                asked.push_back(name);
                // The question just recorded picks its answer, and the last answer repeats. With
                // two answers, questions 1, 2 and 3 take indexes 0, 1 and 1. The position comes
                // from asked.size(), so `asked` must be cleared before a new script is to start at
                // its first answer.
                const auto& [choice, button] = answers.at(std::min(asked.size(), answers.size()) - 1);
                // An empty choice leaves the dialog on whatever it had selected itself.
                if (!choice.empty()) dialog.view()->setCheck(choice, true);
                return std::optional(button);
            });
    }

    UIThreadHop hop;
    // Copied while the fixture is constructed, before SetUp changes the transfer mode, so it holds
    // the options as the test found them.
    Options saved = OptionStore::shared().options;
    std::unique_ptr<VsftpdServer> server;
    TempDir local{"qarvo-transfer-commands"};
    ScriptedSeams seams;
    MainWindowController window{seams.seams()};
    // The host's rule for failed transfers, read by connect(). In these tests 0 brings up the
    // error question and 3 skips the file without one.
    int errorMode = 0;
    std::vector<std::string> asked;
};

} // namespace

TEST_F(TransferCommandsTest, TreeDownAndUpWithTheSharedWorkerAndWithFourWorkers) {
    // The round with one worker also reuses the window's session; the round with four gives the
    // workers their own sessions.
    for (const int workers : {1, 4}) {
        SCOPED_TRACE(workers);
        // 3145733 bytes. The odd length means that a transfer in blocks of any even size ends with
        // a partly filled block.
        const std::string big(3 * 1024 * 1024 + 5, 'b');
        server->putUserFile("tree/a.txt", "alpha\n");
        server->putUserFile("tree/empty.bin", "");
        server->putUserFile("tree/sub/deeper/big.bin", big);
        // The second round still has the first round's session, which is dropped before a new one
        // is attached.
        if (window.client) window.client.reset();
        ASSERT_TRUE(connect(workers, workers == 1));
        // Taken anew in each round, because the log can still hold the count lines of the round
        // before; the waits below ask for one and two more than this.
        const std::size_t before = count(taskLog(window), "Files to transfer:");

        TransferCommands::download(window, {folder("tree")}, false, std::nullopt);
        ASSERT_TRUE(finished(before + 1));
        EXPECT_EQ(readFile(local / "tree/a.txt"), "alpha\n");
        // A file without content brings no data to write, yet it must still be created.
        EXPECT_TRUE(fs::exists(local / "tree/empty.bin"));
        EXPECT_TRUE(readFile(local / "tree/sub/deeper/big.bin") == big); // too long to print
        EXPECT_EQ(window.pendingTransfers, 0);
        EXPECT_EQ(window.status->field(4), window.rc.string("IDS_MSGJPN249", {0}));
        EXPECT_EQ(window.status->field(5), "") << "the byte count goes when the batch ends";
        // Folders made on the local side are logged like commands, with the full local path.
        EXPECT_NE(
            taskLog(window).find(window.rc.string("IDS_LOCALCMD", {"MKD " + (local / "tree").string()})),
            std::string::npos);

        // The same tree sent back under another name.
        ASSERT_TRUE(fs::exists(local / "tree"));
        // Moving the folder away gives the upload a remote name not used before, copy1 or copy4,
        // and leaves no local "tree" for the next round's download to run into.
        fs::rename(local / "tree", local / ("copy" + std::to_string(workers)));
        TransferCommands::upload(window, {folder("copy" + std::to_string(workers))}, false, std::nullopt);
        ASSERT_TRUE(finished(before + 2));
        const fs::path sent = server->userRoot() / ("copy" + std::to_string(workers));
        EXPECT_EQ(readFile(sent / "a.txt"), "alpha\n");
        EXPECT_TRUE(fs::exists(sent / "empty.bin"));
        EXPECT_TRUE(readFile(sent / "sub/deeper/big.bin") == big);
        fs::remove_all(local / ("copy" + std::to_string(workers)));
    }
}

// The server refuses TLS on a host that allows it: a no to the unencrypted login leaves the window
// without a session; a yes holds for the workers' own sessions too, which ask nothing again.
TEST_F(TransferCommandsTest, WorkersTakeTheAnswerToTheUnencryptedLogin) {
    server->putUserFile("one.txt", "1");
    server->putUserFile("two.txt", "2");
    HostSetting host = vsftpdHost(*server, VsftpdServer::Security::plain);
    // The server was set up without TLS, so allowing FTPES here is what leads to the question
    // about an unencrypted login.
    host.useFTPES = true;
    host.maxThreadCount = 2;
    // With reuse off and two workers, the downloads need logins beyond the window's own; those
    // logins are the ones that must not ask again.
    host.reuseCmdSkt = false;
    // The refusal comes first so that the loop ends with a connected window, which the downloads
    // after it use.
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        // The value is the index of the alert button pressed: 0 agrees to the unencrypted login, 1
        // declines it.
        seams.alerts->answers = {allowed ? 0 : 1};
        // Empty until the callback has run, which keeps "no result yet" apart from a connect that
        // reported failure.
        std::optional<bool> connected;
        window.connect(host, VsftpdServer::password(), [&](bool success) { connected = success; });
        ASSERT_TRUE(waitUntil([&] { return connected.has_value() && !window.busy; }, 40000));
        EXPECT_EQ(*connected, allowed) << taskLog(window);
    }
    TransferCommands::download(window, {file("one.txt"), file("two.txt")}, false, std::nullopt);
    ASSERT_TRUE(finished());
    EXPECT_EQ(readFile(local / "one.txt"), "1");
    EXPECT_EQ(readFile(local / "two.txt"), "2");
    EXPECT_EQ(seams.alerts->shown.size(), 2u) << "one question for each connect, none for the workers";
    // This line stems from the refused first round; the log has kept it through the second
    // connect.
    EXPECT_NE(taskLog(window).find("the login was not sent unencrypted"), std::string::npos);
}

// A progress panel names the text code its worker's session converts with: the window's own session
// keeps its code while it sends, and a worker of its own the code taken when the request was
// queued; the window going to another code at once changes neither.
TEST_F(TransferCommandsTest, APanelShowsTheTextCodeItsSessionConvertsWith) {
    OptionStore::shared().options.transMode = "A";
    server->putUserFile("a.txt", "alpha\n");
    for (const int workers : {1, 2}) {
        SCOPED_TRACE(workers);
        if (window.client) window.client.reset();
        ASSERT_TRUE(connect(workers, workers == 1));
        // The menu's command for the code, then the window's session has it.
        window.hostKanjiCode = KanjiCode::euc;
        window.updateKanjiControls();
        // An empty job run synchronously returns after the work queued ahead of it, so the session
        // has the new code before the download is requested.
        window.ftpQueue.sync([] {});
        const std::size_t before = count(taskLog(window), "Files to transfer:");
        TransferCommands::download(window, {file("a.txt")}, false, std::nullopt);
        // Once the request is queued, before its worker shows the file.
        ASSERT_TRUE(waitUntil([&] { return count(taskLog(window), "Files to transfer:") > before; }, 10000));
        window.hostKanjiCode = KanjiCode::jis;
        window.updateKanjiControls();
        ASSERT_TRUE(finished(before + 1));
        EXPECT_EQ(readFile(local / "a.txt"), "alpha\n");
        const QList<TransferDialog*> panels = window.findChildren<TransferDialog*>();
        ASSERT_FALSE(panels.isEmpty());
        // The second round may also find panels left from the first. That does no harm, since both
        // rounds queue under EUC and expect the same label, although the window has gone on to JIS
        // by now.
        for (TransferDialog* panel : panels) {
            panel->flush();
            EXPECT_EQ(panel->view()->text("TRANS_KANJI"), window.rc.string("IDS_MSGJPN123"));
        }
        // Without this the second round's content check could pass on the first round's file.
        fs::remove(local / "a.txt");
    }
}

TEST_F(TransferCommandsTest, DownloadExistsQuestion) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> answers;
        // How many exists dialogs must appear; an answer given for all files leaves one for the
        // two files.
        std::size_t questions;
        std::string first, second; // the local files afterwards
        // The number of files the request must report as queued in its log line.
        int queued;
    };
    // In the last case one.txt has already been answered with overwrite when the question for
    // two.txt is cancelled. The whole request is dropped, so one.txt keeps "old1" as well and
    // nothing is queued.
    const Case cases[] = {
        {"ignore for all", {{"DOWN_EXIST_IGNORE", "IDOK_ALL"}}, 1, "old1", "old2", 0},
        {"overwrite each", {{"DOWN_EXIST_OVW", "IDOK"}}, 2, "new1", "new2", 2},
        {"cancel drops the request", {{"DOWN_EXIST_OVW", "IDOK"}, {"", "IDCANCEL"}}, 2, "old1", "old2", 0},
    };
    server->putUserFile("one.txt", "new1");
    server->putUserFile("two.txt", "new2");
    // Makes a download ask when the local file exists already.
    OptionStore::shared().options.recvMode = 1;
    ASSERT_TRUE(connect());
    std::size_t requests = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, because the overwrite case replaces both files.
        writeFile(local / "one.txt", "old1");
        writeFile(local / "two.txt", "old2");
        // answerDialogs() finds its place by the size of this list, so a list left over from the
        // case before would skip the first answer.
        asked.clear();
        answerDialogs(c.answers);
        TransferCommands::download(window, {file("one.txt"), file("two.txt")}, false, std::nullopt);
        ASSERT_TRUE(finished(++requests));
        EXPECT_EQ(asked, std::vector<std::string>(c.questions, "down_exist_dlg"));
        EXPECT_EQ(readFile(local / "one.txt"), c.first);
        EXPECT_EQ(readFile(local / "two.txt"), c.second);
        const std::string log = taskLog(window);
        EXPECT_NE(log.rfind(window.rc.string("IDS_MSGJPN058", {c.queued})), std::string::npos);
    }
    // Looks at the log of all three cases together: one.txt is reported as skipped in the first
    // case alone, and neither overwriting nor cancelling adds such a line.
    EXPECT_EQ(count(taskLog(window), window.rc.string("IDS_MSGJPN089", {"one.txt"})), 1u);
}

// The check for existing files has to go by what the server holds, not by the rows on display. If
// it used the filtered pane, hidden.dat would seem new and the server's copy would be overwritten
// without a question.
TEST_F(TransferCommandsTest, UploadExistsQuestionSeesFilesThePaneHides) {
    server->putUserFile("hidden.dat", "server");
    writeFile(local / "hidden.dat", "local");
    OptionStore::shared().options.sendMode = 1;
    OptionStore::shared().options.filterStr = "*.none";
    ASSERT_TRUE(connect());
    window.applyDisplayOptions();
    // Makes sure the filter really hides the file; otherwise the question below would prove
    // nothing.
    ASSERT_TRUE(window.remote->shownItems().empty());
    answerDialogs({{"UP_EXIST_IGNORE", "IDOK"}});
    TransferCommands::upload(window, {file("hidden.dat")}, false, std::nullopt);
    ASSERT_TRUE(finished());
    EXPECT_EQ(asked, std::vector<std::string>{"up_exist_dlg"});
    EXPECT_EQ(readFile(server->userRoot() / "hidden.dat"), "server");
    EXPECT_NE(taskLog(window).find(window.rc.string("IDS_MSGJPN107", {"hidden.dat"})), std::string::npos);
    EXPECT_EQ(OptionStore::shared().options.upExistMode, 3) << "the answer is the next question's start";
}

TEST_F(TransferCommandsTest, ByNameSplitsAtBlanksAndAFailedFileAsksTheErrorQuestion) {
    server->putUserFile("a.txt", "A");
    server->putUserFile("b\tc.txt", "tab");
    ASSERT_TRUE(connect());
    RCDialogController::setAutoAnswer([this](const std::string& name, RCDialogController& dialog) {
        asked.push_back(name);
        // The leading, doubled and trailing blanks must not produce empty names: the input gives
        // exactly a.txt, missing.txt and the name with the tab.
        if (name == "downname_dlg") dialog.view()->setText("INP_INPSTR", "  a.txt  missing.txt b\tc.txt ");
        if (name == "downerr_dlg") {
            EXPECT_EQ(dialog.view()->text("UPDOWN_ERR_FNAME"), "/missing.txt");
            // Passes over the failed file and lets the batch go on, so that the name with the tab
            // behind it still arrives.
            dialog.view()->setCheck("DOWN_EXIST_IGNORE", true);
        }
        return std::optional<std::string>("IDOK");
    });
    TransferCommands::downloadByName(window);
    ASSERT_TRUE(finished());
    EXPECT_EQ(asked, (std::vector<std::string>{"downname_dlg", "downerr_dlg"}));
    EXPECT_EQ(readFile(local / "a.txt"), "A");
    EXPECT_EQ(readFile(local / "b\tc.txt"), "tab") << "a tab stays inside the name";
    EXPECT_FALSE(fs::exists(local / "missing.txt"));
    // The missing file counts among the three: its absence shows when its transfer fails, not when
    // the request is queued.
    EXPECT_NE(taskLog(window).find(window.rc.string("IDS_MSGJPN058", {3})), std::string::npos);
}

TEST_F(TransferCommandsTest, HostRuleSkipsWithoutAQuestionAndStopAllEndsTheBatch) {
    errorMode = 3;
    server->putUserFile("kept.txt", "K");
    ASSERT_TRUE(connect());
    // No dialog is expected here. The answer is installed so that an unwanted one would be
    // recorded in `asked` instead of waiting for a person.
    answerDialogs({{"", "IDOK"}});
    TransferCommands::download(window, {file("gone1.txt"), file("kept.txt")}, false, std::nullopt);
    ASSERT_TRUE(finished());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(readFile(local / "kept.txt"), "K");

    // Asked and told to stop everything: the rest of the batch never runs.
    window.client.reset();
    errorMode = 0;
    // A single worker takes the files in order, so later.txt is still waiting when gone2.txt
    // fails. With several workers it could have been fetched before the question was answered.
    ASSERT_TRUE(connect(1, true));
    server->putUserFile("later.txt", "L");
    answerDialogs({{"", "IDCANCEL"}});
    TransferCommands::download(window, {file("gone2.txt"), file("later.txt")}, false, std::nullopt);
    ASSERT_TRUE(finished(2));
    EXPECT_EQ(asked, std::vector<std::string>{"downerr_dlg"});
    EXPECT_FALSE(fs::exists(local / "later.txt"));
}

TEST_F(TransferCommandsTest, DropsOntoBothPanesAndThePromiseRoad) {
    TempDir elsewhere{"qarvo-drop-source"};
    writeFile(elsewhere / "first/x.txt", "X");
    // A decoy: it shows whether the upload takes y.txt from the folder it was dropped from or from
    // the folder of the first dropped file.
    writeFile(elsewhere / "first/y.txt", "the wrong Y");
    writeFile(elsewhere / "second/y.txt", "Y");
    server->putUserFile("remote/r.txt", "R");
    CommandHandlers handlers;
    // The drag controllers below are given these handlers, so the transfer commands are installed
    // first.
    TransferCommands::install(handlers, window);
    PaneDragController onRemote(window, *window.remote, handlers);
    PaneDragController onLocal(window, *window.local, handlers);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString((elsewhere / "first/x.txt").string())),
                   QUrl::fromLocalFile(QString::fromStdString((elsewhere / "second/y.txt").string()))});
    EXPECT_FALSE(onRemote.dropOnRemote(files)) << "refused while not connected";
    ASSERT_TRUE(connect());
    ASSERT_TRUE(onRemote.dropOnRemote(files));
    ASSERT_TRUE(finished(2)) << "one request per folder";
    EXPECT_EQ(readFile(server->userRoot() / "x.txt"), "X");
    EXPECT_EQ(readFile(server->userRoot() / "y.txt"), "Y") << "not the same-named file of the first folder";

    // Remote rows dropped on the local pane: the remote selection comes down.
    window.changeRemoteDirectory("/remote");
    ASSERT_TRUE(waitUntil([&] { return !window.busy; }));
    const auto rows = window.remote->shownItems();
    ASSERT_EQ(rows.size(), 1u);
    // The pane's row 0 is the parent entry, which shownItems() leaves out; r.txt is therefore row
    // 1 here but rows[0] in the list.
    window.remote->selectRows({1}); // below ".."
    QMimeData remoteRows;
    remoteRows.setData(PaneDragDrop::itemsType(), "r.txt");
    remoteRows.setData(PaneDragDrop::sideType(), "remote");
    ASSERT_TRUE(onLocal.dropOnLocal(remoteRows));
    ASSERT_TRUE(finished(3));
    EXPECT_EQ(readFile(local / "r.txt"), "R");

    // A promise kept in another folder.
    onRemote.promiseDropDownload({rows[0]}, elsewhere.path());
    // The fourth request of this window: two from the upload by folders, one from the remote rows
    // and this one. It goes to the folder named in the promise, not to the window's local folder.
    ASSERT_TRUE(finished(4));
    EXPECT_EQ(readFile(elsewhere / "r.txt"), "R");

    // A file manager's folder dropped on the local pane only opens it.
    QMimeData localFolder;
    localFolder.setUrls({QUrl::fromLocalFile(QString::fromStdString((elsewhere / "second").string()))});
    ASSERT_TRUE(onLocal.dropOnLocal(localFolder));
    EXPECT_EQ(window.localDir, elsewhere / "second");
}

TEST_F(TransferCommandsTest, StartupURLFileIsDownloaded) {
    server->putUserFile("wanted.bin", "wanted");
    ASSERT_TRUE(connect());
    StartupActions::Window started;
    started.appendTaskLog = [this](const std::string& line) { window.appendTaskLog(line); };
    started.remoteShownItems = [this] { return window.remote->shownItems(); };
    // Hands the start-up file to the ordinary download command, so the wait by count line works
    // here as well.
    started.download = [this](const std::vector<FileItem>& items) {
        TransferCommands::download(window, items, false, std::nullopt);
    };
    StartupActions actions(started, seams.seams());
    StartupOptions::URLHost target;
    target.fileName = "wanted.bin";
    actions.downloadStartupURLFile(true, target, StartupOptions{});
    ASSERT_TRUE(finished());
    EXPECT_EQ(readFile(local / "wanted.bin"), "wanted");
}

TEST(TransferCommands, HostileListingNamesAreReportedAndNothingLeavesTheTargetFolder) {
    UIThreadHop hop;
    TempDir dir{"qarvo-hostile"};
    // The name ".." appears twice on purpose. As a folder it is the listing's own parent entry and
    // is passed over silently; as a plain file it is an invalid name and must be reported, which
    // is why exactly one report is expected below.
    writeFile(dir / "listing.txt", "drwxr-xr-x 2 u g 4096 Jan 01  2024 .\r\n"
                                   "drwxr-xr-x 2 u g 4096 Jan 01  2024 ..\r\n"
                                   "-rw-r--r-- 1 u g 5 Jan 01  2024 ../x\r\n"
                                   "-rw-r--r-- 1 u g 5 Jan 01  2024 a/b\r\n"
                                   "-rw-r--r-- 1 u g 5 Jan 01  2024 ..\r\n"
                                   "-rw-r--r-- 1 u g 5 Jan 01  2024 good.txt\r\n");
    ScriptedServer server{"hostile_listing_server.py", {"--listing", (dir / "listing.txt").string()}};
    fs::create_directories(dir / "target");
    MainWindowController window;
    window.setLocalDirectory(dir / "target");
    ASSERT_TRUE(attachSession(window, ftpHost("127.0.0.1", server.port(), "tester"), "secret"));
    TransferCommands::download(window, {folder("evil")}, false, std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        return count(taskLog(window), "Files to transfer:") == 1 && !window.transfers().hasWorkers();
    }));
    const std::string log = taskLog(window);
    for (const char* name : {"../x", "a/b", ".."})
        EXPECT_EQ(lines(log, window.rc.string("IDS_INVALID_PATH", {name})), 1u) << name << "\n" << log;
    EXPECT_EQ(lines(log, window.rc.string("IDS_INVALID_PATH", {"."})), 0u) << "the folder's own entries";
    // The scripted server sends a file's own path as its content, so this also shows which remote
    // path was asked for.
    EXPECT_EQ(readFile(dir / "target/evil/good.txt"), "/evil/good.txt");
    std::vector<fs::path> written;
    // Walks the parent of the target folder, so a file written outside the target would show up in
    // the list too. The paths are sorted because directory iteration has no fixed order.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        written.push_back(fs::relative(entry.path(), dir.path()));
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written,
              (std::vector<fs::path>{"listing.txt", "target", "target/evil", "target/evil/good.txt"}));
}

TEST(TransferCommands, AServerWithoutRestartAsksToStartOver) {
    UIThreadHop hop;
    TempDir dir{"qarvo-no-rest"};
    // The listed size 9 is the length of "/file.bin", the content this server sends for the file.
    writeFile(dir / "listing.txt", "-rw-r--r-- 1 u g 9 Jan 01  2024 file.bin\r\n");
    ScriptedServer server{"hostile_listing_server.py", {"--listing", (dir / "listing.txt").string()}};
    // This test has no fixture to restore the shared options, so it keeps its own copy.
    const Options saved = OptionStore::shared().options;
    OptionStore::shared().options.recvMode = 1;
    OptionStore::shared().options.transMode = "I";
    // Longer than the 64 KiB a resume asks for again, so that the resume needs REST.
    writeFile(dir / "file.bin", std::string(70000, 'x'));
    MainWindowController window;
    window.setLocalDirectory(dir.path());
    ASSERT_TRUE(attachSession(window, ftpHost("127.0.0.1", server.port(), "tester"), "secret"));
    std::vector<std::string> asked;
    RCDialogController::setAutoAnswer([&](const std::string& name, RCDialogController& dialog) {
        asked.push_back(name);
        // With 70000 bytes on disk and 65536 of them asked for again, the resume would start at
        // 4464, an offset that needs a restart command.
        if (name == "down_exist_dlg") dialog.view()->setCheck("DOWN_EXIST_RESUME", true);
        return std::optional<std::string>("IDOK");
    });
    TransferCommands::download(window, {file("file.bin")}, false, std::nullopt);
    // The result is kept rather than asserted at once, so that the clean-up below also runs after
    // a timeout.
    const bool ended = waitUntil([&] {
        return count(taskLog(window), "Files to transfer:") == 1 && !window.transfers().hasWorkers();
    });
    // The lambda refers to the local `asked`, so it must be removed before this function returns.
    RCDialogController::setAutoAnswer(nullptr);
    OptionStore::shared().options = saved;
    ASSERT_TRUE(ended);
    EXPECT_EQ(asked, (std::vector<std::string>{"down_exist_dlg", "noresume_dlg"}));
    EXPECT_EQ(readFile(dir / "file.bin"), "/file.bin") << "fetched again from the start";
    const auto commands = server.commands();
    // rfind with position 0 tests whether the line begins with RETR. The one expected is the fetch
    // from the start, after noresume_dlg was answered with OK.
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& line) { return line.rfind("RETR", 0) == 0; }),
              1)
        << "the refused restart sent no RETR";
}
