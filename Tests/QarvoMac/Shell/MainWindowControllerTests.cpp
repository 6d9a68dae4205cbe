// The main window without a server: geometry and saved state, splitter limits, the enabled state of
// the tool strips, the task log, the busy indicator, the connection queue's error and lost-session
// rules, display options and the local folder.
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "FTP/FTPClient.h"
#include "Platform/FormatSize.h"
#include "Platform/UserDefaults.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Session/LogKind.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListModel.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/ListModeView.h"
#include "Shell/MainView.h"
#include "Shell/PathComboBox.h"
#include "Shell/StatusBar.h"
#include "TempDir.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// Every test starts from default options and no saved frame, and leaves them so.
class MainWindowTest : public ::testing::Test {
protected:
    // Resetting on both sides guards each test against what ran before it and keeps its options
    // from later ones. The destructor does it even when an assertion ended the test early.
    MainWindowTest() { reset(); }
    ~MainWindowTest() override { reset(); }
    // The options are saved as well as replaced, so that a store reading the file again also finds
    // the defaults.
    static void reset() {
        OptionStore::shared().options = Options();
        OptionStore::shared().save();
        UserDefaults::shared().remove("MainWindowFrame");
        UserDefaults::shared().remove("MainWindowMaximized");
    }
    UIThreadHop hop;
    // Shows only what has reached the view. Lines given to logFromAnyThread wait in a queue until
    // it is drained.
    static std::string log(const MainWindowController& window) {
        return window.taskView->toPlainText().toStdString();
    }
    // A session object that was never connected, standing for one whose state the test chooses.
    static void pretendConnected(MainWindowController& window, bool connected, bool secure = false) {
        // The object only has to exist for the window to count as connected. Work run through it
        // finds no session and drops it, so a test must call this again before each further piece
        // of work.
        window.client = std::make_shared<FTPClient>(HostSetting());
        HostSetting host;
        host.hostAdrs = "ftp.example.org";
        window.currentHost = host;
        window.sessionState = {connected, secure, "/pub", FolderWay::named("/pub")};
    }
};

// Gathers the enabled commands of the three strips, sorted, so that a test can compare the whole
// set. A command enabled by mistake shows up just as a missing one does.
std::vector<std::string> enabledCommands(const MainWindowController& window) {
    std::vector<std::string> enabled;
    for (const ToolStrip* strip : {window.toolbar, window.localBar, window.remoteBar})
        for (const auto& [command, button] : strip->buttons)
            if (button->isEnabled()) enabled.push_back(command);
    std::sort(enabled.begin(), enabled.end());
    return enabled;
}

FileItem namedFile(const std::string& name, std::int64_t size) {
    FileItem item;
    item.name = name;
    item.size = size;
    return item;
}

} // namespace

// A locale whose decimal mark is a comma, compiled into a folder of the test's own; none when the
// system has no locale sources to compile it from.
std::optional<std::string> commaLocale(const TempDir& folder) {
    // The path is quoted for the shell, and all output is discarded because a failure is an
    // expected outcome here.
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nullopt;
    ::setenv("LOCPATH", folder.path().c_str(), 1);
    // The name is only found while LOCPATH points to the folder, so the caller has to clear that
    // variable and keep the folder until it is done.
    return "de_DE.UTF-8";
}

TEST(FormatSize, TableInEveryLocale) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0B"},          {-5, "0B"},           {1023, "1023B"},
        {1024, "1.0KB"},    {1536, "1.5KB"},      {1048575, "1024.0KB"},
        {1048576, "1.0MB"}, {5LL << 30, "5.0GB"}, {INT64_MAX, "8.0EB"},
    };
    TempDir folder;
    std::vector<std::string> locales = {"C"};
    if (const auto comma = commaLocale(folder)) locales.push_back(*comma);
    // Copied into a string because the buffer that setlocale returns may be overwritten by the
    // next call.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    for (const std::string& locale : locales) {
        SCOPED_TRACE(locale);
        // A failed call would leave the earlier locale in force and silently test it a second
        // time.
        ASSERT_TRUE(std::setlocale(LC_NUMERIC, locale.c_str()));
        for (const auto& [count, text] : cases)
            EXPECT_EQ(formatSize(count), text) << count;
    }
    std::setlocale(LC_NUMERIC, before.c_str());
    ::unsetenv("LOCPATH");
    // Reported only at the end, so the cases for the C locale have been checked even when the
    // comma locale is missing.
    if (locales.size() < 2) GTEST_SKIP() << "no comma locale could be made here";
}

