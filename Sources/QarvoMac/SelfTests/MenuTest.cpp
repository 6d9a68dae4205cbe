/*
 * Drives the menu bar while the host list is up and records at each stage which items are enabled
 * and which modal window is innermost. start queues one-second steps, a time limit and the command
 * that opens the host list; the steps then run inside that list's modal loop. Each step expects
 * the windows that the one before it left open or closed, so their order matters. The text gathers
 * in one string and reaches the log file only in finish, which also ends the process.
 */
#include "SelfTests/MenuTest.h"

#include "App/AppDelegate.h"
#include "Dialogs/RCDialogController.h"
#include "SelfTests/ModalLoops.h"
#include "SelfTests/ResultFile.h"
#include "SelfTests/StepSchedule.h"
#include "SelfTests/WindowCapture.h"
#include "SettingsFiles/PortableSettings.h"
#include "Shell/MainWindowController.h"
#include "Shell/ModalState.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>

namespace qarvo {

namespace {
const char* truth(bool value) {
    return value ? "true" : "false";
}

// The class name without its namespace.
std::string className(const QObject& object) {
    const std::string qualified = object.metaObject()->className();
    // For example "qarvo::AppDelegate" gives "AppDelegate"; a name without a colon is returned
    // whole.
    return qualified.substr(qualified.rfind(':') == std::string::npos ? 0 : qualified.rfind(':') + 1);
}
} // namespace

bool MenuTest::start(ModeRun& run) {
    const std::optional<std::string> path = ModeRun::variable("QARVO_MENU_TEST");
    if (!path) return false;
    PortableSettings::setSaveSuppressed(true);
    run.main.show();
    // The steps and the time limit share ownership of the test, so it lives as long as one of them
    // is still pending.
    auto test = std::make_shared<MenuTest>(run, *path);
    using namespace std::chrono_literals;
    StepSchedule::ticker(run.clock, 1s,
                         {
                             [test] { test->logMenuState("ホスト一覧"); },
                             [test] { test->chooseMenuItem("MENU_ABOUT"); },
                             [test] { test->aboutShot(); },
                             [test] { test->logModalState("about を閉じた"); },
                             [test] { test->nestedDialog(); },
                             [test] { test->logModalState("ほかのダイアログを閉じた"); },
                             [test] { test->chooseMenuItem("MENU_OPTION"); },
                             [test] { test->logModalState("環境設定を選んだ"); },
                             [] { ModalLoops::stopInnermost(); },
                             [test] {
                                 test->logModalState("環境設定を閉じた");
                                 test->logMenuState("何も開いていない");
                             },
                             [test] { test->finish(0); },
                         });
    // Eleven steps of a second each; a run held up in some modal loop still ends.
    run.limit(30s, [test] {
        // finish does not return, so the steps that ModeRun::limit takes after its callback are
        // not reached here; the log so far is saved and the status is 2.
        test->log_ += "時間切れ\n";
        test->finish(static_cast<int>(ModeRun::Verdict::fail));
    });
    // The host list opens as the connect command opens it and stays up in its modal run while the
    // ticker's steps run inside it.
    run.clock.after(0ms, [&run] { run.main.dispatchMenuCommand("MENU_CONNECT"); });
    return true;
}

MenuTest::MenuTest(ModeRun& run, std::string logPath) : run_(run), logPath_(std::move(logPath)) {}

std::string MenuTest::title(const QString& text) {
    QString shown = text;
    // Qt shows a doubled ampersand as a single one, so "R&&D" is logged as "R&D". A single
    // mnemonic ampersand stays in the text.
    return shown.replace("&&", "&").toStdString();
}

std::string MenuTest::describeModal() {
    switch (ModalState::current()) {
    case ModalState::Kind::none:
        return "なし";
    case ModalState::Kind::hostList:
        return "ホスト一覧";
    case ModalState::Kind::other:
        break;
    }
    // Reached only for Kind::other, which has to mean that a modal window is up, since its title
    // is read here.
    return "「" + ModalLoops::innermost()->windowTitle().toStdString() + "」";
}

QAction* MenuTest::findMenuItem(const QList<QAction*>& items, const std::string& id) {
    for (QAction* item : items) {
        // An item is tested before its submenu is searched. An action without data yields an empty
        // string, which no real command id matches.
        if (item->data().toString().toStdString() == id) return item;
        if (item->menu())
            if (QAction* found = findMenuItem(item->menu()->actions(), id)) return found;
    }
    return nullptr;
}

std::string MenuTest::dumpMenu(const QList<QAction*>& items, const std::string& prefix) {
    std::string lines;
    for (QAction* item : items) {
        if (item->isSeparator()) continue;
        if (item->menu()) {
            // A submenu gets no line of its own; its title goes into the prefix of its items. An
            // enabled Quit under File comes out as "  ON  File > Quit", a disabled one with "--"
            // in place of "ON".
            lines += dumpMenu(item->menu()->actions(), prefix + title(item->menu()->title()) + " > ");
            continue;
        }
        lines += std::string("  ") + (item->isEnabled() ? "ON " : "-- ") + " " + prefix +
                 title(item->text()) + "\n";
    }
    return lines;
}

void MenuTest::validate() {
    run_.app.validateMenus();
}

void MenuTest::logMenuState(const std::string& label) {
    // The dump reads the enabled flags, so validation has to run first for them to reflect the
    // present modal state.
    validate();
    log_ += "== " + label + " (modal: " + describeModal() + ")\n";
    log_ += dumpMenu(run_.main.menuBar()->actions(), "");
}

void MenuTest::logModalState(const std::string& label) {
    bool sheet = false;
    // The search covers all descendants of the main window; a dialog that exists but is hidden
    // does not count as a sheet.
    for (QDialog* dialog : run_.main.findChildren<QDialog*>())
        sheet = sheet || (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal);
    log_ += "-- " + label + ": modal=" + describeModal() + " hostList=" + truth(ModalState::hostListRuns()) +
            " sheet=" + truth(sheet) + "\n";
}

void MenuTest::chooseMenuItem(const std::string& id) {
    QAction* item = findMenuItem(run_.main.menuBar()->actions(), id);
    // The menu's title is logged too, so an action whose parent is not a QMenu is treated like a
    // missing item.
    auto* menu = item ? qobject_cast<QMenu*>(item->parent()) : nullptr;
    if (!menu) {
        log_ += "  (no item " + id + ")\n";
        return;
    }
    validate();
    log_ += "choose " + id + " [" + title(menu->title()) + "] enabled=" + truth(item->isEnabled()) + "\n";
    if (!item->isEnabled()) return;
    // The item is chosen as a click would choose it; whether its command reached the delegate, and
    // which class received it, is what the run saw.
    std::string target = "nil";
    // The handler writes to a local variable by reference, so the connection must be undone before
    // this method returns. Only a command with the chosen id sets the target; others passing
    // meanwhile are ignored.
    const QMetaObject::Connection reached =
        QObject::connect(&run_.app, &AppDelegate::menuCommandReceived, &run_.app, [&](const QString& chosen) {
            if (chosen.toStdString() == id) target = "Optional(QarvoMac." + className(run_.app) + ")";
        });
    // If the command runs a modal window, this returns only when that window has closed. Lines
    // that other steps log meanwhile therefore stand before the "sent" line.
    item->trigger();
    QObject::disconnect(reached);
    log_ += std::string("  sent=") + truth(target != "nil") + " target=" + target +
            " after: modal=" + describeModal() + "\n";
}

void MenuTest::aboutShot() {
    logModalState("about を開いた");
    logMenuState("ホスト一覧の上に About");
    // Logging and picture both need the About box still open, so ending its modal run comes last.
    WindowCapture::modal(logPath_ + ".about.png");
    ModalLoops::stopInnermost();
}

void MenuTest::nestedDialog() {
    RCDialogController dialog("updown_as_with_ext_dlg", "nested");
    // The timer is set first because runModal blocks until the dialog ends. Closing at 800 ms
    // leaves 200 ms before the ticker's next one-second step, which logs the state after the
    // close.
    run_.clock.after(std::chrono::milliseconds(800), [this] {
        logMenuState("ホスト一覧の上にほかのダイアログ");
        ModalLoops::stopInnermost();
    });
    dialog.runModal();
}

void MenuTest::finish(int status) {
    // The log is written before exitNow, which runs no destructors that could do it later.
    ResultFile::write(logPath_, log_);
    ModeRun::exitNow(status);
}

} // namespace qarvo
