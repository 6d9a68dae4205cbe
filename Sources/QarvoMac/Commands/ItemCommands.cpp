/*
 * Deletes, renames and creates entries in the active pane. Each command collects the user's
 * answers first, then either changes the local folder directly or hands a closure to
 * runListingWork, which queues it for the FTP session. The remote closures change the server and
 * then fill a shared Listing, which the completion puts into the remote pane. Deleting a remote
 * folder alternates between deleteRemoteItem, which enters and leaves the folder, and
 * deleteRemoteEntries, which goes through what it contains.
 */
#include "Commands/ItemCommands.h"

#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "FTP/FTPClient.h"
#include "FTP/RemoteTreeWalk.h"
#include "Settings/AppLanguage.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"

#include <QFile>
#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <utility>

namespace qarvo {

namespace {

FileListPane& activePane(MainWindowController& main) {
    return main.activeRemote ? *main.remote : *main.local;
}

std::string sideTitle(const MainWindowController& main, const char* localId, const char* remoteId) {
    return main.rc.string(main.activeRemote ? remoteId : localId);
}

// The items the user confirmed, or none when the questions were stopped.
std::optional<std::vector<FileItem>> confirmDeletes(MainWindowController& main,
                                                    const std::vector<FileItem>& selected) {
    std::vector<FileItem> confirmed;
    // Once the user answers DELETE_ALL, the current item and those after it are taken without a
    // dialog. With three items, yes to the first and DELETE_ALL to the second confirms all three
    // after two questions.
    bool all = false;
    const std::string title = sideTitle(main, "IDS_MSGJPN066", "IDS_MSGJPN067");
    for (const FileItem& item : selected) {
        if (!all) {
            RCDialogController dialog("delete_dlg", title);
            dialog.view()->setText("DELETE_TEXT", item.name);
            const std::string answer = dialog.runModal(&main);
            // Cancel also discards the items confirmed so far, so nothing is deleted.
            if (answer == "IDCANCEL") return std::nullopt;
            if (answer == "DELETE_NO") continue;
            all = answer == "DELETE_ALL";
        }
        confirmed.push_back(item);
    }
    return confirmed;
}

// Collects pairs of old and new name, one dialog per item. RENAME_STOP ends the questions but
// keeps the pairs already collected, unlike cancel in confirmDeletes. Any other answer but "IDOK"
// skips just that item, and so does an empty or unchanged name.
ItemCommands::Renames askRenames(MainWindowController& main, const std::vector<FileItem>& selected) {
    ItemCommands::Renames renames;
    const std::string title = sideTitle(main, "IDS_MSGJPN068", "IDS_MSGJPN069");
    for (const FileItem& item : selected) {
        RCDialogController dialog("rename_dlg", title);
        dialog.view()->setText("RENAME_TEXT", item.name);
        dialog.view()->setText("RENAME_NEW", item.name);
        if (QWidget* field = dialog.view()->control("RENAME_NEW")) field->setFocus();
        const std::string answer = dialog.runModal(&main);
        if (answer == "RENAME_STOP") break;
        if (answer != "IDOK") continue;
        const std::string name = dialog.view()->text("RENAME_NEW");
        if (!name.empty() && name != item.name) renames.emplace_back(item.name, name);
    }
    return renames;
}

// A folder the walk would not enter (it has said why) is removed as the entry it is, which takes a
// link the server lists as a folder; a real folder stays and is reported as the folder it is.
void deleteUnwalkedFolder(FTPClient& session, const std::string& name) {
    try {
        session.deleteFile(name);
    } catch (const FTPError& error) {
        // The message now speaks of a folder, while the original error's kind is kept for callers
        // that depend on it.
        throw FTPError(L("フォルダを削除できません: ", "Cannot remove folder: ") + name, error.kind());
    }
}

// The first argument brings its own separator, so the line reads like "Cannot rename: a.txt: File
// exists".
std::string systemFailure(const std::string& what, const std::string& name, int error) {
    return what + name + ": " + std::strerror(error);
}

// Selects the rows whose names were chosen before the pane was filled again.
void selectAgain(FileListPane& pane, const std::vector<FileItem>& chosen) {
    // Rows are matched by name because their numbers can change when the pane is filled again. A
    // name that is gone is simply left out.
    std::vector<int> rows;
    for (std::size_t row = 0; row < pane.items.size(); ++row)
        if (std::any_of(chosen.begin(), chosen.end(),
                        [&](const FileItem& item) { return item.name == pane.items[row].name; }))
            rows.push_back(static_cast<int>(row));
    pane.selectRows(rows);
}

void trashLocalItems(MainWindowController& main, const std::vector<FileItem>& items) {
    for (const FileItem& item : items) {
        // Moves the entry itself: a link goes to the Trash, never what it points to.
        QFile::moveToTrash(
            QString::fromStdString(ItemCommands::localLocation(main.localDir, item.name).string()));
    }
    main.refreshLocalList();
}

void renameLocalItems(MainWindowController& main, const ItemCommands::Renames& renames) {
    for (const auto& [from, to] : renames) {
        const auto source = ItemCommands::localLocation(main.localDir, from);
        // RENAME_NOREPLACE makes the check for an existing target and the rename a single step in
        // the kernel, so no item can appear in between. If the target exists the call fails, the
        // reason is logged and the next pair is tried.
        const auto target = ItemCommands::localLocation(main.localDir, to);
        // Never onto an existing item: a rename must not delete one.
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
            main.appendTaskLog(systemFailure(L("名前を変えられません: ", "Cannot rename: "), from, errno));
    }
    main.refreshLocalList();
}

void makeLocalDirectory(MainWindowController& main, const std::string& name) {
    // The process's umask reduces the 0777 mode. Only the last part of the name is created, so
    // "a/b" fails and is logged when "a" does not exist.
    if (::mkdir(ItemCommands::localLocation(main.localDir, name).c_str(), 0777) != 0)
        main.appendTaskLog(systemFailure(L("フォルダを作れません: ", "Cannot create folder: "), name, errno));
    main.refreshLocalList();
}

} // namespace

// Joining a folder with an absolute path would drop the folder, so the root is taken off first:
// "/etc/x" in "/home/me" becomes "/home/me/etc/x".
std::filesystem::path ItemCommands::localLocation(const std::filesystem::path& folder,
                                                  const std::string& name) {
    // A typed absolute name stays below the folder, as appending a path component does.
    return folder / std::filesystem::path(name).relative_path();
}

void ItemCommands::runListingWork(MainWindowController& main, ListingWork work,
                                  ListingCompletion completion) {
    // Read here and captured by value, so the queued work does not have to reach into the shared
    // options.
    const bool dotFiles = OptionStore::shared().options.dotFile;
    // The work and the completion share ownership of the listing, because both run from closures
    // that can outlast this call. The work fills it and the completion then reads it.
    auto listing = std::make_shared<Listing>();
    main.runFTP([work = std::move(work), listing,
                 dotFiles](FTPClient& session) { work(session, *listing, dotFiles); },
                [window = QPointer(&main), listing, completion](bool success) {
                    // The QPointer turns null when the window is destroyed, and the completion is
                    // then skipped.
                    if (window) completion(*window, success, *listing);
                });
}

void ItemCommands::deleteItems(MainWindowController& main) {
    const std::vector<FileItem> selected = activePane(main).selectedItems();
    if (selected.empty()) return;
    const auto confirmed = confirmDeletes(main, selected);
    // Stopped questions and a "no" to every item both end here, before any work is queued.
    if (!confirmed || confirmed->empty()) return;
    if (!main.activeRemote) return trashLocalItems(main, *confirmed);
    // The flag is atomic, so it can be set while the work is running. The closure holds only a
    // pointer to it, so the flag must live as long as the work does.
    const std::atomic<bool>* abort = &main.abortRequested;
    runListingWork(
        main,
        [items = *confirmed, abort](FTPClient& session, Listing& listing, bool dotFiles) {
            deleteRemoteWork(session, items, *abort, listing, dotFiles);
        },
        &showCommandListingOrReload);
}

void ItemCommands::renameItems(MainWindowController& main) {
    const std::vector<FileItem> selected = activePane(main).selectedItems();
    if (selected.empty()) return;
    // The questions are finished before anything is renamed, so the connection is not held up by
    // an open dialog.
    const Renames renames = askRenames(main, selected);
    if (renames.empty()) return;
    if (!main.activeRemote) return renameLocalItems(main, renames);
    runListingWork(
        main,
        [renames](FTPClient& session, Listing& listing, bool dotFiles) {
            renameRemoteWork(session, renames, listing, dotFiles);
        },
        &showCommandListingOrReload);
}

// On failure the remote pane is left as it was, as showCommandListing does nothing then. Delete
// and rename can stop halfway through several items and therefore use the completion that reloads.
void ItemCommands::makeDirectory(MainWindowController& main) {
    const auto name = main.inputDialog("mkdir_dlg", sideTitle(main, "IDS_MSGJPN070", "IDS_MSGJPN071"), "");
    if (!name || name->empty()) return;
    if (!main.activeRemote) return makeLocalDirectory(main, *name);
    runListingWork(
        main,
        [name = *name](FTPClient& session, Listing& listing, bool dotFiles) {
            makeDirectoryWork(session, name, listing, dotFiles);
        },
        &showCommandListing);
}

void ItemCommands::deleteRemoteWork(FTPClient& session, const std::vector<FileItem>& items,
                                    const std::atomic<bool>& abort, Listing& listing, bool dotFiles) {
    RemoteTreeWalk walk(session);
    for (const FileItem& item : items) {
        // The flag is checked only between selected items, so a folder already begun is completed.
        // The listing below is still taken after a stop and shows what is left.
        if (abort) break;
        deleteRemoteItem(session, walk, item);
    }
    MainWindowController::listRemoteWork(session, listing, dotFiles);
}

// Clears a folder from the inside out. For folder "a" with file "x" and folder "b", the walk
// enters "a", deletes "x", empties and removes "b", leaves "a" and removes it last. A name the
// walk does not accept is skipped without an error.
void ItemCommands::deleteRemoteItem(FTPClient& session, RemoteTreeWalk& walk, const FileItem& item) {
    if (!walk.acceptsName(item.name)) return;
    if (!RemoteTreeWalk::isFolder(item)) return session.deleteFile(item.name);
    if (!walk.enter(item.name)) return deleteUnwalkedFolder(session, item.name);
    try {
        deleteRemoteEntries(session, walk, session.list(true));
    } catch (...) {
        // The walk must step back out whatever went wrong inside the folder. The exception is then
        // passed on, so enclosing folders do the same and the removal below is not reached.
        walk.leaveAfterFailure();
        throw;
    }
    // The folder has to be left first, because removeDirectory is given its name as seen from the
    // parent.
    walk.leave();
    session.removeDirectory(item.name);
}

void ItemCommands::deleteRemoteEntries(FTPClient& session, RemoteTreeWalk& walk,
                                       const std::vector<FileItem>& entries) {
    // Collects files until a folder or the end of the listing is reached. For "x", folder "d", "y"
    // the order is the batch "x", everything in "d", then the batch "y". The exchange empties the
    // list so no file is sent twice. A batch may be empty, for example between two neighbouring
    // folders.
    std::vector<std::string> files;
    for (const FileItem& entry : entries) {
        if (RemoteTreeWalk::isFolder(entry)) {
            // The files listed before a folder go first: deletes keep the listing's order.
            session.deleteFiles(std::exchange(files, {}));
            deleteRemoteItem(session, walk, entry);
        } else if (walk.acceptsName(entry.name)) {
            files.push_back(entry.name);
        }
    }
    session.deleteFiles(files);
}

// Renames run in the order they were confirmed. An exception from one ends the work, so the later
// pairs and the listing are skipped and the completion reloads the pane.
void ItemCommands::renameRemoteWork(FTPClient& session, const Renames& renames, Listing& listing,
                                    bool dotFiles) {
    for (const auto& [from, to] : renames)
        session.rename(from, to);
    MainWindowController::listRemoteWork(session, listing, dotFiles);
}

void ItemCommands::makeDirectoryWork(FTPClient& session, const std::string& name, Listing& listing,
                                     bool dotFiles) {
    // The folder is made before the listing is taken, so that the listing can include it.
    session.makeDirectory(name);
    MainWindowController::listRemoteWork(session, listing, dotFiles);
}

void ItemCommands::showCommandListing(MainWindowController& main, bool success, const Listing& listing) {
    if (!success) return;
    // The same folder read again: what the user had chosen stays chosen (chmod, a new folder).
    const std::vector<FileItem> chosen = main.remote->selectedItems();
    // The new entries go in before refresh, and the selection is restored last because selectAgain
    // searches the refilled rows.
    main.remote->allItems = listing.items;
    main.remote->refresh();
    selectAgain(*main.remote, chosen);
}

void ItemCommands::showCommandListingOrReload(MainWindowController& main, bool success,
                                              const Listing& listing) {
    if (success) return showCommandListing(main, success, listing);
    main.reloadRemoteList();
}

} // namespace qarvo
