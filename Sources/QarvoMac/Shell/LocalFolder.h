#pragma once
// Reads a local folder into list entries with POSIX calls, so names keep their bytes (also those
// that are not valid UTF-8), and lists the mounted volumes a user would browse.
#include "Text/FileItem.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

struct LocalFolder {
    struct Listing {
        std::vector<FileItem> items;
        // Why the folder could not be read, when it could not.
        std::optional<std::string> problem;
    };

    // The entries in the order the file system gives them, hidden ones included.
    static Listing read(const std::filesystem::path& folder);
    // One entry of a folder: a folder has size -1; a file whose size cannot be read has 0.
    static FileItem entry(const std::filesystem::path& path);
    // Drive entries for the mounted volumes, without pseudo file systems and snap images.
    static std::vector<FileItem> volumes();
};

} // namespace qarvo