// Each window lives in its own block, because saved state is read when a window is built. Changing
// the stored values between blocks shows what the next window makes of them.
TEST_F(MainWindowTest, WindowFrameAndColumnsComeFromTheSavedState) {
    {
        MainWindowController window;
        EXPECT_EQ(window.size(), QSize(790, 460));
        EXPECT_EQ(window.minimumSize(), QSize(400, 260));
        EXPECT_EQ(window.windowTitle(), "Qarvo Mac (*)");
    }
    // The stored text holds the position first and then the size: x 30, y 40, width 700, height
    // 500.
    UserDefaults::shared().set("MainWindowFrame", "{{30, 40}, {700, 500}}");
    // Only two of the four local columns get a width, so the others have to find their own.
    OptionStore::shared().options.localTabWidth = {200, 90};
    // Every value here lies below the minimum column width of 20 that is expected further down.
    OptionStore::shared().options.remoteTabWidth = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        MainWindowController window;
        EXPECT_EQ(window.size(), QSize(700, 500)) << "without saveWinPos only the size comes back";
        EXPECT_EQ(window.local->table->columnWidth(0), 200);
        EXPECT_EQ(window.local->table->columnWidth(2), window.local->fittingWidth(2))
            << "missing widths start wide enough for their values";
        EXPECT_EQ(window.remote->table->columnWidth(5), 20) << "at least the minimum width";
    }
    OptionStore::shared().options.saveWinPos = true;
    {
        MainWindowController window;
        EXPECT_EQ(window.geometry(), QRect(30, 40, 700, 500));
        // Both a new size and a new column width are given, since saveWindowState has to store the
        // two together.
        window.resize(750, 540);
        window.local->table->setColumnWidth(1, 133);
        window.saveWindowState();
    }
    EXPECT_EQ(UserDefaults::shared().string("MainWindowFrame"), "{{30, 40}, {750, 540}}");
    {
        // The options now hold all four local widths: the given 200, the changed 133, and the two
        // that were fitted because nothing had been stored for them.
        MainWindowController window;
        EXPECT_EQ(OptionStore::shared().options.localTabWidth,
                  (std::vector<std::int64_t>{200, 133, window.local->fittingWidth(2),
                                             window.local->fittingWidth(3)}));
    }
    // A frame from a larger screen comes back inside this one's available area.
    UserDefaults::shared().set("MainWindowFrame", "{{5000, 5000}, {9000, 9000}}");
    {
        // Position and size are both out of range. The size is cut to the available area, and the
        // window then has to move so that it lies wholly inside.
        MainWindowController window;
        const QRect available = window.screen()->availableGeometry();
        EXPECT_TRUE(available.contains(window.geometry()))
            << window.geometry().x() << "," << window.geometry().y();
        EXPECT_EQ(window.size(), available.size());
    }
    // The first text is well formed but its width of 100 is below the minimum of 400; the second
    // cannot be read at all. Either way the default size is used.
    for (const char* unusable : {"{{0, 0}, {100, 300}}", "not a frame"}) {
        UserDefaults::shared().set("MainWindowFrame", unusable);
        MainWindowController window;
        EXPECT_EQ(window.size(), QSize(790, 460)) << unusable;
    }
}

