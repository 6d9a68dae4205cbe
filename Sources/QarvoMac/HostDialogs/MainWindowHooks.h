#pragma once
// What the settings, options and tool commands need of the main window: its widget, the task
// log, the refresh operations and the session. The main window implements it; tests record.
#include <string>

class QWidget;

namespace qarvo {

class MainWindowHooks {
public:
    virtual ~MainWindowHooks() = default;

    virtual QWidget* window() const = 0;
    virtual void appendTaskLog(const std::string& line) = 0;
    // Keeps the window frame and pane sizes in the options and saves them.
    virtual void saveWindowState() = 0;
    virtual void refreshLocalList() = 0;
    // Pushes the current options into the panes, tool strips, menus and the session.
    virtual void applyDisplayOptions() = 0;
    // The task log goes back to the dialog font after the options changed.
    virtual void resetTaskLogFont() = 0;
    virtual bool isConnected() const = 0;
    virtual void disconnect() = 0;
    // The normal quit road.
    virtual void terminate() = 0;
};

} // namespace qarvo
