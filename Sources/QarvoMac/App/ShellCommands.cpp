/*
 * Binds the command ids of menus and toolbar to what they do, either a change to the window and
 * its options or a call of an operation in CommandHandlers. ShellCommands::install runs once over
 * the groups below, and from then on the dispatcher calls the stored lambdas. They hold the window
 * and the handlers by reference, so both must live as long as commands can arrive. Option changes
 * go through the shared OptionStore and are then applied to the window. Server work is handed to
 * runFTP, whose completion updates the list if the window still exists.
 */
#include "App/ShellCommands.h"

#include "FTP/FTPClient.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Settings/OptionStore.h"
#include "Shell/AboutDialog.h"
#include "Shell/CommandDispatcher.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/MainWindowController.h"
#include "Shell/WebLinks.h"

#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPointer>

namespace qarvo {

namespace {
using Handlers = CommandHandlers;

// A reference into the shared store: an assignment counts at once for every reader, but is kept
// only after saveOptions.
Options& options() {
    return OptionStore::shared().options;
}

// Called after the option has been changed, so that the saved and the published values are the
// same.
void saveOptions(MainWindowController& main) {
    OptionStore::shared().save();
    main.publishOptions();
}

FileListPane& activePane(MainWindowController& main) {
    return main.activeRemote ? *main.remote : *main.local;
}

// Two or more selected rows are cleared; none or one selects everything. With five items and one
// selected, rows 0 to 4 become selected, and the next call clears them. A list with a single item
// is therefore never cleared by this command.
void toggleSelectAll(MainWindowController& main) {
    FileListPane& pane = activePane(main);
    if (pane.table->selectionModel() && pane.table->selectionModel()->selectedRows().size() > 1) {
        pane.selectRows({});
        return;
    }
    // Row numbers are positions in pane.items, so counting up to its size covers the whole list.
    std::vector<int> all(pane.items.size());
    for (std::size_t row = 0; row < all.size(); ++row)
        all[row] = static_cast<int>(row);
    pane.selectRows(all);
}

// Only the first item of a multiple selection is opened; with no selection nothing happens.
void openFirstSelected(MainWindowController& main) {
    const std::vector<FileItem> selected = activePane(main).selectedItems();
    if (!selected.empty()) main.openItem(selected.front(), main.activeRemote);
}

void showTaskLog(MainWindowController& main, Handlers& handlers) {
    try {
        // The name is fixed, so each call replaces the previous copy. Mode 0600 limits the file to
        // the user's own account, and it is written before the viewer is asked to open it.
        const std::filesystem::path file = AppPaths::privateTempFolder() / ShellCommands::taskLogFileName;
        AtomicFile::write(file, main.taskView->toPlainText().toStdString(), 0600);
        Handlers::call(handlers.openInViewer, file, 0);
    } catch (const std::exception& error) {
        // No viewer on a stale or missing copy; say why instead.
        main.appendTaskLog(error.what());
    }
}

void switchTandemFileSystem(MainWindowController& main) {
    if (!main.isConnected()) return;
    // A directory that starts with "/" is an OSS path, so "/home/work" sends GUARDIAN and any
    // other form sends OSS. The choice is made now and captured by value, so the FTP work does not
    // read the window's state.
    const bool toGuardian = main.sessionState.currentDirectory.starts_with("/");
    QPointer<MainWindowController> window(&main);
    main.runFTP([toGuardian](FTPClient& session) { session.command(toGuardian ? "GUARDIAN" : "OSS"); },
                [window](bool) {
                    if (window) window->reloadRemoteList();
                });
}

// The callers pass "A" for text, "I" for binary and "X" for automatic. The option is set before
// the window applies its display options.
void setTransferMode(MainWindowController& main, const std::string& mode) {
    options().transMode = mode;
    saveOptions(main);
    main.applyDisplayOptions();
    main.updateKanjiControls();
}

void setListReport(MainWindowController& main, bool report) {
    options().listReport = report;
    saveOptions(main);
    main.applyDisplayOptions();
}

// The option must be flipped before the lists are read, because relistRemote copies its value when
// called. The local list is always read again, the remote one only while connected.
void toggleDotFiles(MainWindowController& main) {
    options().dotFile = !options().dotFile;
    saveOptions(main);
    main.applyDisplayOptions();
    main.refreshLocalList();
    if (main.isConnected()) ShellCommands::relistRemote(main);
}

// Without a host list operation nothing happens, and an empty result ends the command without
// connecting. A host returned in settings mode is connected to just as in normal mode.
void connectThroughHostList(Handlers& handlers, bool settingsMode) {
    if (!handlers.runHostList) return;
    if (std::optional<HostSetting> host = handlers.runHostList(settingsMode))
        Handlers::call(handlers.connect, *host, std::nullopt, Handlers::Completion{});
}

// Each table row yields two commands. The host code is a field of this window and is not saved
// here, while the local code is an option and is stored.
void installKanjiCommands(CommandDispatcher& dispatcher, MainWindowController& main) {
    for (const MainWindowController::KanjiRow& row : MainWindowController::kanjiMenuTable()) {
        // Copied out of the row, because the lambdas run long after this loop has ended.
        const KanjiCode code = row.code;
        dispatcher.setHandler(row.hostCommand, [&main, code] {
            main.hostKanjiCode = code;
            main.updateKanjiControls();
        });
        dispatcher.setHandler(row.localCommand, [&main, code] {
            options().localKanjiCode = static_cast<std::int64_t>(code);
            saveOptions(main);
            main.updateKanjiControls();
        });
    }
    dispatcher.setHandler("MENU_KNJ_NONE", [&main] {
        main.hostKanjiCode = KanjiCode::noConversion;
        main.updateKanjiControls();
    });
    dispatcher.setHandler("MENU_KANACNV", [&main] {
        main.kanaCnv = !main.kanaCnv;
        main.updateKanjiControls();
    });
}

// The two helper lambdas are copied into the handlers, since they themselves end with this
// function; what they refer to, the window and the operations, lives on. Items are collected when
// the command runs, so the selection of that moment counts.
void installTransferCommands(CommandDispatcher& dispatcher, MainWindowController& main, Handlers& h) {
    const auto download = [&main, &h](bool askName, bool all) {
        // "All" means the items the pane shows, whatever is selected.
        Handlers::call(h.download, all ? main.remote->shownItems() : main.remote->selectedItems(), askName,
                       Handlers::Folder{});
    };
    const auto upload = [&main, &h](bool askName, bool all) {
        Handlers::call(h.upload, all ? main.local->shownItems() : main.local->selectedItems(), askName,
                       Handlers::Folder{});
    };
    dispatcher.setHandler("MENU_DOWNLOAD", [download] { download(false, false); });
    dispatcher.setHandler("MENU_DOWNLOAD_AS", [download] { download(true, false); });
    dispatcher.setHandler("MENU_DOWNLOAD_AS_FILE", [&main, &h] {
        // These are copies: clearing the directory mark makes the download treat each entry as a
        // file, while the pane's own list keeps its marks.
        std::vector<FileItem> items = main.remote->selectedItems();
        for (FileItem& item : items)
            item.isDirectory = false;
        Handlers::call(h.download, items, false, Handlers::Folder{});
    });
    dispatcher.setHandler("MENU_DOWNLOAD_ALL", [download] { download(false, true); });
    dispatcher.setHandler("MENU_DOWNLOAD_NAME", [&h] { Handlers::call(h.downloadByName); });
    dispatcher.setHandler("MENU_UPLOAD", [upload] { upload(false, false); });
    dispatcher.setHandler("MENU_UPLOAD_AS", [upload] { upload(true, false); });
    dispatcher.setHandler("MENU_UPLOAD_ALL", [upload] { upload(false, true); });
    dispatcher.setHandler("MENU_MIRROR_UPLOAD", [&h] { Handlers::call(h.mirrorUpload, true); });
    dispatcher.setHandler("MENU_MIRROR_DOWNLOAD", [&h] { Handlers::call(h.mirrorDownload, true); });
}

// Commands that take no operand and belong to another subsystem: the id and its operation.
void installPlainCommands(CommandDispatcher& dispatcher, Handlers& h) {
    // Pairs an id with a pointer to a member of Handlers, not with the operation itself, so the
    // table can be built before the operations are installed.
    const std::pair<const char*, std::function<void()> Handlers::*> plain[] = {
        {"MENU_QUICK", &Handlers::quickConnect},
        {"MENU_DISCONNECT", &Handlers::disconnect},
        {"MENU_DELETE", &Handlers::deleteItems},
        {"MENU_RENAME", &Handlers::renameItems},
        {"MENU_MKDIR", &Handlers::makeDirectory},
        {"MENU_CHMOD", &Handlers::changePermissions},
        {"MENU_SOMECMD", &Handlers::sendCustomCommand},
        {"MENU_OPTION", &Handlers::showOptions},
        {"MENU_OTPCALC", &Handlers::showOTPCalculator},
        {"MENU_REGSAVE", &Handlers::saveSettingsFile},
        {"MENU_REGLOAD", &Handlers::loadSettingsFile},
        {"MENU_IMPORT_WS", &Handlers::importWSFTPFile},
        {"MENU_CHANGEPASSWD", &Handlers::changeMasterPassword},
        {"MENU_EXPORT_FILEZILLA_XML", &Handlers::exportFileZillaFile},
        {"MENU_EXPORT_WINSCP_INI", &Handlers::exportWinSCPFile},
        {"MENU_REGINIT", &Handlers::clearAllSettings},
        {"MENU_FW_FTP_FILTER", &Handlers::configureFirewall},
        {"MENU_BMARK_EDIT", &Handlers::editBookmarks},
        {"MENU_FILTER", &Handlers::showFilter},
        {"MENU_SORT", &Handlers::showSort},
        {"MENU_SELECT", &Handlers::selectByPattern},
        {"MENU_DIRINFO", &Handlers::showDirInfo},
        {"MENU_URL_COPY", &Handlers::copyURLs},
        {"MENU_FILESIZE", &Handlers::showTotalSize},
    };
    for (const auto& [id, operation] : plain) {
        const auto member = operation;
        // The member is looked up at each run, so an operation set or replaced after installation
        // is the one called.
        dispatcher.setHandler(id, [&h, member] { Handlers::call(h.*member); });
    }
    dispatcher.setHandler("MENU_CONNECT", [&h] { connectThroughHostList(h, false); });
    dispatcher.setHandler("MENU_SET_CONNECT", [&h] { connectThroughHostList(h, true); });
    // Uses the same operation as a drop on a remote folder, with ".." as the target.
    dispatcher.setHandler("MENU_REMOTE_MOVE_UPDIR",
                          [&h] { Handlers::call(h.moveToParent, std::string("..")); });
    // The first flag adds the local folder and the second the remote one; the command for both
    // sets the two.
    dispatcher.setHandler("MENU_BMARK_ADD", [&h] { Handlers::call(h.addBookmark, false, true); });
    dispatcher.setHandler("MENU_BMARK_ADD_LOCAL", [&h] { Handlers::call(h.addBookmark, true, false); });
    dispatcher.setHandler("MENU_BMARK_ADD_BOTH", [&h] { Handlers::call(h.addBookmark, true, true); });
    // False starts a new search, and true continues with the next match.
    dispatcher.setHandler("MENU_FIND", [&h] { Handlers::call(h.findInList, false); });
    dispatcher.setHandler("MENU_FINDNEXT", [&h] { Handlers::call(h.findInList, true); });
}

void installWindowCommands(CommandDispatcher& dispatcher, MainWindowController& main, Handlers& h,
                           const AppSeams& seams) {
    dispatcher.setHandler("MENU_REFRESH", [&main] {
        main.refreshLocalList();
        if (main.isConnected()) ShellCommands::relistRemote(main);
    });
    dispatcher.setHandler("REFRESH_LOCAL", [&main] { main.refreshLocalList(); });
    dispatcher.setHandler("REFRESH_REMOTE", [&main] { ShellCommands::relistRemote(main); });
    dispatcher.setHandler("MENU_LOCAL_UPDIR", [&main] { main.changeDirectory(false, ".."); });
    dispatcher.setHandler("MENU_REMOTE_UPDIR", [&main] { main.changeDirectory(true, ".."); });
    // The flag in the window is the truth and the toolbar button follows it; the setting is not
    // written to the options here.
    dispatcher.setHandler("MENU_SYNC", [&main] {
        main.syncMove = !main.syncMove;
        main.toolbar->setState("MENU_SYNC", main.syncMove);
    });
    dispatcher.setHandler("MENU_LOCAL_CHDIR", [&main] { main.chooseDirectory(false); });
    dispatcher.setHandler("MENU_REMOTE_CHDIR", [&main] { main.chooseDirectory(true); });
    dispatcher.setHandler("MENU_SWITCH_OSS", [&main] { switchTandemFileSystem(main); });
    dispatcher.setHandler("MENU_SELECT_ALL", [&main] { toggleSelectAll(main); });
    dispatcher.setHandler("MENU_DOTFILE", [&main] { toggleDotFiles(main); });
    dispatcher.setHandler("MENU_LIST", [&main] { setListReport(main, false); });
    dispatcher.setHandler("MENU_REPORT", [&main] { setListReport(main, true); });
    dispatcher.setHandler("MENU_TASKINFO", [&main, &h] { showTaskLog(main, h); });
    dispatcher.setHandler("MENU_OPEN", [&main] { openFirstSelected(main); });
    dispatcher.setHandler("MENU_TEXT", [&main] { setTransferMode(main, "A"); });
    dispatcher.setHandler("MENU_BINARY", [&main] { setTransferMode(main, "I"); });
    dispatcher.setHandler("MENU_AUTO", [&main] { setTransferMode(main, "X"); });
    dispatcher.setHandler(CommandDispatcher::abortCommand, [&main, &h] { ShellCommands::abort(main, h); });
    // The opener is copied into the lambda because `seams` refers to install's parameter, which is
    // gone when install returns. The help commands below do the same.
    dispatcher.setHandler("MENU_ABOUT",
                          [&main, opener = seams.opener] { AboutDialog::make(opener)->runModal(&main); });
    dispatcher.setHandler("MENU_HELP",
                          [opener = seams.opener] { opener->openURL(WebLinks::documentationURL()); });
    dispatcher.setHandler("MENU_HELP_TROUBLE",
                          [opener = seams.opener] { opener->openURL(WebLinks::homePageURL()); });
}
} // namespace

// The work function fills the listing and the completion shows it. Both share ownership, so it
// stays valid between the two steps and is freed if the window has closed meanwhile. The dot file
// option is copied beforehand, so a later change does not affect a listing under way.
void ShellCommands::relistRemote(MainWindowController& main) {
    auto listing = std::make_shared<MainWindowController::RemoteListing>();
    const bool dotFiles = options().dotFile;
    QPointer<MainWindowController> window(&main);
    main.runFTP(
        [listing, dotFiles](FTPClient& session) {
            MainWindowController::listRemoteWork(session, *listing, dotFiles);
        },
        [window, listing](bool succeeded) {
            // A failure is passed on as well, so showRemoteListing must not assume that the
            // listing is complete.
            if (window) window->showRemoteListing(succeeded, *listing);
        });
}

// Only the cancel needs a client; the flag is set and the transfers are told to stop even without
// a connection.
void ShellCommands::abort(MainWindowController& main, CommandHandlers& handlers) {
    if (main.client) main.client->cancel();
    main.abortRequested = true;
    Handlers::call(handlers.abortTransfers);
}

void ShellCommands::install(CommandDispatcher& dispatcher, MainWindowController& main,
                            CommandHandlers& handlers, AppSeams seams, std::function<void()> quit) {
    // The window's busy flag is read at each check, not once at installation.
    dispatcher.setBusyCheck([&main] { return main.busy; });
    // Quitting is supplied by the caller, so this code does not decide whether the program may
    // end.
    dispatcher.setHandler("MENU_EXIT", std::move(quit));
    installPlainCommands(dispatcher, handlers);
    installTransferCommands(dispatcher, main, handlers);
    installKanjiCommands(dispatcher, main);
    installWindowCommands(dispatcher, main, handlers, seams);
}

} // namespace qarvo