// At the default widths the widest common values and every title show uncut.
TEST_F(MainWindowTest, DefaultColumnsShowTheirValuesAndTitlesWhole) {
    MainWindowController window;
    // The size is ten times 2^30, which shows as "10.0GB", and 0777 sets every permission letter.
    FileItem widest{.name = "x.properties", .size = 10'737'418'240, .permissions = 0777};
    for (FileListPane* pane : {window.local, window.remote}) {
        // Cells and header titles use different fonts, so each is measured with its own metrics.
        const QFontMetrics values(pane->listFont);
        const QFontMetrics titles(pane->table->horizontalHeader()->font());
        // Starts after the name column, since names have no widest common value to fit.
        for (int column = 1; column < pane->model().columnCount(); ++column) {
            const auto& shown = pane->model().columns()[static_cast<std::size_t>(column)];
            SCOPED_TRACE(shown.id);
            const QString value = QString::fromStdString(
                FileListModel::cellText(widest, shown.id, OptionStore::shared().options));
            const QString title =
                pane->model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            // The 6 points here and the 16 below are room beside the text; without them a value
            // that just fits would be cut short.
            EXPECT_GE(pane->table->columnWidth(column), values.horizontalAdvance(value) + 6)
                << value.toStdString();
            EXPECT_GE(pane->table->columnWidth(column), titles.horizontalAdvance(title) + 16)
                << title.toStdString();
        }
    }
}

// Sizes far beyond the window are asked for on purpose, so that the limits and not the request
// decide the result.
TEST_F(MainWindowTest, SplittersKeepTheListsUsable) {
    MainWindowController window;
    window.resize(800, 500);
    // The splitters have their real widths only once the window is shown and laid out, so the test
    // waits for that.
    window.show();
    waitUntil([&] { return window.isVisible(); });
    QSplitter* lists = window.mainView->listsSplitter();
    QSplitter* task = window.mainView->taskSplitter();
    lists->setSizes({5000, 0});
    // The largest local width is what remains after the divider and the minimum width of the
    // remote list.
    EXPECT_LE(window.mainView->localWidth(), lists->width() - MainView::sepa - MainView::minimumListWidth);
    lists->setSizes({0, 5000});
    EXPECT_GE(window.mainView->localWidth(), MainView::minimumListWidth);
    task->setSizes({0, 5000});
    EXPECT_GE(task->sizes()[0], MainView::toolHeight + MainView::minimumListHeight)
        << "the lists keep 36 points";
    task->setSizes({5000, 0});
    EXPECT_EQ(window.mainView->taskHeight(), 0) << "the task log may be closed";
    // Values inside the limits must be taken exactly as given.
    window.mainView->setLocalWidth(300);
    window.mainView->setTaskHeight(120);
    EXPECT_EQ(window.mainView->localWidth(), 300);
    EXPECT_EQ(window.mainView->taskHeight(), 120);
}

// A wider or narrower window changes the remote pane alone; the local pane keeps the width the
// user gave it.
TEST_F(MainWindowTest, NewWindowWidthGoesToTheRemotePane) {
    MainWindowController window;
    window.resize(800, 500);
    window.show();
    waitUntil([&] { return window.isVisible(); });
    window.mainView->setLocalWidth(300);
    // Taken at a window width of 800, after the local width was set. Both steps are measured from
    // this one value: 1200 adds 400 points and 700 takes 100 away.
    const int remoteBefore = window.remote->table->width();
    for (const int width : {1200, 700}) {
        SCOPED_TRACE(width);
        window.resize(width, 500);
        // The splitter follows the window only when the resize has been processed, so the widths
        // are not read before then.
        waitUntil([&] { return window.mainView->listsSplitter()->width() == width; }, 2000);
        EXPECT_EQ(window.mainView->localWidth(), 300);
        EXPECT_EQ(window.remote->table->width(), remoteBefore + width - 800);
    }
}

// The state is built up step by step, and updateControls is called after each change because
// setting the fields directly updates nothing. Each expected set grows out of the one before it.
TEST_F(MainWindowTest, ControlsFollowTheState) {
    MainWindowController window;
    window.local->allItems = {namedFile("a", 1)};
    window.local->refresh();
    const std::vector<std::string> idle = {"MENU_CONNECT", "MENU_LOCAL_CHDIR", "MENU_LOCAL_UPDIR",
                                           "MENU_MKDIR",   "MENU_QUICK",       "MENU_REFRESH"};
    // Adds the twelve mode and host code commands that stay enabled in every set compared here,
    // even while busy. The local code commands are not among them: they are disabled in these
    // states.
    const auto withModes = [](std::vector<std::string> commands) {
        for (const char* mode : {"MENU_AUTO", "MENU_BINARY", "MENU_TEXT", "MENU_LIST", "MENU_REPORT",
                                 "MENU_SYNC", "MENU_KNJ_SJIS", "MENU_KNJ_EUC", "MENU_KNJ_JIS",
                                 "MENU_KNJ_UTF8N", "MENU_KNJ_UTF8BOM", "MENU_KNJ_NONE"})
            commands.push_back(mode);
        std::sort(commands.begin(), commands.end());
        return commands;
    };
    window.updateControls();
    EXPECT_EQ(enabledCommands(window), withModes(idle));
    EXPECT_FALSE(window.remotePath->isEnabled());

    // Row 0 is the parent entry and row 1 is the file. The parent entry can be neither deleted nor
    // renamed, so selecting it enables nothing.
    window.local->selectRows({0});
    window.updateControls();
    EXPECT_EQ(enabledCommands(window), withModes(idle)) << "\"..\" is no selection";
    window.local->selectRows({1});
    window.updateControls();
    auto selected = idle;
    selected.insert(selected.end(), {"MENU_DELETE", "MENU_RENAME"});
    EXPECT_EQ(enabledCommands(window), withModes(selected));

    pretendConnected(window, true);
    window.updateControls();
    auto connected = selected;
    connected.insert(connected.end(), {"MENU_DISCONNECT", "MENU_UPLOAD", "MENU_MIRROR_UPLOAD",
                                       "MENU_REMOTE_UPDIR", "MENU_REMOTE_CHDIR"});
    EXPECT_EQ(enabledCommands(window), withModes(connected));
    EXPECT_TRUE(window.remotePath->isEnabled());

    // While busy only Abort joins the modes; even Connect and Refresh are disabled.
    window.busy = true;
    window.updateControls();
    EXPECT_EQ(enabledCommands(window), withModes({"MENU_ABORT"}));
    window.busy = false;
    // Waiting transfers enable Abort without the busy flag. With the remote pane active, the file
    // still selected on the local side no longer enables Delete.
    window.pendingTransfers = 2;
    window.activeRemote = true;
    window.updateControls();
    EXPECT_TRUE(window.toolbar->isEnabled("MENU_ABORT"));
    EXPECT_FALSE(window.toolbar->isEnabled("MENU_DELETE")) << "the remote pane has no selection";
}

TEST_F(MainWindowTest, TextCodeControls) {
    // One row of the table: the inputs are the transfer mode and the two text codes, the rest is
    // which host and local button is checked and which groups are enabled.
    struct Case {
        const char* what;
        std::string transMode;
        std::int64_t localCode;
        KanjiCode host;
        const char* hostChecked;
        const char* localChecked;
        bool hostEnabled;
        bool localEnabled;
        bool kanaEnabled;
    };
    using enum KanjiCode;
    // Codes without a button of their own still check one: the host side falls back to "no
    // conversion", the local side to Shift_JIS. Local codes 7 and 99 look alike on the buttons but
    // differ in the kana switch: 99 is treated as Shift_JIS and keeps it enabled, 7 does not.
    const std::vector<Case> cases = {
        {"Japanese both sides", "X", 2, sjis, "MENU_KNJ_SJIS", "MENU_L_KNJ_EUC", true, true, true},
        {"UTF-8 host", "A", 0, utf8n, "MENU_KNJ_UTF8N", "MENU_L_KNJ_SJIS", true, true, false},
        {"no conversion disables the local codes", "X", 0, noConversion, "MENU_KNJ_NONE", "MENU_L_KNJ_SJIS",
         true, false, false},
        {"Samba host codes show none", "X", 1, smbHex, "MENU_KNJ_NONE", "MENU_L_KNJ_JIS", true, true, false},
        {"HFS+ host shows none", "X", 6, utf8hfsx, "MENU_KNJ_NONE", "MENU_L_KNJ_UTF8BOM", true, true, false},
        {"local HFS+ checks Shift_JIS", "X", 7, euc, "MENU_KNJ_EUC", "MENU_L_KNJ_SJIS", true, true, false},
        {"an unknown local code is Shift_JIS", "X", 99, euc, "MENU_KNJ_EUC", "MENU_L_KNJ_SJIS", true, true,
         true},
        {"binary disables all eleven", "I", 0, sjis, "MENU_KNJ_SJIS", "MENU_L_KNJ_SJIS", false, false, false},
    };
    MainWindowController window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptionStore::shared().options.transMode = c.transMode;
        OptionStore::shared().options.localKanjiCode = c.localCode;
        // The host code is a field of the window, while the local code and the transfer mode come
        // from the options.
        window.hostKanjiCode = c.host;
        window.updateKanjiControls();
        EXPECT_TRUE(window.toolbar->state(c.hostChecked));
        EXPECT_TRUE(window.toolbar->state(c.localChecked));
        // Two buttons stand for the host group, which is enabled or disabled as a whole.
        EXPECT_EQ(window.toolbar->isEnabled("MENU_KNJ_EUC"), c.hostEnabled);
        EXPECT_EQ(window.toolbar->isEnabled("MENU_KNJ_NONE"), c.hostEnabled);
        EXPECT_EQ(window.toolbar->isEnabled("MENU_L_KNJ_UTF8BOM"), c.localEnabled);
        EXPECT_EQ(window.toolbar->isEnabled("MENU_KANACNV"), c.kanaEnabled);
    }
    // The options of the last case, binary mode, still apply, so this also shows that the checked
    // state follows kanaCnv while the switch is disabled.
    window.kanaCnv = false;
    window.updateKanjiControls();
    EXPECT_FALSE(window.toolbar->state("MENU_KANACNV"));
}

