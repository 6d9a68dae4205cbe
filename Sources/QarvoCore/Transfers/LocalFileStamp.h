#pragma once
// What a finished download leaves on the local file besides its bytes: the source's modification
// time and the address it came from.
#include <chrono>
#include <filesystem>
#include <string>

namespace qarvo {

struct LocalFileStamp {
    // The desktop's extended attribute for a file's origin, as browsers and curl --xattr set it.
    static inline const std::string originAttribute = "user.xdg.origin.url";

    // Sets the modification time (the access time stays); false when it cannot be set.
    static bool setModificationTime(const std::filesystem::path& file, std::chrono::sys_seconds time);
    // Records the remote file's address; false when the file system takes no such attribute.
    static bool markDownloaded(const std::filesystem::path& file, const std::string& originURL);
};

} // namespace qarvo
