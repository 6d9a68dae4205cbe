#pragma once
// The main window as the host and option commands see it: its task log, refresh operations and
// session, with the disconnect and quit roads taken from the command handlers and the application.
#include "HostDialogs/MainWindowHooks.h"

#include <functional>

namespace qarvo {

class MainWindowController;

class MainWindowAdapter : public MainWindowHooks {
public:
    // `disconnect` is the session command's (nothing while none is installed).
    MainWindowAdapter(MainWindowController& controller, std::function<void()> disconnect);

    QWidget* window() const override;
    void appendTaskLog(const std::string& line) override;
    void saveWindowState() override;
    void refreshLocalList() override;
    void applyDisplayOptions() override;
    void resetTaskLogFont() override;
    bool isConnected() const override;
    void disconnect() override;
    void terminate() override;

private:
    MainWindowController& controller_;
    std::function<void()> disconnect_;
};

} // namespace qarvo
