#pragma once
// The pointer and keyboard of the X screen, driven from outside the program (xdotool through
// XTest) as a user's hands would: called on the UI thread, it keeps handling the events they cause
// meanwhile; called from another thread (a ScreenUser's), it waits. And a window manager on that
// screen, so windows are framed, focused and maximised as on a desktop.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace qarvo::test {

class ChildProcess;

namespace ScreenInput {

// Whether the program runs on an X server and xdotool is there to drive it.
bool available();
// Runs xdotool with these arguments (one command or a chain of them) and answers its output.
std::string xdotool(const QStringList& arguments);
// Waits that long, handling events on the UI thread.
void pause(int milliseconds);

// The actions below throw std::runtime_error when xdotool cannot do them.

void moveTo(const QPoint& global);
void click(const QPoint& global, int button = 1);
// The centre of a widget, or a point of it, on the screen.
QPoint centreOf(const QWidget& widget);
void clickOn(const QWidget& widget);
void clickAt(const QWidget& widget, const QPoint& local);
// Presses the left button at `from`, moves to `to` in small steps and lets go there, as a hand
// drags.
void drag(const QPoint& from, const QPoint& to);
void doubleClick(const QPoint& global);
// Keys as xdotool names them ("Tab", "ctrl+a", "Return"), one after the other.
void keys(const QStringList& names);
void type(const QString& text);
// The centre of the minimise button on the title bar that the window manager (openbox) framed the
// window with, found in the frame's windows; none without such a frame.
std::optional<QPoint> minimiseButtonOf(const QWidget& window);
// The whole screen as it shows now, every program's windows and the window manager's frames, as PNG.
bool saveScreen(const std::filesystem::path& file);

} // namespace ScreenInput

// A window of another program (an X client of its own), to give the focus to before a test's
// clicks, as a user comes back from elsewhere; given a text, the user copied it there, and that
// program holds the clipboard.
class ElsewhereWindow {
public:
    explicit ElsewhereWindow(const std::string& copied = {});
    ~ElsewhereWindow();
    // Clicks into it, so it has the keyboard focus and the program's windows are inactive.
    void focus();

private:
    std::unique_ptr<ChildProcess> process_;
    std::string window_;
};

// openbox on the test's own X server, unless a window manager already runs there.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    static bool running();

private:
    std::unique_ptr<ChildProcess> process_;
};

} // namespace qarvo::test
