#pragma once
// What a file pane shows of a listing: the name filter, the dot-file rule, the sort by a pane's
// sort values (key in the low seven bits, 0x80 descending) and the leading ".." entry. No widgets,
// so the rules are tested on plain vectors.
#include "Text/FileItem.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qarvo {

struct FileListOrder {
    static constexpr int descending = 0x80;
    enum Key { name = 0, date = 1, size = 2, kind = 3, owner = 5 };

    struct Settings {
        std::string filter = "*";
        bool showDotFiles = true;
        int fileSort = 0;
        int dirSort = 0;
        bool parentAllowed = false;
    };

    // The filter's patterns: split at ";", trimmed of spaces and tabs, empty pieces dropped.
    static std::vector<std::string> patterns(const std::string& filter);
    static bool matchesFilter(const FileItem& item, const std::string& filter,
                              const std::vector<std::string>& patterns, bool showDotFiles);
    // Whether `a` goes before `b`: drives last, folders before files, then the key, then the name.
    static bool compareItems(const FileItem& a, const FileItem& b, int fileSort, int dirSort);
    // From the last "." to the end; empty without a "." or when the only "." leads the name.
    static std::string sortExtension(const std::string& name);
    // The rows to show: filtered, stably sorted, ".." first when allowed and no drive is listed.
    static std::vector<FileItem> arrange(const std::vector<FileItem>& allItems, const Settings& settings);

    // The file and folder sort after a click on a column header, or none for a column that does
    // not sort ("attr").
    static std::optional<std::pair<int, int>> sortAfterClick(const std::string& columnID, int fileSort);

    static FileItem parentEntry();
    static bool isParentEntry(const FileItem& item) { return item.isDirectory && item.name == ".."; }
};

} // namespace qarvo
