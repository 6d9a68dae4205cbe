// Remote rows dragged out of the real window onto a real file manager's folder window (Thunar,
// PCManFM), with pointer events from outside (xdotool through XTest), on an X server of the test's
// own with a window manager: the file manager asks for the X Direct Save target and the rows arrive
// in its folder, byte for byte, from vsftpd and from sshd. Runs under xvfb-run with the xcb
// platform (see Tests/CMakeLists.txt).
#include "App/PaneDragController.h"
#include "ChildProcess.h"
#include "FTPTestSession.h"
#include "QarvoMac/ScreenInput.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Settings/OptionStore.h"
#include "Shell/CommandHandlers.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "SshdHost.h"
#include "SshdTest.h"
#include "TempDir.h"
#include "Transfers/TransferCommands.h"
#include "Transfers/TransferEngine.h"
#include "VsftpdServer.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;

namespace {

std::string bytes(std::size_t size, unsigned seed) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>((i * 2654435761u + seed) >> 13);
    return text;
}

// The files every test serves and expects back: a file and a folder tree.
const std::map<std::string, std::string>& servedFiles() {
    static const std::map<std::string, std::string> files = {
        {"a.txt", "alpha\n"},
        {"tree/c.txt", "see\n"},
        {"tree/sub/b.bin", bytes(300000, 7)},
    };
    return files;
}

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A file manager showing `folder` in a window of its own, moved beside ours.
class FileManager {
public:
    // Its program and the title it gives a folder's window.
    struct Kind {
        std::string program, titleEnd;
    };
    static inline const Kind thunar{"thunar", " - Thunar"}, pcmanfm{"pcmanfm", ""};

    FileManager(const Kind& kind, const fs::path& folder)
        : process_({findProgram(kind.program).string(), folder.string()},
                   {.environment = {{"NO_AT_BRIDGE", "1"}}}) {
        const QString title = QString::fromStdString("^" + folder.filename().string() + kind.titleEnd + "$");
        waitUntil([&] {
            window_ = ScreenInput::xdotool({"search", "--onlyvisible", "--name", title});
            return !window_.empty();
        });
        window_ = window_.substr(0, window_.find('\n'));
        ScreenInput::xdotool({"windowmove", QString::fromStdString(window_), "950", "40"});
        waitUntil([&] { return frame().x >= 950; }, 5000);
    }
    bool shown() const { return !window_.empty(); }
    Rect frame() const {
        std::istringstream shell(
            ScreenInput::xdotool({"getwindowgeometry", "--shell", QString::fromStdString(window_)}));
        Rect r;
        for (std::string line; std::getline(shell, line);) {
            const auto equals = line.find('=');
            if (equals == std::string::npos) continue;
            const int value = std::atoi(line.c_str() + equals + 1);
            const std::string key = line.substr(0, equals);
            if (key == "X") r.x = value;
            if (key == "Y") r.y = value;
            if (key == "WIDTH") r.width = value;
            if (key == "HEIGHT") r.height = value;
        }
        return r;
    }

private:
    ChildProcess process_;
    std::string window_;
};

class DragOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScreenInput::available()) << "needs an X server and xdotool";
        static WindowManager windowManager;
        OptionStore::shared().options.transMode = "I";
        TransferCommands::install(handlers, window);
        PaneDragController::attach(window, handlers);
        window.setLocalDirectory(local.path());
        window.move(0, 0);
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    }
    void TearDown() override { OptionStore::shared().options = saved; }

    // Drags the remote rows of these names from the first of them to `to` (a point of the screen),
    // as a user's pointer would.
    void drag(const std::vector<std::string>& names, const QPoint& to) {
        std::vector<int> rows;
        for (std::size_t row = 0; row < window.remote->items.size(); ++row)
            for (const std::string& name : names)
                if (window.remote->items[row].name == name) rows.push_back(static_cast<int>(row));
        ASSERT_EQ(rows.size(), names.size());
        window.remote->selectRows(rows);
        FileTableView& table = *window.remote->table;
        const QModelIndex first = table.model()->index(rows.front(), 0);
        ScreenInput::drag(table.viewport()->mapToGlobal(table.visualRect(first).center()), to);
    }

    // The same onto the middle of the file manager's folder view; waits for the transfer to end.
    void dragOut(const std::vector<std::string>& names, FileManager& target) {
        const Rect into = target.frame();
        drag(names, QPoint(into.x + into.width * 2 / 3, into.y + into.height * 2 / 3));
        ASSERT_TRUE(waitUntil([&] { return arrived(); }, 30000)) << "nothing arrived in " << dropped.path();
        waitUntil([&] { return !window.busy && !window.transfers().hasWorkers(); });
    }

    // Whether the drop target of the fixture is on the screen, framed by the window manager.
    static bool targetShown() {
        return waitUntil([] {
            return !ScreenInput::xdotool({"search", "--onlyvisible", "--name", "^xds drop target$"}).empty();
        });
    }

    std::string taskLog() {
        window.drainTaskLog();
        return window.taskView->toPlainText().toStdString();
    }

    bool arrived() const {
        for (const auto& [name, contents] : servedFiles()) {
            std::error_code error;
            if (fs::file_size(dropped / name, error) != contents.size()) return false;
        }
        return true;
    }

    void expectTheServedFilesArrived() const {
        for (const auto& [name, contents] : servedFiles()) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(readFile(dropped / name) == contents);
        }
        std::size_t entries = 0;
        for (auto it = fs::recursive_directory_iterator(dropped.path()); it != fs::end(it); ++it)
            ++entries;
        EXPECT_EQ(entries, 5u) << "a.txt, tree, tree/c.txt, tree/sub, tree/sub/b.bin and nothing else";
        EXPECT_TRUE(fs::is_empty(local.path())) << "the pane's own folder is not where a promise lands";
    }

    // A vsftpd serving the test's files, the window connected to it.
    void connectToVsftpd() {
        ftp.emplace();
        for (const auto& [name, contents] : servedFiles())
            ftp->putUserFile(name, contents);
        ASSERT_TRUE(
            attachSession(window, vsftpdHost(*ftp, VsftpdServer::Security::plain), VsftpdServer::password()));
    }

    UIThreadHop hop;
    Options saved = OptionStore::shared().options;
    TempDir local{"qarvo-dragout-local"};
    TempDir dropped{"qarvo-dragout-drop"};
    CommandHandlers handlers;
    std::optional<VsftpdServer> ftp;
    MainWindowController window;
};

TEST_F(DragOutTest, RowsFromAnFTPServerLandInTheFileManagersFolder) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    ASSERT_NO_FATAL_FAILURE(connectToVsftpd());
    FileManager fileManager(FileManager::thunar, dropped.path());
    ASSERT_TRUE(fileManager.shown());
    dragOut({"a.txt", "tree"}, fileManager);
    expectTheServedFilesArrived();
}

TEST_F(DragOutTest, RowsFromAnSFTPServerLandInTheFileManagersFolder) {
    SshdServer server;
    TempHome home;
    ::setenv("QARVO_SSH_EXTRA", server.clientOptions(server.knownHosts()).c_str(), 1);
    const auto stopMasters = qScopeGuard([] {
        SSHMaster::stopAll();
        ::unsetenv("QARVO_SSH_EXTRA");
    });
    const fs::path served = home.path() / "served";
    for (const auto& [name, contents] : servedFiles())
        writeFile(served / name, contents);
    ASSERT_TRUE(attachSession(window, sshdHost(server, served), ""));
    FileManager fileManager(FileManager::thunar, dropped.path());
    ASSERT_TRUE(fileManager.shown());
    dragOut({"tree", "a.txt"}, fileManager);
    expectTheServedFilesArrived();
}

TEST_F(DragOutTest, RowsFromAnFTPServerLandInPCManFMsFolder) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    ASSERT_NO_FATAL_FAILURE(connectToVsftpd());
    FileManager fileManager(FileManager::pcmanfm, dropped.path());
    ASSERT_TRUE(fileManager.shown());
    dragOut({"a.txt", "tree"}, fileManager);
    expectTheServedFilesArrived();
    if (const char* folder = std::getenv("QARVO_DOC_PICTURES")) {
        waitUntil([] { return false; }, 1500); // the file manager shows what arrived
        ScreenInput::saveScreen(fs::path(folder) / "drag-out-pcmanfm.png");
    }
    EXPECT_EQ(taskLog().find("Drag refused"), std::string::npos) << taskLog();
}

