// A folder download from a server whose folders never end (two more in every folder), stopped by
// hand: the Stop button clicked with the screen's own pointer (xdotool through XTest, on the test's
// X server with a window manager) after the focus has been in another program. The status bar
// counts the folders read while the walk goes on, and the walk lists no further folder once the
// click was handled, and ends with nothing queued.
#include "App/ShellCommands.h"
#include "FTPTestSession.h"
#include "QarvoMac/ScreenInput.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Shell/CommandDispatcher.h"
#include "Shell/CommandHandlers.h"
#include "Shell/FileListPane.h"
#include "Shell/StatusBar.h"
#include "Shell/ToolStrip.h"
#include "TempDir.h"
#include "Transfers/TransferCommands.h"
#include "Transfers/TransferEngine.h"
#include "WideTreePeer.h"

#include <QPlainTextEdit>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;

namespace {

// The count of "Folders: N" (or its Japanese form): the number after the last blank.
long long countIn(const std::string& field) {
    return std::stoll(field.substr(field.rfind(' ') + 1));
}

std::size_t listings(const ScriptedPeer& peer) {
    const std::vector<std::string> lines = peer.received();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.starts_with("LIST"); });
}

} // namespace

TEST(FolderWalkByHand, StopEndsAnEndlessFolderDownloadBeforeItsNextListing) {
    ASSERT_TRUE(ScreenInput::available()) << "needs an X server and xdotool";
    static WindowManager windowManager;
    UIThreadHop hop;
    TempDir local{"qarvo-walk-stop"};
    ElsewhereWindow elsewhere;
    CommandHandlers handlers;
    CommandDispatcher dispatcher;
    MainWindowController window;
    ShellCommands::install(dispatcher, window, handlers, window.seams, [] {});
    TransferCommands::install(handlers, window);
    window.operations = &handlers;
    auto peer = wideTreePeer();
    // The listings the server had when the Stop was handled.
    std::optional<std::size_t> listedAtStop;
    window.dispatchMenuCommand = [&](const std::string& id) {
        dispatcher.dispatch(id);
        if (id == "MENU_ABORT" && !listedAtStop) listedAtStop = listings(*peer);
    };
    window.setLocalDirectory(local.path());
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
    Options options;
    options.timeOut = 20;
    auto session = std::make_shared<FTPClient>(ftpHost("127.0.0.1", peer->port(), "tester"));
    session->setOptions(options);
    ASSERT_TRUE(attachSession(window, session, "secret"));
    int left = -1;
    ASSERT_TRUE(waitUntil([&] {
        for (std::size_t row = 0; row < window.remote->items.size(); ++row)
            if (window.remote->items[row].name == "left") left = static_cast<int>(row);
        return left >= 0;
    }));
    window.remote->selectRows({left});

    elsewhere.focus();
    ScreenInput::clickOn(*window.toolbar->button("MENU_DOWNLOAD"));
    ASSERT_TRUE(waitUntil([&] { return window.busy; }, 5000)) << "the download walk started";
    std::vector<long long> counts;
    waitUntil(
        [&] {
            const std::string field = window.status->field(5);
            if (!field.empty() && (counts.empty() || counts.back() != countIn(field)))
                counts.push_back(countIn(field));
            return counts.size() >= 3;
        },
        15000);
    ASSERT_GE(counts.size(), 3u) << "a count in the status bar every second";
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << counts[0] << " " << counts[1];

    elsewhere.focus();
    ScreenInput::clickOn(*window.toolbar->button("MENU_ABORT"));
    ASSERT_TRUE(waitUntil([&] { return !window.busy; }, 30000));
    ASSERT_TRUE(listedAtStop) << "the click reached the Stop command";
    window.drainTaskLog();
    const std::string log = window.taskView->toPlainText().toStdString();
    // The click cancels the command under way, or the walk before its next folder.
    EXPECT_NE(log.find(" cancelled"), std::string::npos) << log;
    EXPECT_EQ(window.status->field(5), "") << "the count goes with the walk";
    waitUntil([] { return false; }, 300);
    // One LIST may have been on its way to the server as the Stop was handled; none came after it.
    EXPECT_LE(listings(*peer), *listedAtStop + 1);
    EXPECT_FALSE(window.transfers().hasWorkers()) << "nothing of the stopped walk is queued";
    EXPECT_TRUE(fs::is_empty(local.path()));
    window.client.reset();
}
