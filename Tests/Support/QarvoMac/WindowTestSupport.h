#pragma once
// What the main-window tests share: running the event loop until a condition holds, and a window
// whose session (a real server's or a scripted one) is connected on the window's own connection queue.
#include "FTP/FTPClient.h"
#include "Platform/MainThread.h"
#include "Shell/MainThreadHop.h"
#include "Shell/MainWindowController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <memory>

namespace qarvo::test {

// The hop to the UI thread as the application installs it, for the life of a test; other tests of
// the program run their hops inline.
struct UIThreadHop {
    UIThreadHop() { MainThreadHop::install(QCoreApplication::instance()); }
    ~UIThreadHop() { MainThread::install({}); }
};

// Runs the UI thread's events until `done` holds or the time is up; answers whether it held.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Connects the session on the window's queue (as the connect command would) and makes it the
// window's, then waits for the first listing.
inline bool attachSession(MainWindowController& window, const std::shared_ptr<FTPClient>& session,
                          const std::string& password) {
    bool connected = false;
    window.ftpQueue.sync([&] {
        try {
            session->connect(password);
            connected = true;
        } catch (const std::exception&) {
        }
    });
    if (!connected) return false;
    window.adoptSession(session, session->setting);
    waitUntil([&] { return !window.busy; });
    return true;
}

// The same with a session to a real server's host.
inline std::shared_ptr<FTPClient> attachSession(MainWindowController& window, const HostSetting& host,
                                                const std::string& password, Options options = {}) {
    options.timeOut = 20;
    auto session = std::make_shared<FTPClient>(host);
    session->setOptions(options);
    return attachSession(window, session, password) ? session : nullptr;
}

} // namespace qarvo::test