// The receiver's URI decides: a file of this machine in an existing folder gets "S" and the rows;
// anything else gets "F", a line in the task log that says why, and nothing is written anywhere.
// Asked before it wrote a URI, the receiver gets an empty answer and the drop is decided later.
TEST_F(DragOutTest, TheReceiversURIDecidesOnlyOnceItIsThere) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    ASSERT_NO_FATAL_FAILURE(connectToVsftpd());
    const std::string inDropped = (dropped / "a.txt").string();
    const std::string missing = "file://" + (dropped / "missing" / "a.txt").string();
    const struct {
        std::string uri;
        QStringList flags;
        std::string told;
    } cases[] = {
        {missing, {}, "proposed tree\nanswer F\n"},
        {"http://127.0.0.1" + inDropped, {}, "proposed tree\nanswer F\n"},
        {"file://elsewhere.example" + inDropped, {}, "proposed tree\nanswer F\n"},
        {"a.txt", {}, "proposed tree\nanswer F\n"},
        {missing, {"--early"}, "early \nproposed tree\nanswer F\n"},
        {"file://localhost" + inDropped, {"--early", "--nul"}, "early \nproposed tree\nanswer S\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri + " " + c.flags.join(' ').toStdString());
        std::filesystem::remove_all(dropped / "tree");
        std::filesystem::remove(dropped / "a.txt");
        window.taskView->clear();
        QProcess target;
        target.start(python3, QStringList{QString(QARVO_TEST_FIXTURES) + "/xds_drop_target.py", "950", "40",
                                          QString::fromStdString(c.uri)}
                                  << c.flags);
        ASSERT_TRUE(waitUntil([&] { return target.canReadLine(); }));
        EXPECT_EQ(target.readLine().trimmed().toStdString(), "ready");
        ASSERT_TRUE(targetShown());
        drag({"a.txt", "tree"}, QPoint(1100, 140));
        ASSERT_TRUE(waitUntil([&] { return target.state() == QProcess::NotRunning; }));
        const std::string told = QString::fromUtf8(target.readAllStandardOutput()).toStdString();
        EXPECT_EQ(told, c.told) << "the first row of the pane's order is proposed";
        if (c.told.ends_with("S\n")) {
            ASSERT_TRUE(waitUntil([&] { return arrived(); }, 30000));
            waitUntil([&] { return !window.busy && !window.transfers().hasWorkers(); });
            expectTheServedFilesArrived();
            EXPECT_EQ(taskLog().find("Drag refused"), std::string::npos) << taskLog();
        } else {
            waitUntil([] { return false; }, 500);
            EXPECT_TRUE(fs::is_empty(dropped.path()));
            EXPECT_FALSE(window.transfers().hasWorkers());
            EXPECT_NE(taskLog().find("Drag refused: the receiver asked for " + c.uri), std::string::npos)
                << taskLog();
        }
    }
}

// A receiver that never finishes its drop (PCManFM while its error box stays open) keeps the
// first drag's data alive; the next drag is a drag of its own and reaches Thunar.
TEST_F(DragOutTest, ASecondDragLandsWhileTheFirstReceiverIsUnfinished) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    ASSERT_NO_FATAL_FAILURE(connectToVsftpd());
    QProcess stuck;
    stuck.start(python3, {QString(QARVO_TEST_FIXTURES) + "/xds_drop_target.py", "950", "700",
                          QString::fromStdString("file://" + (dropped / "missing" / "a.txt").string()),
                          "--unfinished"});
    const auto stop = qScopeGuard([&] {
        stuck.kill();
        stuck.waitForFinished();
    });
    ASSERT_TRUE(waitUntil([&] { return stuck.canReadLine(); }));
    ASSERT_TRUE(targetShown());
    drag({"a.txt", "tree"}, QPoint(1100, 800));
    QByteArray told;
    ASSERT_TRUE(waitUntil([&] { return (told += stuck.readAllStandardOutput()).contains("answer F"); }));

    FileManager fileManager(FileManager::thunar, dropped.path());
    ASSERT_TRUE(fileManager.shown());
    dragOut({"a.txt", "tree"}, fileManager);
    expectTheServedFilesArrived();
}

} // namespace
