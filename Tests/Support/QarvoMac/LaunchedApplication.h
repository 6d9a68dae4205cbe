#pragma once
// The whole application as a user starts it, for the tests that click on its main window at a real
// screen: settings in a home of their own, no host list, the real clock, the main window shown at
// the screen's top left.
#include "App/AppDelegate.h"
#include "QarvoMac/ScriptedSeams.h"
#include "QarvoMac/WindowTestSupport.h"
#include "TempHome.h"

#include <memory>

namespace qarvo {
class MainWindowController;
}

namespace qarvo::test {

class LaunchedApplication {
protected:
    void launch();
    void quit();
    MainWindowController& window() { return *delegate->main(); }

    TempHome home;
    UIThreadHop hop;
    ScriptedSeams seams;
    std::unique_ptr<AppDelegate> delegate;
};

} // namespace qarvo::test
