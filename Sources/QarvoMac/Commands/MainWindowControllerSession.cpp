// Connecting the window to a host (prepared here, dialled, logged in and listed on the connection
// queue, shown here again) and disconnecting, which writes back what the session learned.
#include "Dialogs/RCDialogController.h"
#include "FTP/FTPClient.h"
#include "Platform/MainThread.h"
#include "Session/FTPError.h"
#include "Session/LogKind.h"
#include "Settings/HostStore.h"
#include "Settings/Keychain.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "Shell/MainWindowController.h"
#include "Shell/PathComboBox.h"

#include <QPointer>
#include <algorithm>
#include <mutex>

namespace qarvo {

// Filled on the connection queue, then handed to finishConnect() on the UI thread. No failure text
// means success; the session tells whether this connect is still the window's current one.
struct MainWindowController::ConnectOutcome {
    std::optional<std::string> failure;
    HostSetting host;
    std::vector<FileItem> listing;
    std::shared_ptr<FTPClient> session;
    SessionState state;
    // A password the user typed after a refusal.
    std::optional<std::string> reentered;
    // The engine already logged the failure as one of its error lines.
    bool failureLogged = false;
};

namespace {

// The error lines a session logs while it connects, so the connect's failure line is not written
// twice: the engine logs the failure of each attempt itself. Any thread of the session may log.
class ConnectErrors {
public:
    // The session's log function goes on calling this after the connect, so lines that arrive once
    // stop() has run are dropped instead of piling up.
    void add(const std::string& text) {
        std::lock_guard guard(mutex_);
        if (recording_) texts_.push_back(text);
    }
    // Ends the recording; whether the text was among the lines.
    bool stop(const std::optional<std::string>& text) {
        std::lock_guard guard(mutex_);
        recording_ = false;
        const bool found = text && std::find(texts_.begin(), texts_.end(), *text) != texts_.end();
        texts_.clear();
        return found;
    }

private:
    std::mutex mutex_;
    bool recording_ = true;
    std::vector<std::string> texts_;
};

// Entries of the connection history have ids of their own that the host list does not hold, so
// nothing is written back for them.
bool isStored(const std::string& id) {
    for (const HostSetting& host : HostStore::shared().allHosts())
        if (host.id == id) return true;
    return false;
}

// A number that names no known code falls back to Shift JIS.
KanjiCode localTextCode(std::int64_t raw) {
    return KanjiCodes::fromRaw(raw).value_or(KanjiCode::sjis);
}

// A host's sort order goes into the options when it connects, and the overload below brings it
// back when it disconnects.
void copySort(const HostSetting& from, Options& to) {
    to.sortLocalFile = from.sortLocalFile;
    to.sortLocalDir = from.sortLocalDir;
    to.sortRemoteFile = from.sortRemoteFile;
    to.sortRemoteDir = from.sortRemoteDir;
}

void copySort(const Options& from, HostSetting& to) {
    to.sortLocalFile = static_cast<int>(from.sortLocalFile);
    to.sortLocalDir = static_cast<int>(from.sortLocalDir);
    to.sortRemoteFile = static_cast<int>(from.sortRemoteFile);
    to.sortRemoteDir = static_cast<int>(from.sortRemoteDir);
}

// Only a VPN this window started is stopped, and only for the host that names it. If "office" was
// already up before the connect, startedVPN is empty and it stays up.
bool stopsVPN(const HostSetting& host, const std::optional<std::string>& startedVPN) {
    return host.vpn && host.vpnDisconnect && startedVPN && *startedVPN == host.vpnEntry;
}

std::string failureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const FTPError& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

} // namespace

// The UI thread prepares the session and the window's state here, the queue dials, logs in and
// lists, and finishConnect() shows the outcome. The completion gets true only if this connect
// succeeded and was not replaced.
void MainWindowController::connect(const HostSetting& host, const std::optional<std::string>& password,
                                   Completion completion) {
    removeBanner();
    // Has to come before lastPassword and the display settings change: disconnect() writes the old
    // host's history entry with the old password and the old sort order.
    if (isConnected()) disconnect();
    // A password given by the caller wins over the stored one, even when it is empty.
    const std::string startPassword = password ? *password : Keychain::password(host.id).value_or("");
    // Empty becomes no value, so that addToHistory() falls back to the stored password.
    lastPassword = startPassword.empty() ? std::nullopt : std::optional(startPassword);
    if (!host.localInitDir.empty()) setLocalDirectory(expandHome(host.localInitDir));

    Options& options = OptionStore::shared().options;
    auto session = std::make_shared<FTPClient>(host);
    session->setOptions(options);
    session->hostTextCode = host.kanjiCode;
    session->textKanaCnv = host.kanaCnv;
    session->localTextCode = localTextCode(options.localKanjiCode);
    hostKanjiCode = host.kanjiCode;
    kanaCnv = host.kanaCnv;
    // A host whose sortLocalFile is 255 leaves the current sort order alone.
    if (options.sortSave && host.sortLocalFile != 255) {
        copySort(host, options);
        OptionStore::shared().save();
        publishOptions();
        applyDisplayOptions();
    }
    syncMove = host.syncMove;
    toolbar->setState("MENU_SYNC", syncMove);
    updateKanjiControls();
    installSessionCallbacks(*session);
    auto errors = std::make_shared<ConnectErrors>();
    // Wraps the log that installSessionCallbacks() has just set, so it must come after that call.
    // Error lines are noted on their way through.
    session->log = [log = session->log, errors](LogKind kind, const std::string& text) {
        if (kind == LogKind::error) errors->add(text);
        log(kind, text);
    };

    // Set before the login is done, so finishConnect() can tell by comparing sessions whether a
    // later connect or a disconnect came in between.
    client = session;
    currentHost = host;
    sessionState = {};
    setBusy(true);
    const bool dial = host.dialup && !options.noRasControl;
    const bool dotFiles = options.dotFile;
    ftpQueue.async(
        [window = QPointer(this), host, session, startPassword, dial, dotFiles, completion, errors] {
            ConnectOutcome outcome;
            outcome.host = host;
            outcome.session = session;
            try {
                // Each step needs the one before: the line, then the VPN over it, then the login.
                // A step that throws skips the rest.
                if (dial && window) window->dialUpForHost(host);
                if (host.vpn && window) window->connectVPNForHost(host);
                session->connect(startPassword);
                outcome.listing = session->list(dotFiles);
                outcome.reentered = session->reenteredPassword();
            } catch (...) {
                // Whichever step failed, the outcome has a text and no listing, and the session is
                // closed.
                outcome.failure = failureText(std::current_exception());
                outcome.listing.clear();
                session->disconnect();
            }
            // Checked after the session's last step, so error lines from any of them count.
            outcome.failureLogged = errors->stop(outcome.failure);
            outcome.state = SessionState::of(*session);
            MainThread::runAsync([window, outcome = std::move(outcome), completion] {
                if (window) window->finishConnect(outcome, completion);
            });
        });
}

// There are three ways to end: a failure, a success that a later connect replaced, and a success
// that is shown. A replaced connect still logs its failure but leaves the current client and panes
// alone.
void MainWindowController::finishConnect(const ConnectOutcome& outcome, const Completion& completion) {
    drainTaskLog();
    // A connect that a later one replaced leaves the window to the later one.
    const bool current = client == outcome.session;
    if (current) setBusy(false);
    if (outcome.failure) {
        if (!outcome.failureLogged) appendTaskLog(*outcome.failure);
        if (current) {
            // Only a current connect may clear these, as otherwise they belong to its successor.
            client.reset();
            currentHost.reset();
            sessionState = {};
        }
        // A VPN brought up for a login that then failed is of no more use. This applies to a
        // replaced connect as well.
        if (stopsVPN(outcome.host, startedVPN)) {
            // Copied before the reset, which destroys the string the optional holds.
            const std::string name = *startedVPN;
            startedVPN.reset();
            ftpQueue.async([window = QPointer(this), name] {
                if (window) window->disconnectVPN(name);
            });
        }
    } else if (!current) {
        // Nobody will use or close this session: a later connect replaced it while it logged in.
        ftpQueue.async([session = outcome.session] { session->disconnect(); });
    } else {
        // The state goes in before the panes and controls are refreshed. The question about the
        // password comes last, because its dialog is modal and the listing should already be
        // visible behind it.
        sessionState = outcome.state;
        remote->allItems = outcome.listing;
        remote->refresh();
        remotePath->remember(outcome.state.currentDirectory);
        remotePath->setText(outcome.state.currentDirectory);
        if (outcome.reentered) offerToSavePassword(outcome.host, *outcome.reentered);
    }
    updateTitle();
    updateControls();
    updateStatusBar();
    if (completion) completion(!outcome.failure && current);
}

void MainWindowController::offerToSavePassword(const HostSetting& host, const std::string& password) {
    // A host outside the list is not offered, since there would be no stored host to use the
    // password with later.
    if (!isStored(host.id)) return;
    RCDialogController dialog("savepass_dlg");
    if (dialog.runModal(this) == "IDOK") Keychain::setPassword(password, host.id);
}

// Everything that writes back comes first, because it reads client, currentHost and sessionState;
// then those are cleared, and the closing itself is left to the queue. Without a client nothing
// happens.
void MainWindowController::disconnect() {
    if (!client) return;
    const Options& options = OptionStore::shared().options;
    if (options.sortSave && currentHost && isStored(currentHost->id)) {
        // Only the sort fields are ours to write: the host-settings form may have changed the rest.
        for (HostSetting stored : HostStore::shared().allHosts()) {
            if (stored.id != currentHost->id) continue;
            copySort(options, stored);
            HostStore::shared().update(stored);
        }
        // The history entry is a copy of currentHost, so this must come before addToHistory() for
        // the entry to carry the latest sort order.
        copySort(options, *currentHost);
    }
    addToHistory(lastPassword);
    // With lastDir set, the folders open now become the host's start folders. The remote one
    // changes only if the session knows a folder; otherwise the old one stays.
    if (currentHost && currentHost->lastDir) {
        for (HostSetting stored : HostStore::shared().allHosts()) {
            if (stored.id != currentHost->id) continue;
            stored.localInitDir = localDir.string();
            if (const auto folder = sessionState.startFolder()) stored.remoteInitDir = *folder;
            HostStore::shared().update(stored);
        }
    }
    std::optional<std::string> vpnToStop;
    if (currentHost && stopsVPN(*currentHost, startedVPN)) {
        vpnToStop = startedVPN;
        // Cleared at once, not when the queue gets there, so the VPN is not stopped a second time
        // by another path.
        startedVPN.reset();
    }
    // The queue step now holds the session, which keeps it alive until work queued earlier is done
    // and it has been closed.
    const std::shared_ptr<FTPClient> session = std::move(client);
    client.reset();
    currentHost.reset();
    sessionState = {};
    ftpQueue.async([window = QPointer(this), session, vpnToStop] {
        // The session closes before its VPN goes down, as it may be running over it.
        session->disconnect();
        if (vpnToStop && window) window->disconnectVPN(*vpnToStop);
    });
    // The pane is emptied right away, without waiting for the server's side of the disconnect.
    remote->allItems.clear();
    remote->refresh();
    remotePath->clear();
    remotePath->setText("");
    updateTitle();
    updateControls();
    updateStatusBar();
}

} // namespace qarvo
