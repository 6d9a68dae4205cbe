// The Edit menu on the text of editable combo boxes, as a user's pointer and keys meet it on a real X
// screen under a window manager (xdotool through XTest, from outside the program), after the focus
// was in another program: a click into a path box of the main window or into Quick Connect's host
// box, typed text, then Select All, Copy, Cut, Paste and Undo chosen from the menu bar. A program of
// its own: the clipboard must be one that no drag to a file manager has used before.
#include "App/AppDelegate.h"
#include "FTPTestSession.h"
#include "QarvoMac/LaunchedApplication.h"
#include "QarvoMac/ScreenInput.h"
#include "QarvoMac/ScreenUser.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "Settings/AppLanguage.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "Shell/MainWindowController.h"
#include "Shell/PathComboBox.h"
#include "Shell/TimerClock.h"
#include "TempHome.h"
#include "VsftpdServer.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

class EditMenuByHand : public ::testing::Test, protected LaunchedApplication {
protected:
    void SetUp() override {
        ASSERT_TRUE(ScreenInput::available()) << "needs an X server and xdotool";
        static WindowManager windowManager;
        launch();
    }
    void TearDown() override { quit(); }
    QMenu* menu(const QString& name) {
        return window().menuBar()->findChild<QMenu*>(name, Qt::FindDirectChildrenOnly);
    }

    // Opens that menu with a click on its title and clicks its item (by command id, or an Edit item
    // by its title); `whileOpen` runs once the open menu has been painted.
    void choose(ScreenUser& user, const QString& name, const QString& item,
                const std::function<void()>& whileOpen = {}) {
        user.clickAt(user.onUI([&] {
            QMenuBar* bar = window().menuBar();
            return bar->mapToGlobal(bar->actionGeometry(menu(name)->menuAction()).center());
        }));
        user.waitUntil([&] { return menu(name)->isVisible(); },
                       "menu " + name.toStdString() + " did not open");
        ScreenInput::pause(300);
        if (whileOpen)
            user.onUI([&] {
                whileOpen();
                return true;
            });
        user.clickAt(user.onUI([&] {
            for (QAction* action : menu(name)->actions())
                if (action->data().toString() == item || action->text().remove('&') == item)
                    return menu(name)->mapToGlobal(menu(name)->actionGeometry(action).center());
            return QPoint();
        }));
        // The item acts as its menu closes.
        user.waitUntil([&] { return !menu(name)->isVisible(); },
                       "menu " + name.toStdString() + " stayed open");
    }

    // A click into the box at `where` and `typed`, then Select All, Copy, Cut, Paste and Undo from
    // the Edit menu, each followed by what the box and the clipboard then hold.
    std::vector<std::string> edit(ScreenUser& user, const std::function<QComboBox*()>& box,
                                  const QPoint& where, const std::string& typed,
                                  const std::function<void()>& whileMenuOpen = {}) {
        user.clickAt(where);
        user.waitUntil([&] { return box()->hasFocus(); }, "the box did not take the focus");
        ScreenInput::type(QString::fromStdString(typed));
        user.waitUntil([&] { return box()->lineEdit()->text().toStdString() == typed; }, "the typing");
        const auto text = [&] { return user.onUI([&] { return box()->lineEdit()->text().toStdString(); }); };
        const auto clipboard = [&] {
            return user.onUI([] { return QGuiApplication::clipboard()->text().toStdString(); });
        };
        std::vector<std::string> seen;
        choose(user, "edit", "Select All", whileMenuOpen);
        seen.push_back("selected " +
                       user.onUI([&] { return box()->lineEdit()->selectedText().toStdString(); }));
        choose(user, "edit", "Copy");
        seen.push_back("copied " + clipboard());
        choose(user, "edit", "Cut");
        seen.push_back("cut to '" + text() + "', " + clipboard() + " on the clipboard");
        choose(user, "edit", "Paste");
        seen.push_back("pasted " + text());
        choose(user, "edit", "Undo");
        seen.push_back("undone to '" + text() + "'");
        return seen;
    }
    static std::vector<std::string> editedAsTyped(const std::string& typed) {
        return {"selected " + typed, "copied " + typed, "cut to '', " + typed + " on the clipboard",
                "pasted " + typed, "undone to ''"};
    }

    // When QARVO_DOC_PICTURES names a folder: the main window with what is open over it, as that file.
    void picture(const std::string& name) {
        const char* folder = std::getenv("QARVO_DOC_PICTURES");
        if (!folder) return;
        const QRect area = window()
                               .frameGeometry()
                               .adjusted(-10, -10, 10, 10)
                               .intersected(QGuiApplication::primaryScreen()->geometry());
        const QPixmap shot =
            QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        EXPECT_TRUE(shot.save(QString::fromStdString((std::filesystem::path(folder) / name).string())));
    }
};

// An editable combo box keeps the focus itself while its line edit holds the text: the Edit menu's
// items act on that text, in both path boxes and in Quick Connect's host box (a dialog over the window).
TEST_F(EditMenuByHand, TheItemsActOnTheTextOfEditableComboBoxes) {
    if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
    VsftpdServer ftp;
    ASSERT_TRUE(
        attachSession(window(), vsftpdHost(ftp, VsftpdServer::Security::plain), VsftpdServer::password()));
    ElsewhereWindow elsewhere("-copied-before");
    elsewhere.focus();
    // Beside the breadcrumbs, right of the path: editing starts there.
    const auto besideTheCrumbs = [](const QComboBox* box) {
        return box->mapToGlobal(QPoint(box->width() - box->height() - 12, box->height() / 2));
    };
    std::vector<std::string> local, remote, host;
    ScreenUser::act(
        [&](ScreenUser& user) {
            const auto localBox = [&]() -> QComboBox* { return window().localPath; };
            local = edit(user, localBox, user.onUI([&] { return besideTheCrumbs(localBox()); }),
                         "local-typed", [&] {
                             picture(AppLanguage::isJapanese() ? "edit-menu-over-path-box-ja.png"
                                                               : "edit-menu-over-path-box-en.png");
                         });
            const auto remoteBox = [&]() -> QComboBox* { return window().remotePath; };
            remote = edit(user, remoteBox, user.onUI([&] { return besideTheCrumbs(remoteBox()); }),
                          "remote-typed");
            choose(user, "connect", "MENU_QUICK");
            user.waitFor("QHOST_HOST");
            const auto hostBox = [] { return qobject_cast<QComboBox*>(ScreenUser::find("QHOST_HOST")); };
            host = edit(user, hostBox, user.onUI([&] { return ScreenInput::centreOf(*hostBox()); }),
                        "quick-typed");
            user.click("IDCANCEL");
            user.waitForGone("QHOST_HOST");
        },
        [] {});
    EXPECT_EQ(local, editedAsTyped("local-typed"));
    EXPECT_EQ(remote, editedAsTyped("remote-typed"));
    EXPECT_EQ(host, editedAsTyped("quick-typed"));
}

} // namespace
