// Downloads started by dragging remote rows onto the local list with the screen's own pointer
// (xdotool through XTest, on the test's X server with a window manager), against a vsftpd that
// sends slowly: every progress panel stands within the screen, where four fit they stand one below
// the other, and Stop All on a panel stops everything without a question afterwards.
#include "App/PaneDragController.h"
#include "Dialogs/RCDialogController.h"
#include "FTPTestSession.h"
#include "QarvoMac/ScreenInput.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Settings/OptionStore.h"
#include "Shell/CommandHandlers.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "TempDir.h"
#include "Transfers/TransferCommands.h"
#include "Transfers/TransferDialog.h"
#include "Transfers/TransferEngine.h"
#include "VsftpdServer.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;

namespace {

// SetUp puts each of these on the server, and the four-panel tests drag all of them. The count is
// tied to the host's maxThreadCount and to the waits for exactly four panels, so they change
// together.
const std::vector<std::string> names = {"one.bin", "two.bin", "three.bin", "four.bin"};

// Members are destroyed in reverse order: the window goes first, while the server, the handlers
// and the local folder it works with still exist. Keep the window declared last.
class TransferPanelsByHand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScreenInput::available()) << "needs an X server and xdotool";
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        static WindowManager windowManager;
        // The options are shared by the whole process, so TearDown has to put back the copy kept
        // in `saved`.
        OptionStore::shared().options.transMode = "I";
        // vsftpd reads this as bytes per second for each session: a file of 2,000,000 bytes takes
        // about 33 seconds, so transfers are still running, and their panels still up, while a
        // test looks at them.
        ftp.emplace(VsftpdServer::Config{.extra = {{"local_max_rate", "60000"}}});
        for (const std::string& name : names)
            ftp->putUserFile(name, std::string(2'000'000, 'x'));
        TransferCommands::install(handlers, window);
        PaneDragController::attach(window, handlers);
        window.setLocalDirectory(local.path());
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
        HostSetting host = vsftpdHost(*ftp, VsftpdServer::Security::plain);
        host.maxThreadCount = 4;
        window.lastPassword = VsftpdServer::password();
        ASSERT_TRUE(attachSession(window, host, VsftpdServer::password()));
    }
    // GoogleTest also calls this after a skip or a fatal failure in SetUp, so it must not rely on
    // the server having been started.
    void TearDown() override {
        // Whatever a test left running ends without a question that would wait for a hand.
        RCDialogController::AutoAnswerScope answers(
            [](const std::string&, RCDialogController&) { return std::optional<std::string>("IDCANCEL"); });
        if (window.transfers().hasWorkers()) window.transfers().stopAll();
        // Workers must be gone before the options are restored and the members destroyed.
        waitUntil([&] { return !window.transfers().hasWorkers(); });
        OptionStore::shared().options = saved;
    }

    // Selects the remote rows and drags them onto the local list by hand.
    void dragDownload(const std::vector<std::string>& dragged) {
        std::vector<int> rows;
        for (std::size_t row = 0; row < window.remote->items.size(); ++row)
            if (std::find(dragged.begin(), dragged.end(), window.remote->items[row].name) != dragged.end())
                rows.push_back(static_cast<int>(row));
        // Fails when a name is not listed or is listed twice, and guards rows.front() below, given
        // a list that isn't empty. The assertion leaves only this helper; the calling test goes on
        // and fails at its wait for panels.
        ASSERT_EQ(rows.size(), dragged.size());
        // The rows are selected first because the pointer presses on just one of them, and the
        // drag is to carry them all.
        window.remote->selectRows(rows);
        FileTableView& from = *window.remote->table;
        const QPoint start =
            from.viewport()->mapToGlobal(from.visualRect(from.model()->index(rows.front(), 0)).center());
        FileTableView& into = *window.local->table;
        ScreenInput::drag(start, into.viewport()->mapToGlobal(into.viewport()->rect().center()));
    }

    // Qt gives top-level widgets in no particular order, so callers that compare neighbours must
    // sort the result by index() first.
    static std::vector<TransferDialog*> shownPanels() {
        std::vector<TransferDialog*> panels;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* panel = qobject_cast<TransferDialog*>(widget); panel && panel->isVisible())
                panels.push_back(panel);
        return panels;
    }

    // Expects panels sorted by index. Only neighbours are compared, which is enough to end a wait;
    // the caller checks every pair afterwards. An empty list gives true.
    static bool standOneBelowTheOther(const std::vector<TransferDialog*>& panels, const QRect& available) {
        for (std::size_t i = 0; i < panels.size(); ++i) {
            if (!available.contains(panels[i]->frameGeometry())) return false;
            if (i > 0 && (panels[i]->frameGeometry().intersects(panels[i - 1]->frameGeometry()) ||
                          panels[i]->frameGeometry().y() <= panels[i - 1]->frameGeometry().y()))
                return false;
        }
        return true;
    }

    // Four panels, by hand, on a screen where they fit: none covers another's bar and buttons.
    void expectFourPanelsOneBelowTheOther() {
        // Dialogs are answered here without being recorded, so a question neither blocks the wait
        // nor fails the test by itself.
        RCDialogController::AutoAnswerScope answers(
            [](const std::string&, RCDialogController&) { return std::optional<std::string>("IDCANCEL"); });
        const QRect available = window.screen()->availableGeometry();
        dragDownload(names);
        ASSERT_TRUE(waitUntil([&] { return shownPanels().size() == 4; }, 15000)) << shownPanels().size();
        std::vector<TransferDialog*> panels = shownPanels();
        std::sort(panels.begin(), panels.end(), [](auto* a, auto* b) { return a->index() < b->index(); });
        // The window manager frames them and they stand anew, later on a loaded machine.
        waitUntil([&] { return standOneBelowTheOther(panels, available); }, 10000);
        std::string places;
        int heights = 0;
        for (TransferDialog* panel : panels) {
            const QRect frame = panel->frameGeometry();
            places += " " + std::to_string(panel->index()) + "@" + std::to_string(frame.x()) + "," +
                      std::to_string(frame.y()) + " " + std::to_string(frame.width()) + "x" +
                      std::to_string(frame.height());
            heights += frame.height();
        }
        // Stays in force to the end of the function, so each failure below also prints where every
        // panel stood.
        SCOPED_TRACE("panels:" + places + " on " + std::to_string(available.width()) + "x" +
                     std::to_string(available.height()));
        // A precondition about the screen, with three gaps of 4 pixels between the frames: four
        // frames of 180 pixels need 4 * 180 + 12 = 732 pixels of available height.
        ASSERT_LE(heights + 3 * 4, available.height()) << "four fit this screen";
        for (std::size_t i = 0; i < panels.size(); ++i) {
            EXPECT_TRUE(available.contains(panels[i]->frameGeometry())) << panels[i]->index();
            // Later panels only, so each pair is compared once, including panels that aren't
            // neighbours.
            for (std::size_t j = i + 1; j < panels.size(); ++j)
                EXPECT_FALSE(panels[i]->frameGeometry().intersects(panels[j]->frameGeometry()))
                    << panels[i]->index() << " and " << panels[j]->index();
            if (i > 0) {
                EXPECT_GT(panels[i]->frameGeometry().y(), panels[i - 1]->frameGeometry().y());
            }
        }
    }

    // The log is drained first so that lines still waiting are in the view when its text is read.
    std::string taskLog() {
        window.drainTaskLog();
        return window.taskView->toPlainText().toStdString();
    }

    UIThreadHop hop;
    // Copied while the fixture is constructed, before SetUp changes the transfer mode.
    Options saved = OptionStore::shared().options;
    TempDir local{"qarvo-panels"};
    CommandHandlers handlers;
    // Empty until SetUp knows that vsftpd can run here.
    std::optional<VsftpdServer> ftp;
    MainWindowController window;
};

