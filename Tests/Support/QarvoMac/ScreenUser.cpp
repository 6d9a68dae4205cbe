/*
 * Runs a test's script on a second thread that clicks and types while the UI thread stays in the
 * program's dialogs. A named control is handled in two steps: onUI() finds it and reads its place
 * on the UI thread, then ScreenInput acts on the plain point from the script's thread. The wait
 * methods repeat such a look every 50 ms through poll(). Scripts must call these methods from the
 * thread that act() starts, since a blocking call from the UI thread to itself would deadlock.
 * Failures are thrown as exceptions, which act() turns into test failures.
 */
#include "QarvoMac/ScreenUser.h"

#include "QarvoMac/ScreenInput.h"
#include "Shell/ModalState.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <thread>

namespace qarvo::test {

namespace {

bool poll(const std::function<bool()>& done, int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The program's visible windows, the topmost modal one first.
QList<QWidget*> windowsTopmostFirst() {
    // Only for the UI thread, as it reads widgets. The modal window comes first so that lookups
    // meet it before the windows it blocks; `contains` keeps it from being listed twice.
    QList<QWidget*> windows;
    if (QWidget* modal = ModalState::innermost()) windows << modal;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !windows.contains(window)) windows << window;
    return windows;
}

QMessageBox* visibleAlert() {
    for (QWidget* window : windowsTopmostFirst())
        if (auto* box = qobject_cast<QMessageBox*>(window)) return box;
    return nullptr;
}

} // namespace

void ScreenUser::act(const std::function<void(ScreenUser&)>& script, const std::function<void()>& ui) {
    std::atomic<bool> done = false;
    std::thread user([&] {
        ScreenUser person;
        try {
            script(person);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the user could not go on: " << error.what();
        }
        // Runs after success and failure alike: a dialog left open would keep ui() from returning.
        person.closeDialogs();
        done = true;
    });
    ui();
    // ui() may return before the script ends. The script's onUI() calls wait for this thread's
    // events, so joining at once could deadlock.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    user.join();
}

void ScreenUser::waitFor(const std::string& id, int milliseconds) {
    waitUntil([&] { return find(id) != nullptr; }, "no control " + id + " came up", milliseconds);
    // The window manager places a new window after it is mapped.
    ScreenInput::pause(300);
}

void ScreenUser::waitForGone(const std::string& id, int milliseconds) {
    waitUntil([&] { return find(id) == nullptr; }, "control " + id + " stayed", milliseconds);
}

void ScreenUser::waitUntil(const std::function<bool()>& done, const std::string& what, int milliseconds) {
    if (!poll([&] { return onUI(done); }, milliseconds)) throw std::runtime_error(what);
}

// Does not wait: a control that is not shown yet throws, so call waitFor() first.
void ScreenUser::click(const std::string& id) {
    clickAt(centreOf(id));
}

void ScreenUser::clickAt(const QPoint& global) {
    ScreenInput::click(global);
}

void ScreenUser::doubleClickAt(const QPoint& global) {
    ScreenInput::doubleClick(global);
}

void ScreenUser::fill(const std::string& id, const std::string& text) {
    click(id);
    ScreenInput::keys({"ctrl+a"});
    // Typing nothing would leave the selected text in place, so an empty text deletes it instead.
    if (text.empty())
        ScreenInput::keys({"BackSpace"});
    else
        ScreenInput::type(QString::fromStdString(text));
}

void ScreenUser::choose(const std::string& id, int index) {
    click(id);
    QPoint item;
    waitUntil(
        [&] {
            auto* combo = qobject_cast<QComboBox*>(find(id));
            if (!combo || !combo->view()->isVisible()) return false;
            const QModelIndex at = combo->model()->index(index, 0);
            item = combo->view()->viewport()->mapToGlobal(combo->view()->visualRect(at).center());
            return true;
        },
        "pop-up " + id + " did not open", 5000);
    ScreenInput::pause(200);
    clickAt(item);
    // The choice is made once the pop-up has closed: a click meanwhile would only close it.
    waitUntil(
        [&] {
            auto* combo = qobject_cast<QComboBox*>(find(id));
            // A combo box that is gone counts as closed, since the choice may take the control
            // away.
            return !combo || !combo->view()->isVisible();
        },
        "pop-up " + id + " stayed open");
}

void ScreenUser::clickRow(const std::string& id, const std::string& text, int milliseconds) {
    QPoint row;
    waitUntil(
        [&] {
            auto* view = qobject_cast<QAbstractItemView*>(find(id));
            if (!view) return false;
            // Searches the first column from row 0 for one exact match, so of two equal rows the
            // upper is clicked, and child rows are not searched.
            const auto found = view->model()->match(view->model()->index(0, 0), Qt::DisplayRole,
                                                    QString::fromStdString(text), 1, Qt::MatchExactly);
            if (found.isEmpty()) return false;
            row = view->viewport()->mapToGlobal(view->visualRect(found.first()).center());
            return true;
        },
        "no row " + text + " in " + id, milliseconds);
    clickAt(row);
}

std::string ScreenUser::alertText(int milliseconds) {
    std::string text;
    waitUntil(
        [&] {
            QMessageBox* box = visibleAlert();
            if (!box) return false;
            text = (box->text() + "\n" + box->informativeText()).toStdString();
            return true;
        },
        "no alert came up", milliseconds);
    ScreenInput::pause(300);
    return text;
}

void ScreenUser::press(const std::string& title) {
    const auto point = onUI([&]() -> std::optional<QPoint> {
        for (QWidget* window : windowsTopmostFirst())
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
                if (button->isVisible() && button->text().remove('&').toStdString() == title)
                    return button->mapToGlobal(button->rect().center());
        return std::nullopt;
    });
    // Thrown here on the script's thread, not inside the lambda, where it would pass through Qt's
    // event handling.
    if (!point) throw std::runtime_error("no button " + title + " to press");
    clickAt(*point);
}

std::string ScreenUser::text(const std::string& id) {
    return onUI([&] {
        QWidget* control = find(id);
        if (!control) return std::string();
        // Line edits, labels and buttons have a `text` property; a combo box has none and gives
        // its current entry. A missing control gives an empty text, just as an empty field does.
        const QVariant value = control->property("text");
        if (value.isValid()) return value.toString().toStdString();
        auto* combo = qobject_cast<QComboBox*>(control);
        return combo ? combo->currentText().toStdString() : std::string();
    });
}

bool ScreenUser::enabled(const std::string& id) {
    return onUI([&] {
        QWidget* control = find(id);
        return control && control->isEnabled();
    });
}

QWidget* ScreenUser::find(const std::string& id) {
    const QString name = QString::fromStdString(id);
    // findChild gives the first control of that name in a window; when that one is hidden, the
    // search moves on to the next window.
    for (QWidget* window : windowsTopmostFirst())
        if (auto* control = window->findChild<QWidget*>(name); control && control->isVisible())
            return control;
    return nullptr;
}

QPoint ScreenUser::centreOf(const std::string& id) {
    const auto point = onUI([&]() -> std::optional<QPoint> {
        QWidget* control = find(id);
        return control ? std::optional(control->mapToGlobal(control->rect().center())) : std::nullopt;
    });
    if (!point) throw std::runtime_error("no control " + id + " to click");
    return *point;
}

void ScreenUser::closeDialogs() {
    // Closing the innermost first lets nested dialogs return in order. Ten rounds bound the loop
    // when a dialog refuses to close, with about 1 second of pauses.
    for (int i = 0; i < 10; ++i) {
        const bool open = onUI([] {
            QWidget* modal = ModalState::innermost();
            if (modal) modal->close();
            return modal != nullptr;
        });
        if (!open) return;
        ScreenInput::pause(100);
    }
}

} // namespace qarvo::test