TEST_F(MainWindowTest, TaskLogLinesAndBanner) {
    MainWindowController window;
    const std::string banner = log(window);
    EXPECT_NE(banner.find("Qarvo Ver."), std::string::npos);
    // Counted in QString characters and not in UTF-8 bytes, because the length is used to cut text
    // out of the view.
    EXPECT_EQ(window.copyrightLength, static_cast<int>(QString::fromStdString(banner).size()));

    // Each appended text gets a line end of its own, so the one already at its end leaves an empty
    // line. Carriage returns are dropped.
    window.appendTaskLog("one\r\ntwo\n");
    // The banner is cut from the start of the log although other text has been added after it.
    window.removeBanner();
    EXPECT_EQ(log(window), "one\ntwo\n\n");
    window.removeBanner();
    EXPECT_EQ(log(window), "one\ntwo\n\n") << "only the first connect removes anything";

    // The debug option is off, so this line must not turn up in the exact comparison below.
    window.logFromAnyThread(LogKind::debug, "hidden");
    std::thread([&] {
        window.logFromAnyThread(LogKind::command, "LIST");
        window.logFromAnyThread(LogKind::reply, "150 Here it comes");
    }).join();
    // Appending drains the queue first. Otherwise "after" would stand before the two lines that
    // were logged earlier on the other thread.
    window.appendTaskLog("after");
    EXPECT_EQ(log(window), "one\ntwo\n\n>LIST\n150 Here it comes\nafter\n");

    OptionStore::shared().options.debugConsole = true;
    // The window takes up the changed debug option here.
    window.applyDisplayOptions();
    window.logFromAnyThread(LogKind::debug, "shown");
    // Without draining, the line would still be waiting in the queue when the log is read.
    window.drainTaskLog();
    EXPECT_NE(log(window).find("## shown\n"), std::string::npos);
}

