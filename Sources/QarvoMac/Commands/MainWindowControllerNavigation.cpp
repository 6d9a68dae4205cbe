// Moving the panes through folders by name, both together when the move is synchronised, and
// moving remote items into another remote folder.
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "FTP/FTPClient.h"
#include "Platform/SafeName.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "Shell/MainWindowController.h"

#include <QPointer>

namespace qarvo {

namespace {

// Empty parts between slashes are skipped, so a trailing slash does no harm: "/pub/data/" gives
// "data". The root "/" gives an empty string.
std::string lastRemoteComponent(const std::string& path) {
    std::string last;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) last = path.substr(start, end - start);
        start = end + 1;
    }
    return last;
}

// A root folder has no file name, so its root path stands in: "/" gives "/", which is never equal
// to what lastRemoteComponent() returns for a remote root.
std::string lastLocalComponent(const std::filesystem::path& folder) {
    const std::filesystem::path name = folder.filename();
    return name.empty() ? folder.root_path().string() : name.string();
}

} // namespace

// The side that was asked always gets its turn, and the other follows only while "both" holds.
void MainWindowController::changeDirectory(bool remoteSide, const std::string& name, bool listedFolder) {
    const bool parent = name == "..";
    // A name from one side goes to the other only as one plain component: "a/../../b" or an
    // absolute path would leave the folder the user sees.
    bool both = syncMove && isConnected() && (parent || SafeName::isSingleComponent(name));
    // Going up together needs folders of the same name on both sides. From /srv/www and /home/www
    // both move up; from /srv/www and /home/site only the side that was asked does.
    if (both && parent)
        both = lastRemoteComponent(sessionState.currentDirectory) == lastLocalComponent(localDir);
    if (both || !remoteSide) {
        if (parent) {
            // At the root there is no relative part left, so the folder stays as it is.
            setLocalDirectory(localDir.has_relative_path() ? localDir.parent_path() : localDir);
        } else if (SafeName::isSingleComponent(name)) {
            setLocalDirectory(localDir / name);
        }
    }
    // listedFolder holds only for a name picked on the remote side; one that came from the local
    // pane was not read from the remote listing.
    if ((both || remoteSide) && !name.empty()) changeRemoteDirectory(name, remoteSide && listedFolder);
}

// Mode 2 turns moving off and mode 1 asks first; other values move at once.
void MainWindowController::moveRemoteItems(const std::string& destination) {
    if (!isConnected()) return;
    const std::int64_t mode = OptionStore::shared().options.moveMode;
    if (mode == 2) return;
    std::vector<std::string> names;
    // The destination may itself be among the selected items, and a folder cannot be moved into
    // itself.
    for (const FileItem& item : remote->selectedItems())
        if (item.name != destination) names.push_back(item.name);
    if (names.empty()) return;
    if (mode == 1) {
        RCDialogController dialog("move_notify_dlg");
        dialog.view()->setText("COMMON_TEXT", destination);
        if (dialog.runModal(this) != "IDOK") return;
    }
    const bool dotFiles = OptionStore::shared().options.dotFile;
    auto listing = std::make_shared<RemoteListing>();
    runFTP(
        [names, destination, listing, dotFiles](FTPClient& session) {
            // The first rename that throws ends the work, so later names stay put while earlier
            // ones have already moved.
            for (const std::string& name : names)
                session.rename(name, destination + "/" + name);
            listing->items = session.list(dotFiles);
        },
        [window = QPointer(this), listing](bool success) {
            if (!window) return;
            // Some items may have moved before the failure, and the listing here was not filled,
            // so the folder is read again.
            if (!success) {
                window->reloadRemoteList();
                return;
            }
            window->remote->allItems = listing->items;
            window->remote->refresh();
        });
}

} // namespace qarvo
