/*
 * Turns the user's download and upload requests into packets for the window's transfer engine.
 * Both directions choose the entries, ask for names if wanted, do the server part through runFTP
 * and finish in its completion, which applies the exists rules and queues the packets. A download
 * walks the remote folders in the server part, while an upload builds its packets beforehand and
 * uses the connection only to list the target folders. Results pass from the work to the
 * completion in shared pointers, and the completion gives up when the window has gone.
 */
#include "Transfers/TransferCommands.h"

#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "FTP/FTPClient.h"
#include "FTP/Tandem.h"
#include "Platform/MainThread.h"
#include "Settings/AppLanguage.h"
#include "Settings/OptionStore.h"
#include "Shell/MainWindowController.h"
#include "Transfers/DownloadRequest.h"
#include "Transfers/DroppedItems.h"
#include "Transfers/ExistsDialog.h"
#include "Transfers/NameDialog.h"
#include "Transfers/RemoteWalkWatch.h"
#include "Transfers/TransferEngine.h"
#include "Transfers/UploadRequest.h"

#include <QPointer>
#include <algorithm>

namespace qarvo {

namespace {

using Command = TransPacket::Command;

// True for every mode other than the fixed A and I. A download combines it with onNonStop to set
// the walk's nonStopAutomatic.
bool decidesPerFile(const std::string& transMode) {
    return transMode != "A" && transMode != "I";
}

// The host is optional and is tested before it is read; without one the answer is false.
bool onNonStop(const MainWindowController& main) {
    return main.currentHost && main.currentHost->hostType == HostType::tandem;
}

// Logs the files the exists rules left alone and the count of files to go, then queues.
void queueChecked(MainWindowController& main, ExistsRule::Outcome outcome, Command transfer,
                  const char* skippedId) {
    for (const std::string& name : outcome.skipped)
        main.appendTaskLog(main.rc.string(skippedId, {name}));
    // Counts only the packets of the wanted command: with two mkdLocal and five retr packets the
    // log says 5, though all seven are queued.
    const auto files = std::count_if(outcome.packets.begin(), outcome.packets.end(),
                                     [&](const TransPacket& packet) { return packet.command == transfer; });
    main.appendTaskLog(main.rc.string("IDS_MSGJPN058", {static_cast<long long>(files)}));
    // The packets are moved away here, so the count has to be taken before.
    main.transfers().enqueue(std::move(outcome.packets));
}

// Asks for the entries one after the other. Skipping drops a single entry, while stopping ends the
// questions and keeps what was confirmed before: confirm, skip, stop on three entries returns the
// first one.
std::vector<DownloadRequest::Choice> askDownloadNames(MainWindowController& main,
                                                      std::vector<DownloadRequest::Choice> proposed) {
    std::vector<DownloadRequest::Choice> chosen;
    const std::string title = main.rc.string("IDS_MSGJPN065");
    for (auto& choice : proposed) {
        const auto answer = NameDialog::ask(&main, title, choice.item.name, choice.localName, false);
        if (answer.outcome == NameDialog::Outcome::stopped) break;
        if (answer.outcome == NameDialog::Outcome::skipped) continue;
        choice.localName = answer.name;
        chosen.push_back(std::move(choice));
    }
    return chosen;
}

// Works like askDownloadNames, stopping included, and also collects typed file codes. They are
// keyed by the new remote name, so when two entries get the same name, the later code replaces the
// earlier one.
std::vector<UploadRequest::Choice> askUploadNames(MainWindowController& main,
                                                  std::vector<UploadRequest::Choice> proposed, bool guardian,
                                                  std::map<std::string, int>& fileCodes) {
    std::vector<UploadRequest::Choice> chosen;
    const std::string title = main.rc.string("IDS_MSGJPN064");
    for (auto& choice : proposed) {
        const auto answer =
            NameDialog::ask(&main, title, choice.local.filename().string(), choice.remoteName, guardian);
        if (answer.outcome == NameDialog::Outcome::stopped) break;
        if (answer.outcome == NameDialog::Outcome::skipped) continue;
        choice.remoteName = answer.name;
        // An answer without a code adds nothing to the map. A typed text without a number arrives
        // as 0 and is stored as such.
        if (answer.fileCode) fileCodes[answer.name] = *answer.fileCode;
        chosen.push_back(std::move(choice));
    }
    return chosen;
}

} // namespace

void TransferCommands::install(CommandHandlers& handlers, MainWindowController& main) {
    // The handlers can outlive the window, so each holds it by a QPointer and does nothing once it
    // is gone.
    const QPointer<MainWindowController> window(&main);
    handlers.download = [window](const CommandHandlers::Items& items, bool askName,
                                 const CommandHandlers::Folder& into) {
        if (window) download(*window, items, askName, into);
    };
    handlers.upload = [window](const CommandHandlers::Items& items, bool askName,
                               const CommandHandlers::Folder& from) {
        if (window) upload(*window, items, askName, from);
    };
    handlers.downloadByName = [window] {
        if (window) downloadByName(*window);
    };
    handlers.abortTransfers = [window] {
        if (window) window->transfers().stopAll();
    };
}

void TransferCommands::download(MainWindowController& main, const CommandHandlers::Items& items, bool askName,
                                const CommandHandlers::Folder& into) {
    // Leaves before any dialog opens or any work is queued.
    if (items.empty() || !main.isConnected()) return;
    // A copy, so the choice of names and the walk work with the same settings even if they change
    // meanwhile. The exists check in the completion reads the settings afresh.
    const Options options = OptionStore::shared().options;
    auto chosen = DownloadRequest::choose(items, options);
    if (askName) chosen = askDownloadNames(main, std::move(chosen));
    const QPointer<MainWindowController> window(&main);
    DownloadRequest::Walk walk{
        .base = into.value_or(main.localDir),
        .dotFiles = options.dotFile,
        .nonStopAutomatic = onNonStop(main) && decidesPerFile(options.transMode),
        .transMode = options.transMode,
        .options = options,
        // Posted from the connection queue ahead of the completion, so these lines come first.
        .invalidName =
            [window](const std::string& name) {
                MainThread::runAsync([window, name] {
                    if (window) window->appendTaskLog(window->rc.string("IDS_INVALID_PATH", {name}));
                });
            },
    };
    // Filled by the work on the connection queue and emptied by the completion on success.
    auto packets = std::make_shared<std::vector<TransPacket>>();
    auto watch = RemoteWalkWatch::make(main);
    // The walk holds only a raw pointer, so the work lambda below captures the shared watch as
    // well; without that the watch could be gone before the walk ends.
    walk.watch = watch.get();
    main.runFTP([chosen = std::move(chosen), walk = std::move(walk), watch,
                 packets](FTPClient& session) { *packets = DownloadRequest::walk(session, chosen, walk); },
                [window, packets](bool success) {
                    // Cleared before success is looked at, so a failed walk leaves no count in the
                    // status bar. After a failure nothing is queued.
                    if (window) RemoteWalkWatch::finished(*window);
                    if (!window || !success) return;
                    auto outcome = DownloadRequest::checkExistence(
                        std::move(*packets), OptionStore::shared().options,
                        ExistsDialog::ask(window, ExistsDialog::Side::download));
                    queueChecked(*window, std::move(outcome), Command::retr, "IDS_MSGJPN089");
                });
}

void TransferCommands::upload(MainWindowController& main, const CommandHandlers::Items& items, bool askName,
                              const CommandHandlers::Folder& from) {
    if (items.empty() || !main.isConnected()) return;
    const Options options = OptionStore::shared().options;
    // The folder is read once, so the Guardian test, the walk and the listings all refer to the
    // same start folder.
    const std::string start = main.sessionState.currentDirectory;
    const bool guardian = onNonStop(main) && Tandem::isGuardian(start);
    UploadRequest::Walk walk{.transMode = options.transMode, .options = options, .guardian = guardian};
    auto chosen = UploadRequest::choose(items, from.value_or(main.localDir), options);
    // Writes the typed codes into walk.fileCodes, so it has to come before the walk that is given
    // them.
    if (askName) chosen = askUploadNames(main, std::move(chosen), guardian, walk.fileCodes);
    // A plain reference is enough here, unlike in the completion below: the walk runs within this
    // call.
    walk.log = [&main](const std::string& line) { main.appendTaskLog(line); };
    std::vector<std::string> targets;
    // Builds the packets from the chosen entries before the connection is used, and fills targets
    // with the folders whose contents the exists check needs.
    auto packets =
        std::make_shared<std::vector<TransPacket>>(UploadRequest::walk(chosen, start, walk, targets));
    auto listings = std::make_shared<UploadRequest::Listings>();
    const QPointer<MainWindowController> window(&main);
    main.runFTP(
        [targets = std::move(targets), packets, listings, start,
         dotFiles = options.dotFile](FTPClient& session) {
            UploadRequest::listTargets(session, targets, dotFiles, start, *packets, *listings);
        },
        // Checked and queued also when the way back to the start folder failed: the listings stand.
        [window, packets, listings](bool) {
            if (!window) return;
            // A folder that could not be listed does not stop the upload; the log only warns that
            // files of the same name may be there.
            for (const std::string& folder : listings->unknown)
                window->appendTaskLog(
                    L("フォルダの内容を読めません (同じ名前のファイルがあるかもしれません): ",
                      "Cannot read the folder; its files may exist: ") +
                    folder);
            auto outcome =
                UploadRequest::checkExistence(std::move(*packets), *listings, OptionStore::shared().options,
                                              ExistsDialog::ask(window, ExistsDialog::Side::upload));
            queueChecked(*window, std::move(outcome), Command::stor, "IDS_MSGJPN107");
        });
}

void TransferCommands::downloadByName(MainWindowController& main) {
    RCDialogController dialog("downname_dlg");
    if (dialog.runModal(&main) != "IDOK") return;
    // The typed names are final, so no name dialog follows. Without a folder given, the files go
    // to the window's local one.
    download(main, DroppedItems::typedNames(dialog.view()->text("INP_INPSTR")), false, std::nullopt);
}

} // namespace qarvo