// A walk of a wide tree writes a dozen lines a folder: the view keeps the newest lines only, and no
// undo history of them.
TEST_F(MainWindowTest, TaskLogKeepsTheNewestLinesOnly) {
    MainWindowController window;
    // An undo history would go on holding the text of the removed lines and defeat the limit.
    EXPECT_FALSE(window.taskView->document()->isUndoRedoEnabled());
    constexpr int kept = MainWindowController::keptLogLines;
    // The log may grow to a quarter above the limit before old lines go. Writing 1000 lines more
    // than that makes sure that at least one trim takes place.
    const int written = kept + kept / 4 + 1000;
    for (int line = 0; line < written; ++line)
        window.logFromAnyThread(LogKind::reply, "line " + std::to_string(line));
    window.drainTaskLog();
    const QTextDocument& document = *window.taskView->document();
    EXPECT_GE(document.blockCount(), kept);
    // The extra one is the empty last block, which is no line of the log.
    EXPECT_LE(document.blockCount(), kept + kept / 4 + 1);
    // The last block is the empty one after the last line end.
    EXPECT_EQ(document.findBlockByNumber(document.blockCount() - 2).text().toStdString(),
              "line " + std::to_string(written - 1));
    EXPECT_EQ(log(window).find("Qarvo Ver."), std::string::npos);
    const std::string before = log(window);
    // Cutting the banner's length now would take real log lines from the start.
    window.removeBanner();
    EXPECT_EQ(log(window), before) << "the banner went with the oldest lines; nothing else goes for it";
}

// The indicator is delayed so that short work does not make it flicker, and hiding it must also
// cancel a delay that is still running.
TEST_F(MainWindowTest, SpinnerOnlyAfterAFifthOfASecond) {
    MainWindowController window;
    window.show();
    window.setBusy(true);
    // A condition that never holds turns waitUntil into a plain wait of the given time.
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(window.status->isShowingBusy());
    window.setBusy(false);
    // Together with the first 100 ms this passes the delay, so a timer left running would show the
    // indicator by now.
    waitUntil([] { return false; }, 250);
    EXPECT_FALSE(window.status->isShowingBusy()) << "a short busy phase shows nothing";

    window.setBusy(true);
    // The 2000 ms are only the limit for a slow machine; the wait ends as soon as the indicator
    // shows.
    EXPECT_TRUE(waitUntil([&] { return window.status->isShowingBusy(); }, 2000));
    EXPECT_TRUE(window.remote->isBusy());
    window.setBusy(false);
    EXPECT_FALSE(window.status->isShowingBusy()) << "hidden at once";
    EXPECT_FALSE(window.remote->isBusy());
}

// Follows failing work from its start on the queue to its completion, and then checks what the
// window keeps once the session is gone.
TEST_F(MainWindowTest, FailedWorkLogsOneLineBeforeItsCompletion) {
    MainWindowController window;
    pretendConnected(window, true);
    window.remote->allItems = {namedFile("kept.txt", 3)};
    window.remote->refresh();
    window.remotePath->setText("/pub");
    std::optional<bool> outcome;
    std::string logAtCompletion;
    // Fetched before the work starts and copied into it, so the work does not touch the window
    // itself.
    const auto engineLog = window.logFunction();
    window.runFTP(
        [engineLog](FTPClient&) {
            engineLog(LogKind::command, "CWD nowhere");
            throw FTPError("No such folder.");
        },
        [&](bool success) {
            outcome = success;
            // The log is captured inside the completion, because reading it later could not show
            // that the error line was there first.
            logAtCompletion = log(window);
        });
    // The busy state is set before runFTP returns, so no second command can slip in before the
    // work begins.
    EXPECT_TRUE(window.busy);
    // Must stop the test on a timeout, since the value is read right after it.
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    EXPECT_TRUE(logAtCompletion.ends_with(">CWD nowhere\nNo such folder.\n")) << logAtCompletion;
    EXPECT_FALSE(window.busy);

    // The session object was never connected: the step finds the session gone.
    EXPECT_FALSE(window.client);
    EXPECT_FALSE(window.currentHost);
    EXPECT_EQ(window.windowTitle(), "Qarvo Mac (*)");
    EXPECT_EQ(window.status->field(0), "");
    EXPECT_EQ(window.remote->items.back().name, "kept.txt") << "the last listing stays";
    EXPECT_EQ(window.remotePath->text(), "/pub");
    const std::string before = log(window);
    bool ran = false;
    // Without a client neither the work nor the completion is called; both set the same flag, so
    // either one would be noticed.
    window.runFTP([&](FTPClient&) { ran = true; }, [&](bool) { ran = true; });
    EXPECT_FALSE(window.busy);
    // Gives work that was queued by mistake the time to run before the flag is read.
    waitUntil([] { return false; }, 100);
    EXPECT_FALSE(ran);
    EXPECT_EQ(log(window), before);
}

