#include "QarvoMac/LaunchedApplication.h"

#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "Shell/MainWindowController.h"
#include "Shell/TimerClock.h"

#include <cstdlib>

namespace qarvo::test {

void LaunchedApplication::launch() {
    ::setenv("QARVO_INI", (home.path() / "qarvo.ini").c_str(), 1);
    ::setenv("QARVO_NO_HOSTLIST", "", 1);
    OptionStore::shared().options = Options{};
    HostStore::shared().nodes.clear();
    // The real clock: the host list's deferred commands run on a later turn of the event loop.
    AppSeams own = seams.seams();
    own.clock = std::make_shared<TimerClock>();
    delegate = std::make_unique<AppDelegate>(own, std::vector<std::string>{});
    delegate->applicationDidFinishLaunching();
    window().move(0, 0);
    window().resize(900, 600);
    window().show();
    if (!waitUntil([&] { return window().isVisible(); }))
        throw std::runtime_error("the main window never showed");
    waitUntil([] { return false; }, 300); // the window manager frames it
}

void LaunchedApplication::quit() {
    delegate.reset();
    ::unsetenv("QARVO_INI");
    ::unsetenv("QARVO_NO_HOSTLIST");
}

} // namespace qarvo::test
