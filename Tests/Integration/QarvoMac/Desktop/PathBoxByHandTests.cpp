// The path boxes above the panes as a user's hands meet them: after the focus has been in another
// program, a click on a breadcrumb goes to its folder, a click elsewhere in a box starts editing with
// the whole path selected, typed keys reach the box and Return goes there; Tab leaves a list for
// the next control, so the remote box is reached from the keyboard too. Pointer and keys come from
// outside the program (xdotool through XTest) on the test's own X server with a window manager.
#include "FTPTestSession.h"
#include "QarvoMac/ScreenInput.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/PathComboBox.h"
#include "TempDir.h"
#include "VsftpdServer.h"

#include <QApplication>
#include <QLineEdit>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <optional>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;

namespace {

class PathBoxByHand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScreenInput::available()) << "needs an X server and xdotool";
        static WindowManager windowManager;
        fs::create_directories(local / "alpha" / "beta");
        window.setLocalDirectory(local / "alpha" / "beta");
        window.move(0, 0);
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return window.isVisible(); }));
        waitUntil([] { return false; }, 300);
    }

    // The point of a box's breadcrumb that goes to `folder`.
    static std::optional<QPoint> crumbOf(const PathComboBox& box, const std::string& folder) {
        for (const PathCrumbs::Part& part : box.crumbs->parts)
            if (part.target == folder) return box.crumbs->mapToGlobal(part.rect.center().toPoint());
        return std::nullopt;
    }
    // A point of the box beside the breadcrumbs, right of the path.
    static QPoint besideTheCrumbs(const PathComboBox& box) {
        return box.mapToGlobal(QPoint(box.width() - box.height() - 12, box.height() / 2));
    }
    // A vsftpd whose user has the folders tree/sub, attached to the window; the folder the session
    // starts in.
    std::string attachToATree() {
        ftp.emplace();
        ftp->putUserFile("tree/sub/a.txt", "a\n");
        EXPECT_TRUE(
            attachSession(window, vsftpdHost(*ftp, VsftpdServer::Security::plain), VsftpdServer::password()));
        return window.sessionState.currentDirectory;
    }
    bool editing(const PathComboBox& box) const {
        return box.isEditing() && box.lineEdit()->hasFocus() && box.crumbs->isHidden();
    }

    UIThreadHop hop;
    TempDir local{"qarvo-pathbox"};
    TempDir other{"qarvo-pathbox-typed"};
    ElsewhereWindow elsewhere;
    std::optional<VsftpdServer> ftp;
    MainWindowController window;
};

TEST_F(PathBoxByHand, TheLocalBoxTakesCrumbClicksAndATypedPath) {
    PathComboBox& box = *window.localPath;
    const std::string alpha = (local / "alpha").string();

    elsewhere.focus();
    const std::optional<QPoint> crumb = crumbOf(box, alpha);
    ASSERT_TRUE(crumb);
    ScreenInput::moveTo(*crumb);
    EXPECT_TRUE(waitUntil([&] { return box.crumbs->hover.has_value(); }, 3000))
        << "the crumb under the pointer";
    ScreenInput::click(*crumb);
    EXPECT_TRUE(waitUntil([&] { return window.localDir == alpha; }, 5000)) << window.localDir;
    EXPECT_FALSE(box.isEditing());

    elsewhere.focus();
    ScreenInput::click(besideTheCrumbs(box));
    ASSERT_TRUE(waitUntil([&] { return editing(box); }, 5000)) << "a click beside the crumbs starts editing";
    EXPECT_EQ(box.lineEdit()->selectedText().toStdString(), alpha) << "with the whole path selected";
    const std::vector<FileItem> selectedBefore = window.local->selectedItems();
    ScreenInput::type(QString::fromStdString(other.path().string()));
    ScreenInput::keys({"Return"});
    EXPECT_TRUE(waitUntil([&] { return window.localDir == other.path(); }, 5000)) << window.localDir;
    EXPECT_FALSE(box.isEditing());
    EXPECT_EQ(window.local->selectedItems().size(), selectedBefore.size())
        << "the keys never reached the list";

    // Once more from elsewhere, after an edit: the crumb is still a crumb.
    elsewhere.focus();
    const std::optional<QPoint> up = crumbOf(box, other.path().parent_path().string());
    ASSERT_TRUE(up);
    ScreenInput::click(*up);
    EXPECT_TRUE(waitUntil([&] { return window.localDir == other.path().parent_path(); }, 5000))
        << window.localDir;
    EXPECT_FALSE(box.isEditing());
}

