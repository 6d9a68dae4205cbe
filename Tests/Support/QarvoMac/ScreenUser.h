#pragma once
// A user at the X screen who goes on while the program waits for an answer: a thread of its own
// clicks and types through ScreenInput (XTest, from outside the program) while the UI thread runs
// the program's dialogs and alerts, as a person would meet them. Controls are found by their
// resource-script id (or a button by its title) in the program's visible windows, the topmost
// dialog first; their places are read on the UI thread.
#include <QCoreApplication>
#include <QPoint>
#include <functional>
#include <string>

class QWidget;

namespace qarvo::test {

class ScreenUser {
public:
    // Runs `script` beside `ui` (which opens the dialogs and returns when they are closed, or waits
    // for what the script does). When the script fails, or ends with a dialog still open, the
    // dialogs are closed so that `ui` returns.
    static void act(const std::function<void(ScreenUser&)>& script, const std::function<void()>& ui);

    // Waits until a visible window shows the control; throws after the time.
    void waitFor(const std::string& id, int milliseconds = 15000);
    // Waits until no visible window shows the control.
    void waitForGone(const std::string& id, int milliseconds = 15000);
    // Waits until `done` (run on the UI thread) holds; throws with `what` after the time.
    void waitUntil(const std::function<bool()>& done, const std::string& what, int milliseconds = 15000);

    void click(const std::string& id);
    void clickAt(const QPoint& global);
    void doubleClickAt(const QPoint& global);
    // Clicks into a text field, selects what it holds and types over it.
    void fill(const std::string& id, const std::string& text);
    // Opens a pop-up with the pointer and clicks its item; returns once the pop-up has closed.
    void choose(const std::string& id, int index);
    // Waits until the list shows a row holding `text` and clicks it.
    void clickRow(const std::string& id, const std::string& text, int milliseconds = 15000);

    // Waits for an alert and answers its message and informative text, one line apart.
    std::string alertText(int milliseconds = 15000);
    // Clicks the button of that title ("&" marks left out) in the topmost window that shows one.
    void press(const std::string& title);

    std::string text(const std::string& id);
    bool enabled(const std::string& id);

    // Runs `f` on the UI thread and answers its result.
    template <typename F> auto onUI(F f) -> decltype(f()) {
        decltype(f()) result{};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }

    // The control with that id in the topmost visible window that has one.
    static QWidget* find(const std::string& id);

private:
    QPoint centreOf(const std::string& id);
    // Closes whatever dialogs are still open, the topmost first, so the program's runs return.
    void closeDialogs();
};

} // namespace qarvo::test
