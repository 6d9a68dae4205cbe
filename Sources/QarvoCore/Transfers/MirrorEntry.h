#pragma once
// One item of a tree that a mirror compares: its path below the tree's root, what it is, and the
// working flag the comparison clears for items that need nothing done.
#include "Transfers/SharedPath.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

struct MirrorEntry {
    // Names joined by "/", without a leading or trailing "/"; shared with the folder's own entry.
    SharedPath path;
    // A folder the walk descended into; a remote link never is one.
    bool isDirectory = false;
    // Local: bytes, 0 without; remote: as listed, -1 without.
    std::int64_t size = 0;
    std::optional<std::chrono::sys_seconds> date;
    // False when the listing gave only a day.
    bool hasTime = true;
    // Set by the walk; after the comparison it means create or transfer on the source side and
    // delete on the other.
    bool flag = true;
    // `size` counts bytes (not the blocks or records of a mainframe listing).
    bool sizeInBytes = true;

    // Clears the flags of the folder at `index`'s whole subtree, which in walk order is the run of
    // entries right after it; the folder keeps its own.
    static void clearFlagsBelow(std::vector<MirrorEntry>& entries, std::size_t index);
    // The last name of the path.
    std::string name() const;

    bool operator==(const MirrorEntry&) const = default;
};

} // namespace qarvo
