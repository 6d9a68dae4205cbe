/*
 * Builds bare file entries from two kinds of user input, a line of typed names and a list of local
 * paths. Both routes end in `named`, which marks the size as unknown with -1.
 */
#include "Transfers/DroppedItems.h"

#include <algorithm>

namespace qarvo {
namespace fs = std::filesystem;

std::vector<FileItem> DroppedItems::typedNames(const std::string& text) {
    std::vector<FileItem> items;
    // For "a  b" the starts are 0, 2 and 3: the empty piece at 2 is dropped, and the last step to
    // 5 passes the length 4 and ends the loop.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t blank = text.find(' ', start);
        if (blank == std::string::npos) blank = text.size();
        if (blank > start) items.push_back(named(text.substr(start, blank - start), false));
        start = blank + 1;
    }
    return items;
}

std::vector<DroppedItems::Folder> DroppedItems::byFolder(const std::vector<fs::path>& files) {
    std::vector<Folder> groups;
    for (const auto& file : files) {
        // A path with a trailing slash has an empty filename: "/a/b/" becomes "/a/b", which gives
        // folder "/a" and name "b".
        const fs::path plain = file.has_filename() ? file : file.parent_path();
        const fs::path folder = plain.parent_path();
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const Folder& g) { return g.folder == folder; });
        if (group == groups.end()) group = groups.insert(groups.end(), Folder{folder, {}});
        std::error_code error;
        // With the error code, a path that cannot be examined counts as a file instead of
        // throwing.
        group->items.push_back(named(plain.filename().string(), fs::is_directory(plain, error)));
    }
    return groups;
}

FileItem DroppedItems::named(const std::string& name, bool isDirectory) {
    FileItem item;
    item.name = name;
    item.isDirectory = isDirectory;
    item.size = -1;
    item.hasTime = true;
    return item;
}

} // namespace qarvo
