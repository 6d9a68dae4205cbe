/*
 * Walks a folder's names from the first to the last, looking each one up under the id of the node
 * before it and adding what is missing.
 */
#include "FTP/FolderSet.h"

#include <functional>

namespace qarvo {

std::size_t FolderSet::KeyHash::operator()(const Key& key) const {
    return std::hash<std::string>()(key.name) * 31 + key.parent;
}

bool FolderSet::insert(std::string_view folder) {
    // Id 0 is the parent of the first name.
    std::uint32_t parent = 0;
    Node* node = nullptr;
    for (std::size_t start = 0;;) {
        const std::size_t slash = folder.find('/', start);
        const auto [at, added] =
            nodes_.try_emplace(Key{parent, std::string(folder.substr(start, slash - start))},
                               Node{static_cast<std::uint32_t>(nodes_.size() + 1), false});
        node = &at->second;
        parent = node->id;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // After "/a/b" took ids 1 (the empty name), 2 and 3, "/a" ends at node 2, not yet walked, so
    // it still counts as new.
    if (node->walked) return false;
    node->walked = true;
    return true;
}

} // namespace qarvo
