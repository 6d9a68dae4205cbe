// The menu bar while a dialog runs, as a user's pointer and keys meet it on a real X screen: events
// from outside the program (xdotool through XTest) on the running program's own menu bar and
// dialogs. Over the host list, About, the manual key and Settings work (Settings stops the host
// list first); over another dialog, only About and the manual do; the main window itself takes no
// input meanwhile, and the Edit menu edits the dialog's field. Runs under xvfb-run with the xcb
// platform (see Tests/CMakeLists.txt).
#include "App/AppDelegate.h"
#include "ChildProcess.h"
#include "QarvoMac/LaunchedApplication.h"
#include "QarvoMac/ScreenInput.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "SelfTests/ModalLoops.h"
#include "Settings/AppLanguage.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/MainWindowController.h"
#include "Shell/ModalState.h"
#include "Shell/TimerClock.h"
#include "Shell/WebLinks.h"
#include "TempDir.h"
#include "TempHome.h"
#include "Transfers/NameDialog.h"
#include "UnnamedFolderServer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// Steps that run one after another from a timer, each once its condition holds, so that they go
// on inside the event loops of the dialogs they open. Past the deadline every dialog is ended so
// that a failing test returns.
class Steps : public QObject {
public:
    using Condition = std::function<bool()>;
    using Action = std::function<void()>;

    void add(std::string name, Condition condition, Action action) {
        steps_.push_back({std::move(name), std::move(condition), std::move(action)});
    }
    void start(int deadline) {
        deadline_ = deadline;
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(50);
    }
    bool finished() const { return next_ == steps_.size() || failed_; }
    // The first step whose condition never held, or empty.
    std::string stuckAt() const { return failed_ ? steps_[next_].name : ""; }

private:
    struct Step {
        std::string name;
        Condition condition;
        Action action;
    };
    void poll() {
        if (finished()) return;
        if (clock_.elapsed() > deadline_) {
            failed_ = true;
            timer_.stop();
            QTimer::singleShot(0, [] { ModalLoops::stopAll(); });
            return;
        }
        if (!steps_[next_].condition()) return;
        Action action = steps_[next_].action;
        ++next_;
        if (action) action();
    }
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool failed_ = false;
    int deadline_ = 0;
    QElapsedTimer clock_;
    QTimer timer_;
};

// One run of xdotool, not waited for: the program handles what it does in its own event loop.
void xdotool(const QStringList& arguments) {
    QProcess::startDetached("xdotool", arguments);
}

void clickAt(const QPoint& point) {
    xdotool(
        {"mousemove", QString::number(point.x()), QString::number(point.y()), "sleep", "0.2", "click", "1"});
}

QMenu* topMenu(MainWindowController& window, const QString& name) {
    return window.menuBar()->findChild<QMenu*>(name, Qt::FindDirectChildrenOnly);
}

// The item with that command id, or (an Edit item, which has none) that title.
QAction* itemOf(QMenu* menu, const std::string& id) {
    for (QAction* action : menu->actions())
        if (action->data().toString().toStdString() == id || action->text().remove('&').toStdString() == id)
            return action;
    return nullptr;
}

// The centre of the menu bar's title of that menu, on the screen.
QPoint titleOf(MainWindowController& window, const QString& name) {
    QMenuBar* bar = window.menuBar();
    return bar->mapToGlobal(bar->actionGeometry(topMenu(window, name)->menuAction()).center());
}

// The centre of that item of an open menu, on the screen.
QPoint itemPoint(QMenu* menu, const std::string& id) {
    return menu->mapToGlobal(menu->actionGeometry(itemOf(menu, id)).center());
}

QAbstractButton* buttonTitled(QWidget* window, const QString& title) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text().remove('&') == title) return button;
    return nullptr;
}

QString cancelTitle() {
    return QString::fromStdString(L("キャンセル", "Cancel"));
}