// While busy a crumb click does nothing; a typed or chosen remote path goes to the connection queue
// (here its work fails on the session that never connected, and says so in the log).
TEST_F(MainWindowTest, BusyWindowIgnoresCrumbsAndQueuesTypedPaths) {
    MainWindowController window;
    pretendConnected(window, true);
    // Set by hand with nothing running, so that any new line in the log must come from the call
    // under test.
    window.busy = true;
    const std::string before = log(window);
    window.pathSelected("/elsewhere", true);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(log(window), before) << "no work reached the queue";
    // Typing a path and picking one from the list enter through different methods but must behave
    // alike.
    const std::vector<std::pair<const char*, std::function<void()>>> roads = {
        {"typed", [&] { window.remotePathEntered("/elsewhere"); }},
        {"chosen", [&] { window.pathChosen(window.remotePath, "/elsewhere"); }},
    };
    for (const auto& [road, enter] : roads) {
        SCOPED_TRACE(road);
        pretendConnected(window, true); // the failed change before dropped the session
        window.busy = true;
        // The log is the only trace to wait for: busy is already true, so it cannot tell whether
        // new work was taken on.
        const std::string was = log(window);
        enter();
        EXPECT_TRUE(waitUntil([&] { return log(window) != was; }, 5000)) << "the change ran on the queue";
        // The next road starts only after this work has ended, or its late changes could be
        // mistaken for those of the next.
        waitUntil([&] { return !window.busy; }, 5000);
    }
    window.busy = false;
    // With busy switched off first, a start of work would be visible at once as the flag turning
    // true.
    window.changeRemoteDirectory("");
    EXPECT_FALSE(window.busy) << "an empty path starts no work";
}

TEST_F(MainWindowTest, ATypedLocalPathStaysInTheBoxAndItsBreadcrumbs) {
    TempDir folder;
    std::filesystem::create_directories(folder / "typed");
    MainWindowController window;
    // Starts in the parent folder, so the typed path is a real change of folder.
    window.setLocalDirectory(folder.path());
    window.show();
    // The window is activated before editing so that the path box can take the keyboard focus.
    QApplication::setActiveWindow(&window);
    window.localPath->beginEditing();
    // The current path is cleared first; the typed keys could otherwise be added to it.
    window.localPath->lineEdit()->clear();
    QTest::keyClicks(window.localPath, QString::fromStdString((folder / "typed").string()));
    QTest::keyClick(window.localPath, Qt::Key_Return);
    EXPECT_EQ(window.localDir, folder / "typed");
    // Folder, text and breadcrumbs are kept separately, so each is checked after Return has ended
    // the editing.
    EXPECT_EQ(window.localPath->text(), (folder / "typed").string());
    EXPECT_EQ(window.localPath->crumbs->path, (folder / "typed").string());
    EXPECT_FALSE(window.localPath->isEditing());
}

TEST_F(MainWindowTest, DisplayOptionsFontsRowsAndViews) {
    MainWindowController window;
    // The row height is the font height rounded up plus 2, and never below 17: a font 35.2 points
    // high gives 36 + 2 = 38.
    const auto expectedRows = [](const QFont& font) {
        return std::max(17, static_cast<int>(std::ceil(QFontMetricsF(font).height())) + 2);
    };
    OptionStore::shared().options.listFontName = "No Such Font Family";
    OptionStore::shared().options.listFontSize = 30;
    window.applyDisplayOptions();
    // An unknown family discards the stored size too: the list uses the default font at 11 and not
    // at 30, and the rows stay at their minimum.
    EXPECT_EQ(window.local->listFont, RCDialogView::dialogFont(11));
    EXPECT_EQ(window.local->table->verticalHeader()->defaultSectionSize(), 17);

    // The family now exists, so the size of 30 set above takes effect.
    OptionStore::shared().options.listFontName = QFont().family().toStdString();
    window.applyDisplayOptions();
    const int large = window.remote->table->verticalHeader()->defaultSectionSize();
    EXPECT_EQ(large, expectedRows(window.remote->listFont));
    EXPECT_GT(large, 17);

    int swaps = 0;
    // Counts the real page changes. A second call with unchanged options must not swap the view
    // again.
    QObject::connect(window.local->scroll, &QStackedWidget::currentChanged, [&] { ++swaps; });
    OptionStore::shared().options.listReport = false;
    window.applyDisplayOptions();
    window.applyDisplayOptions();
    EXPECT_EQ(swaps, 1) << "the view changes only with the mode";
    EXPECT_EQ(window.local->scroll->currentWidget()->findChild<ListModeView*>(), window.local->listView());
    EXPECT_TRUE(window.toolbar->state("MENU_LIST"));
    OptionStore::shared().options.transMode = "I";
    // Local code 3 has no button of its own either and is shown as Shift_JIS.
    OptionStore::shared().options.localKanjiCode = 3;
    // The filter appears in the title in place of the "*" shown when none is set.
    OptionStore::shared().options.filterStr = "*.txt";
    window.applyDisplayOptions();
    EXPECT_TRUE(window.toolbar->state("MENU_BINARY"));
    EXPECT_TRUE(window.toolbar->state("MENU_L_KNJ_SJIS"));
    EXPECT_EQ(window.windowTitle(), "Qarvo Mac (*.txt)");
}

