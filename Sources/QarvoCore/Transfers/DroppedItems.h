#pragma once
// The entries that by-name downloads and drops hand to the requests: names typed into the
// by-name dialog, and files dropped from a file manager grouped by the folder they lie in.
#include "Text/FileItem.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qarvo {

struct DroppedItems {
    struct Folder {
        std::filesystem::path folder{};
        std::vector<FileItem> items{};
    };

    // Split at U+0020 only (tabs stay inside names); runs of blanks give no empty names.
    static std::vector<FileItem> typedNames(const std::string& text);
    // One group per parent folder, in the order the folders first appear, so every upload request
    // finds its items in the folder it was given.
    static std::vector<Folder> byFolder(const std::vector<std::filesystem::path>& files);
    // An entry with only a name and the folder flag: no size, no date.
    static FileItem named(const std::string& name, bool isDirectory);
};

} // namespace qarvo