QPoint centreOf(QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

// Holds once this much time has passed since it was first asked.
Steps::Condition waited(int milliseconds) {
    auto clock = std::make_shared<QElapsedTimer>();
    return [clock, milliseconds] {
        if (!clock->isValid()) clock->start();
        return clock->elapsed() >= milliseconds;
    };
}

bool innermostIsShown() {
    return ModalState::innermost() && ModalState::innermost()->isVisible();
}

class MenuDuringDialogsTest : public ::testing::Test, protected LaunchedApplication {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
        if (findProgram("xdotool").empty()) GTEST_SKIP() << "needs xdotool";
        launch();
    }
    void TearDown() override { quit(); }

    // Opens the menu of that name with a click on its title, then clicks the item with that id.
    // `whileOpen` runs once the open menu has been painted.
    void chooseFromMenuBar(const QString& menu, const std::string& id, Steps::Action whileOpen = {}) {
        steps.add(
            "open " + menu.toStdString(), [] { return true; },
            [this, menu] { clickAt(titleOf(window(), menu)); });
        steps.add("menu " + menu.toStdString(), [this, menu] { return topMenu(window(), menu)->isVisible(); },
                  {});
        steps.add("painted " + menu.toStdString(), waited(300), whileOpen);
        steps.add(
            "choose " + id, [] { return true; },
            [this, menu, id] { clickAt(itemPoint(topMenu(window(), menu), id)); });
    }
    // When QARVO_DOC_PICTURES names a folder: the screen around the main window and the dialog
    // over it, with the open menu, as that file there.
    void picture(const std::string& name) {
        const char* folder = std::getenv("QARVO_DOC_PICTURES");
        if (!folder) return;
        QRect area = window().frameGeometry();
        if (QWidget* modal = ModalState::innermost()) area = area.united(modal->frameGeometry());
        area = area.adjusted(-10, -10, 10, 10).intersected(QGuiApplication::primaryScreen()->geometry());
        const QPixmap shot =
            QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        EXPECT_TRUE(shot.save(QString::fromStdString((std::filesystem::path(folder) / name).string())));
    }
    // Over the dialog that is innermost now: About opens above it from the Help menu and closes with
    // its OK button, leaving that dialog running.
    void aboutOverTheInnermost(const std::string& over, Steps::Action whileMenuOpen = {}) {
        auto under = std::make_shared<QWidget*>(nullptr);
        steps.add("before about over " + over,
                  [under] {
                      *under = ModalState::innermost();
                      return *under != nullptr;
                  },
                  {});
        chooseFromMenuBar("help", "MENU_ABOUT", std::move(whileMenuOpen));
        steps.add(
            "about over " + over, [under] { return innermostIsShown() && ModalState::innermost() != *under; },
            [this, over] { seen.push_back("about over " + over); });
        // A window manager may still be placing the new window.
        steps.add("placed about over " + over, waited(500),
                  [] { clickAt(centreOf(buttonTitled(ModalState::innermost(), "OK"))); });
        steps.add("back to " + over, [under] { return ModalState::innermost() == *under; }, {});
    }
    void run() {
        steps.start(60000);
        ASSERT_TRUE(waitUntil([&] { return steps.finished() && !ModalState::innermost(); }, 90000));
        EXPECT_EQ(steps.stuckAt(), "");
    }

    Steps steps;
    std::vector<std::string> seen;
};