TEST_F(PathBoxByHand, TabLeavesTheListsAndTheRemoteBoxTakesATypedPathAndCrumbClicks) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    const std::string start = attachToATree();
    ASSERT_TRUE(window.client);
    const std::string sub = (start == "/" ? "" : start) + "/tree/sub";
    PathComboBox& box = *window.remotePath;

    // From a row of the local list, Tab goes on to the remote box without walking the list's cells.
    elsewhere.focus();
    ScreenInput::click(window.local->table->viewport()->mapToGlobal(QPoint(40, 8)));
    ASSERT_TRUE(waitUntil([&] { return window.local->table->hasFocus(); }, 5000));
    for (int presses = 0; presses < 4 && !box.hasFocus(); ++presses)
        ScreenInput::keys({"Tab"});
    ASSERT_TRUE(waitUntil([&] { return editing(box); }, 3000))
        << "focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    ScreenInput::keys({"ctrl+a"});
    ScreenInput::type(QString::fromStdString(sub));
    if (const char* folder = std::getenv("QARVO_DOC_PICTURES")) {
        const std::string language = std::getenv("QARVO_LANG") ? std::getenv("QARVO_LANG") : "en";
        window.grab().save(
            QString::fromStdString((fs::path(folder) / ("remote-path-box-" + language + ".png")).string()));
    }
    ScreenInput::keys({"Return"});
    EXPECT_TRUE(waitUntil([&] { return !window.busy && window.sessionState.currentDirectory == sub; }, 10000))
        << window.sessionState.currentDirectory;

    elsewhere.focus();
    const std::optional<QPoint> crumb = crumbOf(box, (start == "/" ? "" : start) + "/tree");
    ASSERT_TRUE(crumb);
    ScreenInput::click(*crumb);
    EXPECT_TRUE(waitUntil(
        [&] { return !window.busy && window.sessionState.currentDirectory.ends_with("/tree"); }, 10000))
        << window.sessionState.currentDirectory;
}

// While other work holds the connection, a crumb click does nothing, and a typed remote path is not
// dropped: it waits for that work on the connection's queue and then goes there.
TEST_F(PathBoxByHand, WhileBusyACrumbClickDoesNothingAndATypedRemotePathWaitsItsTurn) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    const std::string start = attachToATree();
    ASSERT_TRUE(window.client);
    const std::string tree = (start == "/" ? "" : start) + "/tree";
    window.changeRemoteDirectory(tree + "/sub");
    ASSERT_TRUE(waitUntil(
        [&] { return !window.busy && window.sessionState.currentDirectory == tree + "/sub"; }, 10000));
    PathComboBox& box = *window.remotePath;

    std::promise<void> release;
    window.runFTP([held = release.get_future().share()](FTPClient&) { held.wait(); });
    ASSERT_TRUE(window.busy);

    elsewhere.focus();
    const std::optional<QPoint> crumb = crumbOf(box, tree);
    ASSERT_TRUE(crumb);
    ScreenInput::click(*crumb);
    elsewhere.focus();
    ScreenInput::click(besideTheCrumbs(box));
    ASSERT_TRUE(waitUntil([&] { return editing(box); }, 5000)) << "a click beside the crumbs starts editing";
    ScreenInput::keys({"ctrl+a"});
    ScreenInput::type(QString::fromStdString(start));
    ScreenInput::keys({"Return"});
    waitUntil([] { return false; }, 500);
    EXPECT_TRUE(window.busy);
    EXPECT_EQ(window.sessionState.currentDirectory, tree + "/sub") << "nothing ran before the held work";

    release.set_value();
    EXPECT_TRUE(
        waitUntil([&] { return !window.busy && window.sessionState.currentDirectory == start; }, 10000))
        << window.sessionState.currentDirectory;
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(window.sessionState.currentDirectory, start) << "and stays there";
    EXPECT_EQ(ftp->protocolLog().find("\"CWD " + tree + "\""), std::string::npos)
        << "the crumb click ran nothing";
}

} // namespace
