#pragma once
// A user at the X screen: pointer clicks and key strokes made with xdotool (XTest, from outside the
// program) by a thread of its own while the UI thread runs the program's dialogs, as a person would
// meet them. Controls are found by their resource-script id in the program's visible windows, the
// topmost modal dialog first; their places are read on the UI thread.
#include "Platform/Process.h"
#include "Shell/ModalState.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace qarvo::test {

class ScreenUser {
public:
    // Runs `script` beside `ui` (which opens the dialogs and returns when they are closed). When the
    // script fails, or ends with a dialog still open, the dialogs are closed so that `ui` returns.
    static void act(const std::function<void(ScreenUser&)>& script, const std::function<void()>& ui) {
        std::atomic<bool> done = false;
        std::thread user([&] {
            ScreenUser person;
            try {
                script(person);
            } catch (const std::exception& error) {
                ADD_FAILURE() << "the user could not go on: " << error.what();
            }
            person.closeDialogs();
            done = true;
        });
        ui();
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        user.join();
    }

    // Waits until a visible window shows the control; throws after the time.
    void waitFor(const std::string& id, int milliseconds = 15000) {
        if (!poll([&] { return onUI([&] { return find(id) != nullptr; }); }, milliseconds))
            throw std::runtime_error("no control " + id + " came up");
        // The window manager places a new window after it is mapped.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Waits until no visible window shows the control.
    void waitForGone(const std::string& id, int milliseconds = 15000) {
        if (!poll([&] { return onUI([&] { return find(id) == nullptr; }); }, milliseconds))
            throw std::runtime_error("control " + id + " stayed");
    }

    void click(const std::string& id) { clickAt(centreOf(id)); }
    // Clicks into a text field, selects what it holds and types over it.
    void fill(const std::string& id, const std::string& text) {
        click(id);
        xdotool({"key", "--clearmodifiers", "ctrl+a"});
        if (text.empty())
            xdotool({"key", "BackSpace"});
        else
            xdotool({"type", "--delay", "30", text});
    }
    // Opens a pop-up with the pointer and clicks its item.
    void choose(const std::string& id, int index) {
        click(id);
        QPoint item;
        if (!poll(
                [&] {
                    return onUI([&] {
                        auto* combo = qobject_cast<QComboBox*>(find(id));
                        if (!combo || !combo->view()->isVisible()) return false;
                        const QModelIndex at = combo->model()->index(index, 0);
                        item = combo->view()->viewport()->mapToGlobal(combo->view()->visualRect(at).center());
                        return true;
                    });
                },
                5000))
            throw std::runtime_error("pop-up " + id + " did not open");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        clickAt(item);
    }

    // Waits until the list shows a row holding `text` and clicks it.
    void clickRow(const std::string& id, const std::string& text, int milliseconds = 15000) {
        QPoint row;
        if (!poll(
                [&] {
                    return onUI([&] {
                        auto* view = qobject_cast<QAbstractItemView*>(find(id));
                        if (!view) return false;
                        const auto found =
                            view->model()->match(view->model()->index(0, 0), Qt::DisplayRole,
                                                 QString::fromStdString(text), 1, Qt::MatchExactly);
                        if (found.isEmpty()) return false;
                        row = view->viewport()->mapToGlobal(view->visualRect(found.first()).center());
                        return true;
                    });
                },
                milliseconds))
            throw std::runtime_error("no row " + text + " in " + id);
        clickAt(row);
    }
    std::string text(const std::string& id) {
        return onUI([&] {
            QWidget* control = find(id);
            if (!control) return std::string();
            const QVariant value = control->property("text");
            if (value.isValid()) return value.toString().toStdString();
            auto* combo = qobject_cast<QComboBox*>(control);
            return combo ? combo->currentText().toStdString() : std::string();
        });
    }
    bool enabled(const std::string& id) {
        return onUI([&] {
            QWidget* control = find(id);
            return control && control->isEnabled();
        });
    }

    // Runs `f` on the UI thread and answers its result.
    template <typename F> auto onUI(F f) -> decltype(f()) {
        decltype(f()) result{};
        QMetaObject::invokeMethod(
            qApp, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }

    // The control with that id in the topmost visible window that has one.
    static QWidget* find(const std::string& id) {
        const QString name = QString::fromStdString(id);
        if (QWidget* modal = ModalState::innermost())
            if (auto* control = modal->findChild<QWidget*>(name); control && control->isVisible())
                return control;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                if (auto* control = window->findChild<QWidget*>(name); control && control->isVisible())
                    return control;
        return nullptr;
    }

private:
    QPoint centreOf(const std::string& id) {
        const auto point = onUI([&] {
            QWidget* control = find(id);
            return control ? std::optional(control->mapToGlobal(control->rect().center())) : std::nullopt;
        });
        if (!point) throw std::runtime_error("no control " + id + " to click");
        return *point;
    }
    void clickAt(const QPoint& point) {
        xdotool({"mousemove", std::to_string(point.x()), std::to_string(point.y()), "sleep", "0.15", "click",
                 "1", "sleep", "0.15"});
    }
    static void xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        const auto result = Process::run(arguments, {.timeLimit = std::chrono::seconds(20)});
        if (!result.launched || result.exitCode != 0) throw std::runtime_error("xdotool failed");
    }
    static bool poll(const std::function<bool()>& done, int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }
    // Closes whatever dialogs are still open, the topmost first, so the program's runs return.
    void closeDialogs() {
        for (int i = 0; i < 10; ++i) {
            const bool open = onUI([] {
                QWidget* modal = ModalState::innermost();
                if (modal) modal->close();
                return modal != nullptr;
            });
            if (!open) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
};

} // namespace qarvo::test
