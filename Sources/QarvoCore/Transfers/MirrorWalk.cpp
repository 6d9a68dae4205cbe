#include "Transfers/MirrorWalk.h"

#include "FTP/FTPClient.h"
#include "FTP/RemoteTreeWalk.h"
#include "Platform/SafeName.h"
#include "Settings/AppLanguage.h"
#include "Text/FileItem.h"
#include "Transfers/DownloadRequest.h"
#include "Transfers/LocalFolder.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <sys/stat.h>

namespace qarvo {
namespace fs = std::filesystem;

namespace {

SharedPath joinRelative(const SharedPath& folder, const std::string& name) {
    return SharedPath::extended(folder, folder.empty() ? name : "/" + name);
}

bool isDotName(const std::string& name) {
    return !name.empty() && name.front() == '.';
}

struct RemoteWalk {
    FTPClient& client;
    bool dotFiles;
    RemoteTreeWalk guard;
    MirrorTree& tree;
};

// The folder the session stands in, listed into the tree below `relative`.
void walkRemoteFolder(RemoteWalk& walk, const std::string& absolute, const SharedPath& relative) {
    MirrorTree& tree = walk.tree;
    const bool dotFiles = walk.dotFiles;
    for (const FileItem& item : walk.client.list(dotFiles)) {
        if (!SafeName::isSingleComponent(item.name)) continue;
        const SharedPath path = joinRelative(relative, item.name);
        // A server that lists dot files unasked: the local walk leaves them out too.
        if (!dotFiles && isDotName(item.name)) {
            tree.skipped.push_back(path);
            continue;
        }
        const bool folder = RemoteTreeWalk::isFolder(item);
        // A link's listed size is its own, no measure of what its target brings.
        tree.entries.push_back(
            {path, folder, item.size, item.date, item.hasTime, true, item.sizeInBytes && !item.isLink});
        if (item.date && item.hasTime && item.date->time_since_epoch().count() % 60 != 0)
            tree.datePrecision = 1;
        if (!folder) continue;
        const std::string folderPath = DownloadRequest::joinRemote(absolute, item.name);
        if (!walk.guard.enterPath(folderPath)) {
            // Its contents unseen: nothing is deleted for what may lie below it, on either side.
            tree.unreadFolders.push_back(path);
            continue;
        }
        walkRemoteFolder(walk, folderPath, path);
        walk.guard.leavePath();
    }
}

void walkLocalFolder(const fs::path& folder, const SharedPath& relative, const Options& options,
                     MirrorTree& tree) {
    const auto names = LocalFolder::sortedNames(folder);
    if (!names) {
        tree.unreadFolders.push_back(relative);
        tree.notes.push_back(L("フォルダを読めません: ", "Cannot read folder: ") + folder.string());
        return;
    }
    for (const auto& name : *names) {
        const SharedPath path = joinRelative(relative, name);
        const fs::path item = folder / name;
        if ((options.dispIgnoreHide || !options.dotFile) && isDotName(name)) {
            tree.skipped.push_back(path);
            continue;
        }
        struct stat st {};
        const bool link = ::lstat(item.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        if ((link ? ::stat(item.c_str(), &st) : ::lstat(item.c_str(), &st)) != 0) {
            tree.skipped.push_back(path);
            tree.notes.push_back(L("読めない項目を飛ばしました: ", "Unreadable item skipped: ") +
                                 item.string());
            continue;
        }
        const bool folderItem = S_ISDIR(st.st_mode);
        if (folderItem && link) {
            // Followed, a link may lead back up the tree and the walk would never end.
            tree.skipped.push_back(path);
            tree.notes.push_back(L("フォルダへのリンクは飛ばしました: ", "Folder link skipped: ") +
                                 item.string());
            continue;
        }
        tree.entries.push_back({path, folderItem, folderItem ? 0 : static_cast<std::int64_t>(st.st_size),
                                std::chrono::sys_seconds(std::chrono::seconds(st.st_mtim.tv_sec)), true,
                                true});
        if (folderItem) walkLocalFolder(item, path, options, tree);
    }
}

} // namespace

MirrorTree MirrorWalk::remote(FTPClient& client, bool dotFiles, const RemoteTreeWalk::Watch* watch) {
    MirrorTree tree;
    tree.datePrecision = 60;
    // Empty when the server would not name the folder: the walk then goes by relative names.
    const std::string start = client.currentDirectory();
    std::optional<RemoteWalk> walk;
    try {
        if (!start.empty()) client.changeDirectory(start);
        walk.emplace(client, dotFiles, RemoteTreeWalk(client, watch), tree);
        walkRemoteFolder(*walk, start, "");
    } catch (...) {
        // Leave the session where the remote pane says it is, when the connection still allows.
        if (walk) walk->guard.climbBackAfterFailure();
        try {
            if (client.isConnected()) RemoteTreeWalk::returnTo(client, start);
        } catch (const std::exception&) {
        }
        throw;
    }
    RemoteTreeWalk::returnTo(client, start);
    return tree;
}

MirrorTree MirrorWalk::local(const fs::path& folder, const Options& options) {
    MirrorTree tree;
    walkLocalFolder(folder, "", options, tree);
    return tree;
}

} // namespace qarvo
