/*
 * Gathers the operands of a command from the window, the panes or a dialog, and copies them before
 * any work on the server starts. Remote work is a lambda that is given the session; the completion
 * callbacks written here check through a QPointer that the window still exists. The remote total
 * lives in memory shared by work and completion, while the local one is worked out directly in the
 * call. Both are added up with saturatingSum and end in the same result dialog.
 */
#include "Commands/AttributeCommands.h"

#include "Commands/ItemCommands.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "FTP/FTPClient.h"
#include "FTP/RemoteTreeWalk.h"
#include "HostDialogs/PermissionBoxes.h"
#include "Platform/SaturatingSum.h"
#include "Settings/AppLanguage.h"
#include "Settings/RemoteURL.h"
#include "Shell/FileListPane.h"
#include "Shell/SizeTotalText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <algorithm>
#include <cctype>
#include <sys/stat.h>
#include <vector>

namespace qarvo {

namespace {

// The verb must be given in capitals, since only the line's characters are raised before the
// comparison. Its trailing blank counts too: "pass x" matches "PASS ", a bare "PASS" does not.
bool startsWithVerb(const std::string& line, const std::string& verb) {
    return line.size() >= verb.size() &&
           std::equal(verb.begin(), verb.end(), line.begin(),
                      [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); });
}

// lstat looks at a link itself, so a link counts its own size and not its target's. A failed
// lookup and a folder both give 0.
std::int64_t linkedSize(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return 0;
    return status.st_size;
}

// Every entry below the folder that is not itself a folder, by its own size (a link to a folder is
// such an entry and is not followed). A folder or entry that cannot be read counts 0 and the walk
// goes on with the rest.
std::int64_t localFolderSize(const std::filesystem::path& folder) {
    std::int64_t total = 0;
    std::vector<std::filesystem::path> pending = {folder};
    while (!pending.empty()) {
        const std::filesystem::path current = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        for (std::filesystem::directory_iterator entry(current, error), end; !error && entry != end;
             entry.increment(error)) {
            if (std::filesystem::is_directory(entry->symlink_status(error)))
                pending.push_back(entry->path());
            else
                total = saturatingSum(total, linkedSize(entry->path()));
            // Drops an error that belongs to this entry's status, so that only a failed step to
            // the next entry ends the folder.
            error.clear();
        }
    }
    return total;
}

} // namespace

void AttributeCommands::changePermissions(MainWindowController& main) {
    const std::vector<FileItem> items = main.remote->selectedItems();
    if (items.empty()) return;
    // The box starts from the first item's permissions, or 0644 if it has none; the one mode
    // chosen then goes to all selected items.
    const auto mode =
        PermissionBoxes::runDialog(&main, items.front().permissions.value_or(0644), *main.seams.opener);
    if (!mode) return;
    // Checked before the cast to int below: 07777 is 4095, so an accepted mode fits.
    if (*mode < 0 || *mode > highestMode) {
        main.appendTaskLog(
            L("属性は 8 進数で 0 から 7777 までです", "Permissions are octal, from 0 to 7777"));
        return;
    }
    ItemCommands::runListingWork(
        main,
        [items, mode = static_cast<int>(*mode)](FTPClient& session, ItemCommands::Listing& listing,
                                                bool dotFiles) {
            for (const FileItem& item : items)
                session.chmod(item.name, mode);
            MainWindowController::listRemoteWork(session, listing, dotFiles);
        },
        &ItemCommands::showCommandListing);
}

// Changes the log text alone: "pass secret" is shown as "PASS [xxxxxx]", while sendCustomCommand
// still sends the line as typed.
std::string AttributeCommands::loggedCommand(const std::string& line) {
    for (const std::string verb : {"PASS ", "ACCT "})
        if (startsWithVerb(line, verb)) return verb + "[xxxxxx]";
    return line;
}

void AttributeCommands::sendCustomCommand(MainWindowController& main) {
    RCDialogController dialog("somecmd_dlg");
    if (QWidget* field = dialog.view()->control("INP_INPSTR")) field->setFocus();
    if (dialog.runModal(&main) != "IDOK") return;
    const std::string line = dialog.view()->text("INP_INPSTR");
    if (line.empty()) return;
    // The reply is the user's to read in the log; a negative one is no failure.
    main.runFTP([line](FTPClient& session) { session.command(line, loggedCommand(line)); },
                [window = QPointer(&main)](bool) {
                    if (window) window->reloadRemoteList();
                });
}

std::string AttributeCommands::urls(const HostSetting& host, int activeProtocol, const std::string& folder,
                                    const std::vector<std::string>& names) {
    // A slash is added only where it is missing: names a and b in "/pub" give the base plus
    // "/pub/a" and "/pub/b" on two lines, and a folder "/" gets no second slash.
    const std::string base =
        RemoteURL::base(host, activeProtocol) + folder + (folder.ends_with("/") ? "" : "/");
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : "\n") + base + names[i];
    return text;
}