// The stored value is the column number, and a second click on the same column adds 128, so 1
// becomes 129. Column 1 sorts files and folders alike; with column 2 only the files follow, and
// the folders return to 0.
TEST_F(MainWindowTest, HeaderClicksSaveTheSortOptions) {
    MainWindowController window;
    const auto clickRemote = [&](int column) { window.remote->sortByColumn(column); };
    clickRemote(1);
    EXPECT_EQ(OptionStore::shared().options.sortRemoteFile, 1);
    EXPECT_EQ(OptionStore::shared().options.sortRemoteDir, 1);
    clickRemote(1);
    EXPECT_EQ(OptionStore::shared().options.sortRemoteFile, 129);
    EXPECT_EQ(OptionStore::shared().options.sortRemoteDir, 129);
    clickRemote(2);
    EXPECT_EQ(OptionStore::shared().options.sortRemoteFile, 2);
    EXPECT_EQ(OptionStore::shared().options.sortRemoteDir, 0);
    // The local pane has its own options, which clicks in the remote pane must leave alone.
    EXPECT_EQ(OptionStore::shared().options.sortLocalFile, 0);
    // The file is read without a save by the test, so the click itself must have written it.
    const std::string saved = readFile(OptionStore::shared().fileURL());
    EXPECT_NE(saved.find("\"sortRemoteFile\": 2"), std::string::npos);
}

TEST_F(MainWindowTest, LocalFolderKeepsNameBytesAndReportsTroubles) {
    TempDir folder;
    // The byte e9 followed by a hyphen is not valid UTF-8, and 01 is a control character. The name
    // has to keep these exact bytes, or the file could not be opened by it again.
    const std::string invalid = "caf\xe9-\x01.txt";
    writeFile(folder / invalid, "x");
    writeFile(folder / ".hidden", "");
    std::filesystem::create_directories(folder / "sub");
    MainWindowController window;
    ASSERT_TRUE(window.setLocalDirectory(folder.path()));
    std::vector<std::string> names;
    for (const FileItem& item : window.local->items)
        names.push_back(item.name);
    EXPECT_NE(std::find(names.begin(), names.end(), invalid), names.end());
    EXPECT_EQ(names.front(), "..");
    EXPECT_EQ(names[1], "sub");
    // The row is looked up because sorting decides where the file stands.
    const auto row = std::find(names.begin(), names.end(), invalid) - names.begin();
    // Only the displayed text replaces the invalid byte with the replacement character; the item's
    // name stays untouched.
    EXPECT_TRUE(
        window.local->model().index(static_cast<int>(row), 0).data().toString().contains(QChar(0xfffd)));

    // Row 0 is the parent entry and folders stand before files, so index 1 is "sub".
    window.openItem(window.local->items[1], false);
    EXPECT_EQ(window.localDir, folder / "sub");
    EXPECT_EQ(window.localPath->text(), (folder / "sub").string());
    // Opening the parent entry must end exactly at the folder the test began with, without ".."
    // left in the path.
    window.openItem(window.local->items[0], false);
    EXPECT_EQ(window.localDir, folder.path());
    EXPECT_EQ(window.localPath->count(), 3) << "home, the folder and sub, each once";

    EXPECT_FALSE(window.setLocalDirectory(folder / invalid)) << "a file is no folder";
    const auto vanished = folder / "sub";
    window.setLocalDirectory(vanished);
    // Removed while it is the current folder, so the next refresh cannot read it. The parent entry
    // remains as the way out.
    std::filesystem::remove_all(vanished);
    window.refreshLocalList();
    EXPECT_EQ(window.local->items.size(), 1u) << "only ..";
    EXPECT_NE(log(window).find("Cannot read the local folder " + vanished.string()), std::string::npos);
}