TEST_F(MenuDuringDialogsTest, OverTheHostListAboutTheManualAndSettingsWork) {
    // The focus is in the main window's list first, as a user leaves it.
    steps.add(
        "focus in the list", [] { return true; },
        [this] { clickAt(centreOf(window().local->table->viewport())); });
    steps.add("list clicked", waited(800), {});
    chooseFromMenuBar("connect", "MENU_CONNECT");
    steps.add("host list",
              [] { return ModalState::current() == ModalState::Kind::hostList && innermostIsShown(); }, {});
    aboutOverTheInnermost("host list", [this] {
        picture(AppLanguage::isJapanese() ? "menu-over-host-list-ja.png" : "menu-over-host-list-en.png");
    });
    steps.add(
        "manual key", [] { return true; },
        [] {
            xdotool({"key", "F1"});
        });
    steps.add("manual", [this] { return !seams.opener->opened.empty(); }, {});
    chooseFromMenuBar("option", "MENU_OPTION");
    steps.add(
        "settings after the host list",
        [] {
            return !ModalState::hostListRuns() && ModalState::current() == ModalState::Kind::other &&
                   innermostIsShown();
        },
        [this] { seen.push_back("settings"); });
    steps.add("placed settings", waited(500),
              [] { clickAt(centreOf(buttonTitled(ModalState::innermost(), cancelTitle()))); });
    run();
    EXPECT_EQ(seen, (std::vector<std::string>{"about over host list", "settings"}));
    ASSERT_EQ(seams.opener->opened.size(), 1u);
    EXPECT_EQ(seams.opener->opened[0], WebLinks::documentationURL());
}

TEST_F(MenuDuringDialogsTest, OverAnotherDialogOnlyAboutAndTheManualWorkAndTheWindowTakesNoInput) {
    TempDir folder;
    writeFile(folder / "a.txt", "a");
    writeFile(folder / "b.txt", "b");
    window().setLocalDirectory(folder.path());
    window().local->selectRows({});
    chooseFromMenuBar("option", "MENU_OPTION");
    auto settings = std::make_shared<QWidget*>(nullptr);
    steps.add("settings",
              [settings] {
                  *settings = ModalState::innermost();
                  return innermostIsShown();
              },
              {});
    aboutOverTheInnermost("settings");
    // Quick connect is shown disabled and a click on it does nothing; Escape closes the menu.
    steps.add(
        "open connect", [] { return true; }, [this] { clickAt(titleOf(window(), "connect")); });
    steps.add(
        "quick connect", [this] { return topMenu(window(), "connect")->isVisible(); },
        [this] {
            QAction* quick = itemOf(topMenu(window(), "connect"), "MENU_QUICK");
            if (!quick->isEnabled()) seen.push_back("quick connect disabled");
            clickAt(itemPoint(topMenu(window(), "connect"), "MENU_QUICK"));
        });
    steps.add(
        "escape", [] { return true; },
        [] {
            xdotool({"sleep", "0.5", "key", "Escape"});
        });
    steps.add("connect closed", [this] { return !topMenu(window(), "connect")->isVisible(); }, {});
    steps.add(
        "manual key", [] { return true; },
        [] {
            xdotool({"key", "F1"});
        });
    steps.add("manual", [this] { return !seams.opener->opened.empty(); }, {});
    // A click on the main window's list neither selects a row nor takes the dialog's place.
    steps.add(
        "click the list", [] { return true; },
        [this] {
            FileTableView& table = *window().local->table;
            clickAt(table.viewport()->mapToGlobal(table.visualRect(table.model()->index(1, 0)).center()));
        });
    steps.add("close settings", waited(1000), [this, settings] {
        if (ModalState::innermost() == *settings) seen.push_back("settings kept");
        if (window().local->selectedItems().empty()) seen.push_back("list untouched");
        clickAt(centreOf(buttonTitled(*settings, cancelTitle())));
    });
    run();
    EXPECT_EQ(seen, (std::vector<std::string>{"about over settings", "quick connect disabled",
                                              "settings kept", "list untouched"}));
    EXPECT_EQ(seams.opener->opened.size(), 1u);
    EXPECT_EQ(ModalState::current(), ModalState::Kind::none);
}

