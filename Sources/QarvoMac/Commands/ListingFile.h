#pragma once
// The rows of a pane as a plain-text listing for a viewer: one line per entry, "d" or "-" with the
// permission letters, the owner, the size, the date to the minute and the name, one blank between
// fields (an empty field keeps its blanks).
#include "Text/FileItem.h"

#include <string>
#include <vector>

namespace qarvo {

struct ListingFile {
    static inline const std::string fileName = "_qarvo.lst";

    static std::string line(const FileItem& item);
    // The lines joined by line feeds, none after the last.
    static std::string text(const std::vector<FileItem>& items);
};

} // namespace qarvo