TEST_F(MainWindowTest, HostileNamesAreShownNotFollowed) {
    MainWindowController window;
    pretendConnected(window, true);
    // One name is far too long, one holds a tab, and one would lead out of the download folder if
    // it were joined to a local path.
    std::vector<FileItem> items = {namedFile(std::string(4000, 'n'), 1), namedFile("tab\there", 2),
                                   namedFile("../../escape", 3)};
    window.remote->allItems = items;
    window.remote->refresh();
    window.remote->setReportMode(false);
    window.remote->listView()->relayout();
    // The long name widens the column only up to its limit; the model below still returns all 4000
    // characters.
    EXPECT_EQ(window.remote->listView()->columnWidth, 320);
    // Found by its size, because the list sorts its items and adds a parent row.
    const auto longRow = std::find_if(window.remote->items.begin(), window.remote->items.end(),
                                      [](const FileItem& item) { return item.size == 1; });
    const int row = static_cast<int>(longRow - window.remote->items.begin());
    EXPECT_EQ(window.remote->model().index(row, 0).data().toString().size(), 4000);
    const std::string before = log(window);
    // Taken from the test's own vector, where the index is fixed, and not from the sorted pane.
    window.openRemoteFile(items[2]);
    EXPECT_FALSE(window.busy) << "no download is started for a name with a folder part";
    EXPECT_NE(log(window).find("cannot be used locally"), std::string::npos);
    EXPECT_NE(log(window), before);
}

// Listed sizes may lie anywhere in the range: the selection's total stops at its top and says so.
TEST_F(MainWindowTest, TheSelectionsTotalOfHugeSizesIsCappedAndSaysSo) {
    struct Case {
        std::vector<std::int64_t> sizes;
        std::string shown;
    };
    // INT64_MAX + 1 and 2^62 + 2^62 both reach 2^63, one above the largest value, so the total is
    // capped and marked "or more". 2^62 + 2^61 still fits and is shown exactly: 4 + 2 = 6 times
    // 2^60.
    const std::vector<Case> cases = {
        {{INT64_MAX, 1}, "2 selected (8.0EB or more)"},
        {{std::int64_t{1} << 62, std::int64_t{1} << 62}, "2 selected (8.0EB or more)"},
        {{std::int64_t{1} << 62, std::int64_t{1} << 61}, "2 selected (6.0EB)"},
    };
    MainWindowController window;
    pretendConnected(window, true);
    // The status bar describes the active pane, so the remote one has to be active for its
    // selection to count.
    window.activeRemote = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        window.remote->allItems = {namedFile("a", c.sizes[0]), namedFile("b", c.sizes[1])};
        window.remote->refresh();
        // Row 0 is the parent entry, so the two files are rows 1 and 2.
        window.remote->selectRows({1, 2});
        window.updateStatusBar();
        EXPECT_EQ(window.status->field(2), c.shown);
    }
}

TEST_F(MainWindowTest, ToolButtonsHandTheirCommandsOn) {
    MainWindowController window;
    std::vector<std::string> ran;
    // The handler is replaced by one that only records, so the buttons start no real refresh or
    // folder change.
    window.dispatchMenuCommand = [&](const std::string& id) { ran.push_back(id); };
    window.toolbar->button("MENU_REFRESH")->click();
    window.localBar->button("MENU_LOCAL_UPDIR")->click();
    window.toolbar->button("MENU_BINARY")->click();
    EXPECT_EQ(ran, (std::vector<std::string>{"MENU_REFRESH", "MENU_LOCAL_UPDIR", "MENU_BINARY"}));
    // No command has run, so the checked state comes from the click on the button alone.
    EXPECT_TRUE(window.toolbar->state("MENU_BINARY"));
}

TEST_F(MainWindowTest, FolderChoice) {
    ScriptedSeams scripted;
    TempDir folder;
    // The answers are used in order: the first stands for a cancelled panel, the second for a
    // chosen folder.
    scripted.files->answers = {std::nullopt, folder.path()};
    MainWindowController window(scripted.seams());
    const auto home = window.localDir;
    window.chooseDirectory(false);
    EXPECT_EQ(window.localDir, home) << "a cancelled panel changes nothing";
    window.chooseDirectory(false);
    EXPECT_EQ(window.localDir, folder.path());
    ASSERT_EQ(scripted.files->asked.size(), 2u);
    // The panel opens at the current local folder, which was still the starting one at the first
    // question.
    EXPECT_EQ(scripted.files->asked[0].request.directory, home);
    EXPECT_EQ(scripted.files->asked[0].request.title, window.rc.string("IDS_MSGJPN185"));

    std::optional<std::string> offered;
    std::optional<RCDialogController::AutoAnswerScope> dialogAnswers;
    dialogAnswers.emplace(
        [&](const std::string& name, RCDialogController& dialog) -> std::optional<std::string> {
            // Other dialogs are left unanswered by this callback, so only the one under test is
            // cancelled.
            if (name != "chdir_dlg") return std::nullopt;
            // The text is read before the dialog is cancelled, while its view still exists.
            offered = dialog.view()->text("INP_INPSTR");
            return "IDCANCEL";
        });
    window.chooseDirectory(true);
    dialogAnswers.reset();
    // The value stays unset if the dialog never appears, so an empty string also proves that it
    // was shown.
    EXPECT_EQ(offered, "") << "without a session the text is empty";
    EXPECT_FALSE(window.busy);
}
