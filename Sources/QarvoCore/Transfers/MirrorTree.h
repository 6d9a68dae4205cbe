#pragma once
// What one mirror walk saw of a tree: its entries in walk order, and what it did not see in full,
// so that a mirror never deletes on the other side what this walk could not compare.
#include "Transfers/MirrorEntry.h"
#include "Transfers/SharedPath.h"

#include <string>
#include <vector>

namespace qarvo {

struct MirrorTree {
    std::vector<MirrorEntry> entries{};
    // Items a walk rule left out (dot files, hidden or unreadable items, folder links): the path
    // and everything below it are unknown.
    std::vector<SharedPath> skipped{};
    // Folders whose contents could not be read: everything below them is unknown ("" is the root).
    std::vector<SharedPath> unreadFolders{};
    // The step in seconds at which the tree's dates are exact: 60 for listings that give minutes.
    int datePrecision = 1;
    // Lines for the task log about what was left out.
    std::vector<std::string> notes{};
};

} // namespace qarvo
