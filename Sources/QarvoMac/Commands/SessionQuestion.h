#pragma once
// A question from a session's thread (the connection queue or a transfer worker) answered on the UI
// thread: the asking thread waits for the answer. Asking from the UI thread itself is a programming
// error that would block the window on its own dialog, so it stops the program with a message.
#include "Platform/MainThread.h"
#include "Shell/MainWindowController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace qarvo {

struct SessionQuestion {
    static void requireOffUIThread(const char* question) {
        const QCoreApplication* application = QCoreApplication::instance();
        if (application && QThread::currentThread() == application->thread()) {
            std::fprintf(stderr, "Qarvo: %s asked on the UI thread\n", question);
            std::abort();
        }
    }

    // Runs body(window) on the UI thread and returns its answer; `none` when the window has gone.
    template <class Answer, class Body>
    static Answer ask(const char* question, const QPointer<MainWindowController>& window, Answer none,
                      const Body& body) {
        requireOffUIThread(question);
        Answer answer = none;
        MainThread::runSync([&] {
            if (window) answer = body(*window);
        });
        return answer;
    }
};

} // namespace qarvo
