#pragma once
// Installs the core's hop to the UI thread: work from any thread becomes a queued call on the
// application object. Called once, on the UI thread, after the application
// object exists.
class QCoreApplication;

namespace qarvo {

struct MainThreadHop {
    static void install(QCoreApplication* application);
};

} // namespace qarvo