TEST_F(TransferPanelsByHand, FourPanelsStandWithinTheScreen) {
    std::vector<std::string> asked;
    // Answering keeps a question from blocking the test; recording its name makes the test fail at
    // the end. `asked` is declared first because the lambda refers to it.
    RCDialogController::AutoAnswerScope answers([&](const std::string& name, RCDialogController&) {
        asked.push_back(name);
        return std::optional<std::string>("IDCANCEL");
    });
    const QRect available = window.screen()->availableGeometry();
    // A window low on the screen, where a stack of four below its middle would run off the bottom.
    window.move(available.left() + 40, available.bottom() - window.frameGeometry().height() - 10);
    // A condition that is never true makes this a plain pause, in which the move can take effect
    // before the drag computes its screen points.
    waitUntil([] { return false; }, 300);
    dragDownload(names);
    ASSERT_TRUE(waitUntil([&] { return shownPanels().size() == 4; }, 15000)) << shownPanels().size();
    waitUntil([] { return false; }, 800); // the window manager frames them
    for (TransferDialog* panel : shownPanels()) {
        SCOPED_TRACE(panel->index());
        const QRect frame = panel->frameGeometry();
        EXPECT_TRUE(available.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " on "
            << available.width() << "x" << available.height();
    }
    EXPECT_TRUE(asked.empty()) << (asked.empty() ? "" : asked.front()) << "\n" << taskLog();
    if (const char* folder = std::getenv("QARVO_DOC_PICTURES"))
        ScreenInput::saveScreen(fs::path(folder) / "transfer-panels-1280x800.png");
}

TEST_F(TransferPanelsByHand, FourPanelsThatFitStandOneBelowTheOther) {
    const QRect available = window.screen()->availableGeometry();
    // Centres the window's frame. On a 1280x800 area at 0,0, a 900x600 frame at 100,50 has its
    // centre at 549,349; the area's is 639,399, so the frame moves to 190,100.
    window.move(available.center() - window.frameGeometry().center() + window.frameGeometry().topLeft());
    waitUntil([] { return false; }, 300);
    expectFourPanelsOneBelowTheOther();
    if (const char* folder = std::getenv("QARVO_DOC_PICTURES"))
        ScreenInput::saveScreen(fs::path(folder) / ("transfer-panels-" + std::to_string(available.width()) +
                                                    "x" + std::to_string(available.height()) + ".png"));
}

// A maximised window has a thinner frame than the panels: they stand by their own.
TEST_F(TransferPanelsByHand, FourPanelsOverAMaximisedWindowStandOneBelowTheOther) {
    window.showMaximized();
    ASSERT_TRUE(waitUntil([&] { return window.isMaximized(); }));
    // The maximised state can be reported before the window manager has settled the geometry.
    waitUntil([] { return false; }, 500);
    expectFourPanelsOneBelowTheOther();
}

TEST_F(TransferPanelsByHand, StopAllOnAPanelAsksNothingAfterwards) {
    std::vector<std::string> asked;
    RCDialogController::AutoAnswerScope answers([&](const std::string& name, RCDialogController&) {
        asked.push_back(name);
        return std::optional<std::string>("IDOK");
    });
    dragDownload({"one.bin"});
    // The part file shows that data is arriving, so Stop All meets a transfer under way and not
    // one still connecting.
    ASSERT_TRUE(waitUntil([&] { return shownPanels().size() == 1 && holdsPartFile(local.path()); }, 15000));
    const QPushButton* stopAll = shownPanels().front()->view()->control<QPushButton>("TRANS_STOP_ALL");
    ASSERT_NE(stopAll, nullptr);
    waitUntil([] { return false; }, 800); // the window manager frames and places it
    ScreenInput::clickOn(*stopAll);
    ASSERT_TRUE(waitUntil([&] { return !window.transfers().hasWorkers(); }, 15000));
    // Leaves time for a question that would come only after the last worker has ended.
    waitUntil([] { return false; }, 500);
    EXPECT_TRUE(asked.empty()) << "first question: " << (asked.empty() ? "" : asked.front());
    const std::string log = taskLog();
    EXPECT_NE(log.find("Stopped with the rest (Stop All): /one.bin: "), std::string::npos) << log;
    // The stopped download must not leave a file under its final name, where it would pass for a
    // complete one.
    EXPECT_FALSE(fs::exists(local / "one.bin"));
}

} // namespace
