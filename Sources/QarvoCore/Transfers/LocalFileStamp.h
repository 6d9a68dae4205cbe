#pragma once
// What a finished download leaves on the local file besides its bytes: the source's modification
// time and the mark of a file that came from the network.
#include <chrono>
#include <filesystem>
#include <string>

namespace qarvo {

struct LocalFileStamp {
    // The extended attribute of the mark, in the user namespace Linux allows to ordinary files.
    static inline const std::string quarantineAttribute = "user.com.apple.quarantine";

    // Sets the modification time (the access time stays); false when it cannot be set.
    static bool setModificationTime(const std::filesystem::path& file, std::chrono::sys_seconds time);
    // "0081;" + the time as eight hexadecimal digits + ";Qarvo Mac;"
    static std::string quarantineValue(std::chrono::sys_seconds now);
    // Writes the mark with the current time; false when the file system takes no such attribute.
    static bool markDownloaded(const std::filesystem::path& file);
};

} // namespace qarvo
