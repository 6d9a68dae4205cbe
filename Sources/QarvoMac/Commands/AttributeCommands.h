#pragma once
// Permissions of remote items, a raw command line to the server, the URLs of remote items on the
// clipboard, and the total size of the items of either pane, folders included.
#include "Shell/MainWindowController.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qarvo {

class FTPClient;
class RemoteTreeWalk;

struct AttributeCommands {
    static void changePermissions(MainWindowController& main);
    static void sendCustomCommand(MainWindowController& main);
    static void copyURLs(MainWindowController& main);
    static void showTotalSize(MainWindowController& main);

    // The highest mode the permission command sends.
    static constexpr std::int64_t highestMode = 07777;

    // What the log shows of a raw command line: the secret of a password or account masked.
    static std::string loggedCommand(const std::string& line);
    // The URLs of the names in a folder, one a line; an empty name gives the folder's own.
    static std::string urls(const HostSetting& host, int activeProtocol, const std::string& folder,
                            const std::vector<std::string>& names);

    // Sizes added up below the session's folder; folders are walked without leaving the tree.
    static void totalSizeWork(FTPClient& session, RemoteTreeWalk& walk, const std::vector<FileItem>& items,
                              std::int64_t& total);
    // The same on this machine; links to folders are counted as links, never followed.
    static std::int64_t localTotalSize(const std::filesystem::path& folder,
                                       const std::vector<FileItem>& items);
    static void showTotalSizeResult(MainWindowController& main, std::int64_t total, bool remote);
};

} // namespace qarvo
