/*
 * Turns a local folder, a single path or the mounted volumes into FileItem values. read() skips
 * "." and ".." and lets entry() fill in each name; volumes() filters the mounts and makes a drive
 * item of each one left. A folder that can't be opened gives an empty list with the system's error
 * text in problem. No state is kept between calls.
 */
#include "Shell/LocalFolder.h"

#include <QStorageInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace qarvo {

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed opendir() never leads to
// closedir().
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

bool isBrowsableVolume(const QStorageInfo& volume) {
    static const std::set<QByteArray> pseudo = {
        "proc",   "sysfs",       "devtmpfs", "devpts",   "tmpfs",   "cgroup",     "cgroup2",   "securityfs",
        "pstore", "debugfs",     "tracefs",  "configfs", "fusectl", "mqueue",     "hugetlbfs", "bpf",
        "autofs", "binfmt_misc", "nsfs",     "efivarfs", "ramfs",   "rpc_pipefs", "overlay",   "squashfs"};
    if (!volume.isValid() || !volume.isReady()) return false;
    // The type test catches these file systems wherever they are mounted; the path test then drops
    // other types mounted in system places.
    if (pseudo.count(volume.fileSystemType())) return false;
    const QString root = volume.rootPath();
    return !root.startsWith("/snap/") && !root.startsWith("/proc") && !root.startsWith("/sys") &&
           !root.startsWith("/run/") && !root.startsWith("/dev");
}

} // namespace

LocalFolder::Listing LocalFolder::read(const std::filesystem::path& folder) {
    Listing listing;
    const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
    if (!dir) {
        listing.problem = std::strerror(errno);
        return listing;
    }
    while (const dirent* found = readdir(dir.get())) {
        const std::string name = found->d_name;
        if (name == "." || name == "..") continue;
        listing.items.push_back(entry(folder / name));
    }
    return listing;
}

FileItem LocalFolder::entry(const std::filesystem::path& path) {
    FileItem item;
    item.name = path.filename().string();
    item.hasTime = true;
    item.size = 0;
    struct stat info {};
    // stat() follows links, so a link to a folder counts as a folder. A broken link falls back to
    // lstat(), which gives the link's own size and date. If both fail, as when the entry has just
    // been deleted, the item keeps its name with size 0.
    if (stat(path.c_str(), &info) != 0 && lstat(path.c_str(), &info) != 0) return item;
    item.isDirectory = S_ISDIR(info.st_mode);
    item.size = item.isDirectory ? -1 : static_cast<std::int64_t>(info.st_size);
    item.date = std::chrono::sys_seconds(std::chrono::seconds(info.st_mtim.tv_sec));
    return item;
}

std::vector<FileItem> LocalFolder::volumes() {
    std::vector<FileItem> drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!isBrowsableVolume(volume)) continue;
        FileItem drive;
        const QString name = volume.name().isEmpty() ? volume.rootPath() : volume.name();
        drive.name = name.toStdString();
        drive.isDirectory = true;
        drive.hasTime = true;
        drive.isDrive = true;
        // The name may be a volume label and not a path, so the root path is kept beside it.
        drive.fullPath = volume.rootPath().toStdString();
        drives.push_back(drive);
    }
    return drives;
}

} // namespace qarvo