void AttributeCommands::copyURLs(MainWindowController& main) {
    if (!main.currentHost || !main.client) return;
    // A URL of a folder the server would not name would name another folder, from the root; one of
    // a folder the session could not return to names what may be gone.
    const FolderWay& way = main.sessionState.folderWay;
    if (!way.isNamed()) {
        main.appendTaskLog(way.isLost()
                               ? L("再接続後にこのフォルダに戻れなかったため、URL をコピーできません",
                                   "The session could not return to this folder after reconnecting, "
                                   "so it has no URL to copy")
                               : L("サーバーがこのフォルダの名前を示さないため、URL をコピーできません",
                                   "The server does not name this folder, so it has no URL to copy"));
        return;
    }
    std::vector<std::string> names;
    for (const FileItem& item : main.remote->selectedItems())
        names.push_back(item.name);
    // With nothing selected, one empty name makes urls give the URL of the current folder, ending
    // in a slash.
    if (names.empty()) names.emplace_back();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(urls(*main.currentHost, main.sessionState.activeProtocol,
                                                   main.sessionState.currentDirectory, names)));
}

// Adds to total without resetting it, so the caller starts it at 0. A file of 10 and an entered
// folder with files of 5 and -1 give 10 + 5 + 0 = 15. A folder that the walk does not enter counts
// with its listed size.
void AttributeCommands::totalSizeWork(FTPClient& session, RemoteTreeWalk& walk,
                                      const std::vector<FileItem>& items, std::int64_t& total) {
    for (const FileItem& item : items) {
        if (!walk.acceptsName(item.name)) continue;
        if (!RemoteTreeWalk::isFolder(item) || !walk.enter(item.name)) {
            total = saturatingSum(total, std::max<std::int64_t>(item.size, 0));
            continue;
        }
        try {
            // The listing is taken inside the try, after entering, so that its failure also takes
            // the walk back out of the folder.
            totalSizeWork(session, walk, session.list(true), total);
        } catch (...) {
            walk.leaveAfterFailure();
            // Rethrown so that each level above leaves its own folder in turn and the whole count
            // fails.
            throw;
        }
        walk.leaveAfterFailure();
    }
}

std::int64_t AttributeCommands::localTotalSize(const std::filesystem::path& folder,
                                               const std::vector<FileItem>& items) {
    std::int64_t total = 0;
    for (const FileItem& item : items) {
        const auto location = ItemCommands::localLocation(folder, item.name);
        // The pane's listing may be out of date, so the disk must agree that this is a real
        // folder; a link to a folder counts with its listed size.
        if (RemoteTreeWalk::isFolder(item) &&
            std::filesystem::is_directory(std::filesystem::symlink_status(location)))
            total = saturatingSum(total, localFolderSize(location));
        else
            total = saturatingSum(total, std::max<std::int64_t>(item.size, 0));
    }
    return total;
}

void AttributeCommands::showTotalSize(MainWindowController& main) {
    // Read once, so that the titles, the pane and the way of counting refer to the same side even
    // if the active pane changes meanwhile.
    const bool remote = main.activeRemote;
    RCDialogController dialog("filesize_notify_dlg");
    dialog.view()->setText("FSNOTIFY_TITLE", main.rc.string(remote ? "IDS_MSGJPN075" : "IDS_MSGJPN074"));
    if (dialog.runModal(&main) != "IDOK") return;
    const FileListPane& pane = remote ? *main.remote : *main.local;
    const std::vector<FileItem> items =
        dialog.view()->isChecked("FSNOTIFY_SEL_ONLY") ? pane.selectedItems() : pane.shownItems();
    if (!remote) return showTotalSizeResult(main, localTotalSize(main.localDir, items), false);
    // Owned by both lambdas, so it lasts until the completion has read it. A failed count can
    // leave a partial sum here, which is not shown.
    auto total = std::make_shared<std::int64_t>(0);
    main.runFTP(
        [items, total](FTPClient& session) {
            RemoteTreeWalk walk(session);
            totalSizeWork(session, walk, items, *total);
        },
        [window = QPointer(&main), total](bool success) {
            if (window && success) showTotalSizeResult(*window, *total, true);
        });
}

void AttributeCommands::showTotalSizeResult(MainWindowController& main, std::int64_t total, bool remote) {
    RCDialogController dialog("filesize_dlg");
    dialog.view()->setText("FSIZE_TITLE", main.rc.string(remote ? "IDS_MSGJPN077" : "IDS_MSGJPN076"));
    dialog.view()->setText("FSIZE_SIZE", sizeTotalText(main.rc, total));
    dialog.runModal(&main);
}

} // namespace qarvo
