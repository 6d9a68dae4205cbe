/*
 * Carries a mirror from the command to the queued packets. The command checks the connection, asks
 * if wanted, and starts the remote walk with a completion that goes on to the comparison. One
 * shared record travels along: the walk fills in its remote tree, and the completion moves it out.
 * The comparison then walks the local side, plans the steps, logs the notes and, if the user asked
 * for it, shows the list before handing the packets over.
 */
#include "Transfers/MirrorCommands.h"

#include "FTP/FTPClient.h"
#include "FTP/Tandem.h"
#include "Session/LogKind.h"
#include "Settings/AppLanguage.h"
#include "Settings/OptionStore.h"
#include "Shell/CommandHandlers.h"
#include "Shell/MainWindowController.h"
#include "Transfers/MirrorComparison.h"
#include "Transfers/MirrorConfirmDialog.h"
#include "Transfers/MirrorListDialog.h"
#include "Transfers/MirrorWalk.h"
#include "Transfers/RemoteWalkWatch.h"

#include <QPointer>
#include <memory>

namespace qarvo {

namespace {

// Needs a current host of the tandem type as well as a Guardian path; without a host the answer is
// false.
bool isGuardianStart(const MainWindowController& main, const std::string& startFolder) {
    return main.currentHost && main.currentHost->hostType == HostType::tandem &&
           Tandem::isGuardian(startFolder);
}

void log(MainWindowController& main, const std::vector<std::string>& lines, LogKind kind) {
    for (const std::string& line : lines)
        main.logFromAnyThread(kind, line);
}

} // namespace

// The handlers keep a reference to the window, so they must not be called after it is destroyed.
void MirrorCommands::install(CommandHandlers& handlers, MainWindowController& main, Enqueue enqueue) {
    handlers.mirrorUpload = [&main, enqueue](bool ask) { mirror(main, true, ask, enqueue); };
    handlers.mirrorDownload = [&main, enqueue](bool ask) { mirror(main, false, ask, enqueue); };
}

void MirrorCommands::mirror(MainWindowController& main, bool upload, bool ask, const Enqueue& enqueue) {
    if (!main.isConnected()) return;
    Walked walked{.upload = upload, .showList = false, .startFolder = {}, .remote = {}};
    if (ask) {
        const auto answer = MirrorConfirmDialog::run(upload, *main.seams.opener, &main);
        if (answer == MirrorConfirmDialog::Result::cancelled) return;
        walked.showList = answer == MirrorConfirmDialog::Result::showList;
    }
    // Read after the question closes and kept with the record, so the comparison uses the folder
    // the walk was started for even if the session's current folder changes meanwhile.
    walked.startFolder = main.sessionState.currentDirectory;
    // Copied here so that the walk does not read the options from the connection queue.
    const bool dotFiles = OptionStore::shared().options.dotFile;
    auto shared = std::make_shared<Walked>(std::move(walked));
    auto watch = RemoteWalkWatch::make(main);
    main.runFTP(
        [shared, dotFiles, watch](FTPClient& client) {
            shared->remote = MirrorWalk::remote(client, dotFiles, watch.get());
        },
        [window = QPointer(&main), shared, enqueue](bool) {
            // The window can close during the walk; the result is then dropped and nothing is
            // queued.
            if (!window) return;
            RemoteWalkWatch::finished(*window);
            compare(*window, std::move(*shared), enqueue);
        });
}

void MirrorCommands::compare(MainWindowController& main, Walked walked, const Enqueue& enqueue) {
    const Options& options = OptionStore::shared().options;
    if (!walked.remote) {
        // The walk's error is in the log already. A tree only partly seen cannot tell what to
        // delete or what an upload would overwrite, so nothing is mirrored.
        if (!options.abortOnListError)
            main.appendTaskLog(L("リモートのフォルダを比較できないので、ミラーリングを中止しました",
                                 "The remote folders could not be compared; the mirror was stopped"));
        return;
    }
    // The local walk waits until the remote tree is known to be there, so a failed remote walk
    // costs no local one.
    MirrorTree local = MirrorWalk::local(main.localDir, options);
    MirrorTree& remote = *walked.remote;
    const MirrorComparison::Settings settings{options, walked.startFolder, main.localDir,
                                              isGuardianStart(main, walked.startFolder)};
    // The source tree comes first in both calls: local for an upload, remote for a download.
    // Swapping them would plan the mirror in the wrong direction.
    MirrorComparison::Plan plan = walked.upload ? MirrorComparison::upload(local, remote, settings)
                                                : MirrorComparison::download(remote, local, settings);
    log(main, local.notes, LogKind::info);
    log(main, remote.notes, LogKind::info);
    log(main, plan.notes, LogKind::info);
    if (options.debugConsole) log(main, MirrorComparison::dump(local, remote), LogKind::debug);
    // Done before the list can open, as its modal run holds up the rest of this function.
    main.drainTaskLog();
    if (walked.showList) {
        MirrorListDialog dialog(walked.upload, plan.packets, options.mirrorNoTransferContents,
                                *main.seams.opener);
        // Leaving the list without OK drops the whole plan; with OK the packets hold the user's
        // edits.
        if (!dialog.run(plan.packets, &main)) return;
    }
    if (enqueue) enqueue(std::move(plan.packets));
}

} // namespace qarvo