// A click on the menu bar makes the main window the active one (for the window manager) while its menu
// is open, yet the Edit menu goes on acting on the running dialog's field: never on the list behind it.
TEST_F(MenuDuringDialogsTest, TheEditMenuActsOnTheDialogsFieldNotOnTheWindowBehind) {
    TempDir folder;
    writeFile(folder / "a.txt", "a");
    writeFile(folder / "b.txt", "b");
    window().setLocalDirectory(folder.path());
    window().local->selectRows({});
    steps.add(
        "focus in the list", [] { return true; },
        [this] { clickAt(centreOf(window().local->table->viewport())); });
    auto answer = std::make_shared<NameDialog::Answer>();
    steps.add("list clicked", waited(800), [this, answer] {
        QTimer::singleShot(0, [this, answer] {
            *answer = NameDialog::ask(&window(), "Download As", "remote.txt", "proposed.txt", false);
        });
    });
    steps.add("name dialog", [] { return innermostIsShown(); }, {});
    steps.add("placed name dialog", waited(500),
              [] { clickAt(centreOf(ModalState::innermost()->findChild<QWidget*>("UPDOWNAS_NEW"))); });
    steps.add("field clicked", waited(500), {});
    // A look into the menu and away first.
    steps.add(
        "open edit", [] { return true; }, [this] { clickAt(titleOf(window(), "edit")); });
    steps.add("edit menu", [this] { return topMenu(window(), "edit")->isVisible(); }, {});
    steps.add("escape", waited(300), [] { xdotool({"key", "Escape"}); });
    steps.add("edit menu closed by escape", [this] { return !topMenu(window(), "edit")->isVisible(); }, {});
    // The dialog has the keyboard again: a typed key lands in its field.
    steps.add(
        "the dialog is active again", [] { return QApplication::activeWindow() == ModalState::innermost(); },
        [] {
            xdotool({"key", "End", "type", "x"});
        });
    steps.add("a key typed in the dialog's field",
              [] {
                  return ModalState::innermost()->findChild<QLineEdit*>("UPDOWNAS_NEW")->text() ==
                         "proposed.txtx";
              },
              {});
    chooseFromMenuBar("edit", "Select All");
    steps.add("edit menu closed", [this] { return !topMenu(window(), "edit")->isVisible(); }, {});
    steps.add("selected", waited(500), [this] {
        auto* field = ModalState::innermost()->findChild<QLineEdit*>("UPDOWNAS_NEW");
        if (field->selectedText() == "proposed.txtx") seen.push_back("field selected");
        if (window().local->selectedItems().empty()) seen.push_back("list untouched");
        clickAt(centreOf(buttonTitled(ModalState::innermost(), "OK")));
    });
    run();
    EXPECT_EQ(seen, (std::vector<std::string>{"field selected", "list untouched"}));
    EXPECT_EQ(answer->outcome, NameDialog::Outcome::confirmed);
    EXPECT_EQ(answer->name, "proposed.txtx");
}

// The menu bar used over a dialog, from outside the program after the focus was in another one:
// once Edit ▸ Paste has pasted into the dialog's field, the keys typed next, Return included, land
// in the dialog too (the menu's closing gives it the keyboard back).
TEST_F(MenuDuringDialogsTest, AfterEditPasteTheKeysGoOnInTheDialog) {
    // The text was copied in the other program.
    ElsewhereWindow elsewhere("-pasted");
    auto answer = std::make_shared<NameDialog::Answer>();
    steps.add(
        "focus elsewhere", [] { return true; },
        [&elsewhere, this, answer] {
            elsewhere.focus();
            QTimer::singleShot(0, [this, answer] {
                *answer = NameDialog::ask(&window(), "Download As", "remote.txt", "proposed.txt", false);
            });
        });
    steps.add("name dialog", [] { return innermostIsShown(); }, {});
    steps.add("placed name dialog", waited(500),
              [] { clickAt(centreOf(ModalState::innermost()->findChild<QWidget*>("UPDOWNAS_NEW"))); });
    steps.add("field clicked", waited(500), [] { xdotool({"key", "End"}); });
    steps.add("at the end", waited(300), {});
    chooseFromMenuBar("edit", "Paste");
    steps.add("edit menu closed", [this] { return !topMenu(window(), "edit")->isVisible(); }, {});
    steps.add("typed", waited(500), [] { xdotool({"type", "xyz"}); });
    steps.add("return", waited(500), [] { xdotool({"key", "Return"}); });
    steps.add("dialog closed", [] { return !ModalState::innermost(); }, {});
    run();
    EXPECT_EQ(answer->outcome, NameDialog::Outcome::confirmed);
    EXPECT_EQ(answer->name, "proposed.txt-pastedxyz");
}

