// The connection queue: every piece of remote work of the main session runs here, one at a time,
// and hands the UI thread its outcome and a snapshot of the session's state.
#include "FTP/FTPClient.h"
#include "Platform/MainThread.h"
#include "Session/FTPError.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "Shell/MainWindowController.h"
#include "Shell/PathComboBox.h"

#include <QPointer>

namespace qarvo {

// Called on the UI thread. Work runs on the queue and may throw; completion then runs back on the
// UI thread with whether it succeeded. Without a client neither of them runs, so a caller must not
// count on its completion.
void MainWindowController::runFTP(Work work, Completion completion) {
    if (!client) return;
    // The queue step holds its own reference, so the session outlives a disconnect or a new
    // connect that changes client in the meantime.
    const std::shared_ptr<FTPClient> session = client;
    setBusy(true);
    abortRequested = false;
    ftpQueue.async(
        [session, work = std::move(work), completion = std::move(completion), window = QPointer(this)] {
            std::optional<std::string> failure;
            try {
                work(*session);
            } catch (const FTPError& error) {
                failure = error.message();
            } catch (const std::exception& error) {
                failure = error.what();
            }
            // Taken on the queue after failures as well, so a connection lost during the work
            // reaches the window, and the UI thread need not read the session while later work
            // uses it.
            const SessionState state = SessionState::of(*session);
            // Posted ahead of the completion step, so the error line is handed over before
            // anything the completion does.
            if (failure)
                MainThread::runAsync([window, text = *failure] {
                    if (window) window->appendTaskLog(text);
                });
            MainThread::runAsync([window, session, state, completion, success = !failure] {
                if (!window) return;
                window->drainTaskLog();
                // Busy ends and the state is published before the completion runs, so the
                // completion sees the new folder and may start more work, which sets busy again.
                // moveRemoteItems() does this when it reloads after a failure.
                window->setBusy(false);
                window->publishSessionState(session, state);
                if (completion) completion(success);
            });
        });
}

void MainWindowController::publishSessionState(const std::shared_ptr<FTPClient>& session,
                                               const SessionState& state) {
    // A result from a session the window has since left or replaced must not overwrite the state
    // of the current one.
    if (session != client) return;
    sessionState = state;
    if (!state.connected) {
        // The server dropped the session: the panes keep their last listing, the user reconnects.
        client.reset();
        currentHost.reset();
        updateTitle();
        updateControls();
    }
    updateStatusBar();
}

// Runs on the queue. If list() throws, the listing stays as it was. The directory is the session's
// own answer, not the path that was asked for.
void MainWindowController::listRemoteWork(FTPClient& session, RemoteListing& listing, bool dotFiles) {
    auto items = session.list(dotFiles);
    listing.items = std::move(items);
    listing.directory = session.currentDirectory();
}

void MainWindowController::changeDirectoryAndListWork(FTPClient& session, const std::string& path,
                                                      RemoteListing& listing, bool dotFiles,
                                                      bool listedFolder) {
    // A refused folder change throws before the listing is read, so the completion gets false.
    if (listedFolder)
        session.enterListedFolder(path);
    else
        session.changeDirectory(path);
    listRemoteWork(session, listing, dotFiles);
}

void MainWindowController::showRemoteListing(bool success, const RemoteListing& listing) {
    // After a failure the pane and the path box keep what they showed, which is still the last
    // folder that was listed.
    if (success) {
        remote->allItems = listing.items;
        remote->refresh();
        remotePath->remember(listing.directory);
        remotePath->setText(listing.directory);
    }
    updateStatusBar();
}

void MainWindowController::changeRemoteDirectory(const std::string& path, bool listedFolder) {
    if (path.empty()) return;
    // The option is read here on the UI thread and copied into the work, so the queue does not
    // touch the shared options.
    const bool dotFiles = OptionStore::shared().options.dotFile;
    auto listing = std::make_shared<RemoteListing>();
    runFTP(
        [path, listing, dotFiles, listedFolder](FTPClient& session) {
            changeDirectoryAndListWork(session, path, *listing, dotFiles, listedFolder);
        },
        [window = QPointer(this), listing](bool success) {
            if (window) window->showRemoteListing(success, *listing);
        });
}

void MainWindowController::reloadRemoteList() {
    const bool dotFiles = OptionStore::shared().options.dotFile;
    auto listing = std::make_shared<RemoteListing>();
    runFTP([listing, dotFiles](FTPClient& session) { listRemoteWork(session, *listing, dotFiles); },
           [window = QPointer(this), listing](bool success) {
               if (window) window->showRemoteListing(success, *listing);
           });
}

void MainWindowController::adoptSession(std::shared_ptr<FTPClient> session, const HostSetting& host) {
    // Set through the queue, ahead of the listing queued below, so that listing already writes to
    // this window's log.
    ftpQueue.async([session, log = logFunction()] { session->log = log; });
    // Must precede reloadRemoteList(), since runFTP() does nothing without a client.
    client = std::move(session);
    currentHost = host;
    sessionState = {};
    remotePath->clear();
    // The state is unknown until the first queue step; that step is the listing.
    sessionState.connected = true;
    reloadRemoteList();
    updateTitle();
}

} // namespace qarvo
