#pragma once
// The main window as the host and option commands see it (MainWindowHooks), over the window
// controller and the application's quit road.
#include "HostDialogs/MainWindowHooks.h"

#include <functional>

namespace qarvo {

class MainWindowController;

class ShellWindowHooks : public MainWindowHooks {
public:
    ShellWindowHooks(MainWindowController& main, std::function<void()> disconnect,
                     std::function<void()> quit);

    QWidget* window() const override;
    void appendTaskLog(const std::string& line) override;
    void saveWindowState() override;
    void refreshLocalList() override;
    void applyDisplayOptions() override;
    void resetTaskLogFont() override;
    bool isConnected() const override;
    void disconnect() override { disconnect_(); }
    void terminate() override { quit_(); }

private:
    MainWindowController& main_;
    std::function<void()> disconnect_;
    std::function<void()> quit_;
};

} // namespace qarvo
