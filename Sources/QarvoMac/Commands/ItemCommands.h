#pragma once
// Delete, rename and make folder on the active pane: every question is asked first, then local
// items change at once (deleted items go to the Trash) and remote ones in one piece of work on the
// connection queue, after which the remote pane shows the listing that work took.
#include "Shell/MainWindowController.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qarvo {

class FTPClient;
class RemoteTreeWalk;

struct ItemCommands {
    using Listing = MainWindowController::RemoteListing;
    using Renames = std::vector<std::pair<std::string, std::string>>;

    static void deleteItems(MainWindowController& main);
    static void renameItems(MainWindowController& main);
    static void makeDirectory(MainWindowController& main);

    // Work on the connection queue. Delete stops between selected items once `abort` is set.
    static void deleteRemoteWork(FTPClient& session, const std::vector<FileItem>& items,
                                 const std::atomic<bool>& abort, Listing& listing, bool dotFiles);
    // One remote item, a folder with everything in it, without leaving the tree.
    static void deleteRemoteItem(FTPClient& session, RemoteTreeWalk& walk, const FileItem& item);
    // A listed folder's entries: its files in one batch, so that a server that can take the
    // deletes together gets them together, then its folders one by one.
    static void deleteRemoteEntries(FTPClient& session, RemoteTreeWalk& walk,
                                    const std::vector<FileItem>& entries);
    static void renameRemoteWork(FTPClient& session, const Renames& renames, Listing& listing, bool dotFiles);
    static void makeDirectoryWork(FTPClient& session, const std::string& name, Listing& listing,
                                  bool dotFiles);

    // Completions: the work's listing in the remote pane; the second reads the folder again after a
    // failure, since part of the work may have been done.
    static void showCommandListing(MainWindowController& main, bool success, const Listing& listing);
    static void showCommandListingOrReload(MainWindowController& main, bool success, const Listing& listing);

    // Where a name of the local pane lives: always inside the pane's folder.
    static std::filesystem::path localLocation(const std::filesystem::path& folder, const std::string& name);

    // Runs remote work with a fresh listing holder and hands the holder to the completion.
    using ListingWork = std::function<void(FTPClient&, Listing&, bool dotFiles)>;
    using ListingCompletion = void (*)(MainWindowController&, bool, const Listing&);
    static void runListingWork(MainWindowController& main, ListingWork work, ListingCompletion completion);
};

} // namespace qarvo
