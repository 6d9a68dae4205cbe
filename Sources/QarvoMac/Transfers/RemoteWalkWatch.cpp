/*
 * Builds the callbacks through which a remote folder walk reaches its window, and empties the
 * status field when the walk is over. The callbacks run on the walk's queue and switch to the main
 * thread: the folder count is posted without waiting, while the question whether to go on blocks
 * the walk until it is answered. Both hold the window by a QPointer and look at it only on the
 * main thread.
 */
#include "Transfers/RemoteWalkWatch.h"

#include "Platform/MainThread.h"
#include "Settings/AppLanguage.h"
#include "Shell/Alerts.h"
#include "Shell/MainWindowController.h"
#include "Shell/StatusBar.h"

#include <QPointer>

namespace qarvo {

namespace {

// The status bar's field that shows what a transfer has received.
constexpr int countField = 5;

bool askGoOn(MainWindowController& main, std::size_t folders) {
    const std::string count = std::to_string(folders);
    // Nobody is there to answer in an unattended run, so a log line replaces the question and the
    // answer is no.
    if (main.unattended) {
        main.appendTaskLog(L("フォルダを " + count + " 個読んだので止めました.",
                             "Stopped after reading " + count + " folders."));
        return false;
    }
    const int answer =
        main.seams.alerts->show({.style = Alerts::Style::warning,
                                 .message = L("フォルダを " + count + " 個読みました. 続けますか?",
                                              count + " folders have been read. Go on?"),
                                 .informativeText = L("サーバーのフォルダに終わりがないのかもしれません.",
                                                      "The server's folders may have no end."),
                                 .buttons = {L("続ける", "Go On"), L("止める", "Stop")},
                                 .parent = &main});
    // Only 0, the index of the first button, means going on; every other result counts as Stop.
    return answer == 0;
}

} // namespace

std::shared_ptr<RemoteTreeWalk::Watch> RemoteWalkWatch::make(MainWindowController& main) {
    const QPointer<MainWindowController> window(&main);
    auto watch = std::make_shared<RemoteTreeWalk::Watch>();
    // The window's queue, on which the walk runs, goes with the window: the flag outlives the walk.
    const std::atomic<bool>* abort = &main.abortRequested;
    watch->stopped = [abort] { return abort->load(); };
    watch->progress = [window](std::size_t folders) {
        MainThread::runAsync([window, folders] {
            if (window)
                window->status->setField(countField, L("フォルダ: " + std::to_string(folders),
                                                       "Folders: " + std::to_string(folders)));
        });
    };
    watch->goOn = [window](std::size_t folders) {
        bool goOn = false;
        // runSync returns after the lambda has run, so capturing the locals by reference is valid.
        // A window that has gone counts as a no.
        MainThread::runSync([&] { goOn = window && askGoOn(*window, folders); });
        return goOn;
    };
    return watch;
}

void RemoteWalkWatch::finished(MainWindowController& main) {
    main.status->setField(countField, "");
}

} // namespace qarvo