// In a folder that has no address (the server will not name it, or the session could not return
// to it after reconnecting), Copy URL and Add Both Folders chosen by hand give no address and no
// remote bookmark, and the task log says why.
class MenusMakeNoAddress : public MenuDuringDialogsTest {
protected:
    // From the menu bar, each time after the focus was in another program and b.txt's row clicked:
    // Copy URL, then Add Both Folders; the log gives `why` for each.
    void expectNoAddressMade(const std::string& why) {
        const auto& items = window().remote->items;
        const auto file = std::find_if(items.begin(), items.end(),
                                       [](const FileItem& item) { return item.name == "b.txt"; });
        ASSERT_NE(file, items.end());
        FileTableView& table = *window().remote->table;
        const QPoint row = table.viewport()->mapToGlobal(
            table.visualRect(table.model()->index(static_cast<int>(file - items.begin()), 0)).center());
        ElsewhereWindow elsewhere("-copied-before");
        steps.add(
            "focus elsewhere", [] { return true; }, [&elsewhere] { elsewhere.focus(); });
        steps.add("row clicked", waited(300), [row] { clickAt(row); });
        steps.add(
            "row selected", [this] { return window().remote->selectedItems().size() == 1; },
            [&elsewhere] { elsewhere.focus(); });
        chooseFromMenuBar("command", "MENU_URL_COPY");
        steps.add("command menu closed", [this] { return !topMenu(window(), "command")->isVisible(); }, {});
        steps.add("elsewhere again", waited(300), [&elsewhere] { elsewhere.focus(); });
        chooseFromMenuBar("bookmark", "MENU_BMARK_ADD_BOTH");
        steps.add("bookmark menu closed", [this] { return !topMenu(window(), "bookmark")->isVisible(); }, {});
        steps.add("handled", waited(500), {});
        run();
        window().drainTaskLog();
        const std::string log = window().taskView->toPlainText().toStdString();
        EXPECT_NE(log.find(why + ", so it has no URL to copy"), std::string::npos) << log;
        EXPECT_NE(log.find(why + ", so it cannot be bookmarked"), std::string::npos) << log;
        EXPECT_EQ(window().currentHost->bookMark,
                  std::vector<std::string>{"L " + window().localDir.string()});
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "-copied-before");
    }
};

TEST_F(MenusMakeNoAddress, InAFolderTheServerWillNotName) {
    UnnamedFolderServer server;
    ASSERT_TRUE(attachSession(window(), server.host("sub"), "secret"));
    ASSERT_TRUE(window().sessionState.folderWay.isUnnamed());
    expectNoAddressMade("The server does not name this folder");
}

// A server that names its folders; sub went while the connection was dropped idle, and a refresh
// found it gone.
TEST_F(MenusMakeNoAddress, InANamedFolderTheSessionCouldNotReturnTo) {
    UnnamedFolderServer server({"--vanish", "/home/u/sub"}, UnnamedFolderServer::Names::always);
    ASSERT_TRUE(attachSession(window(), server.host("sub"), "secret"));
    ASSERT_EQ(window().sessionState.currentDirectory, "/home/u/sub");
    window().ftpQueue.sync([this] { window().client->command("SITE IDLE"); });
    window().reloadRemoteList();
    ASSERT_TRUE(waitUntil([this] { return !window().busy; }));
    ASSERT_TRUE(window().sessionState.folderWay.isLost());
    expectNoAddressMade("The session could not return to this folder after reconnecting");
}

} // namespace
