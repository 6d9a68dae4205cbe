#pragma once
// The commands that the session, transfer, host-list and network subsystems carry out, as the
// dispatcher and the start-up actions call them: each subsystem installs its own when the window
// is made, and a test installs recorders. An operation nobody installed does nothing.
#include "Settings/HostSetting.h"
#include "Text/FileItem.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

struct CommandHandlers {
    using Completion = std::function<void(bool succeeded)>;
    using Items = std::vector<FileItem>;
    using Folder = std::optional<std::filesystem::path>;

    // The host list (the full settings form when `settingsMode`): the chosen host when it was
    // closed with OK and a host selected.
    std::function<std::optional<HostSetting>(bool settingsMode)> runHostList;

    // Session and file commands.
    std::function<void(const HostSetting&, const std::optional<std::string>& password, Completion)> connect;
    std::function<void()> quickConnect;
    std::function<void()> disconnect;
    std::function<void(const std::string& vpnName)> disconnectVPN;
    std::function<void()> deleteItems;
    std::function<void()> renameItems;
    std::function<void()> makeDirectory;
    std::function<void()> changePermissions;
    std::function<void()> sendCustomCommand;
    std::function<void(const std::string& destination)> moveToParent;
    std::function<void(bool local, bool remote)> addBookmark;
    std::function<void()> editBookmarks;
    std::function<void()> showFilter;
    std::function<void()> showSort;
    std::function<void()> selectByPattern;
    std::function<void(bool findNext)> findInList;
    std::function<void()> showDirInfo;
    std::function<void()> copyURLs;
    std::function<void()> showTotalSize;
    std::function<void(const std::filesystem::path& file, int viewer)> openInViewer;

    // Transfers and mirror.
    std::function<void(const Items&, bool askName, const Folder& target)> download;
    std::function<void()> downloadByName;
    std::function<void(const Items&, bool askName, const Folder& source)> upload;
    std::function<void(bool ask)> mirrorUpload;
    std::function<void(bool ask)> mirrorDownload;
    // Empties the transfer queue and cancels the running workers' sessions.
    std::function<void()> abortTransfers;

    // Host and option dialogs, settings commands.
    std::function<void()> showOptions;
    std::function<void()> showOTPCalculator;
    std::function<void()> saveSettingsFile;
    std::function<void()> loadSettingsFile;
    std::function<void()> importWSFTPFile;
    std::function<void()> exportFileZillaFile;
    std::function<void()> exportWinSCPFile;
    std::function<void()> changeMasterPassword;
    std::function<void()> clearAllSettings;
    std::function<void()> configureFirewall;

    // Calls the operation when it is installed.
    template <class... Arguments, class... Given>
    static void call(const std::function<void(Arguments...)>& operation, Given&&... given) {
        if (operation) operation(std::forward<Given>(given)...);
    }
};

} // namespace qarvo
