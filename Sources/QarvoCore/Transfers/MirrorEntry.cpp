/*
 * Helpers for a walk's flat entry list, used when excluding a folder must also exclude its
 * contents.
 */
#include "Transfers/MirrorEntry.h"

#include <algorithm>

namespace qarvo {

namespace {

// Counts names rather than slashes, so "a/b" and "a//b" both give 2.
std::size_t depth(const std::string& path) {
    std::size_t count = 0;
    bool inName = false;
    for (char c : path) {
        if (c == '/') {
            inName = false;
        } else if (!inName) {
            inName = true;
            ++count;
        }
    }
    return count;
}

} // namespace

void MirrorEntry::clearFlagsBelow(std::vector<MirrorEntry>& entries, std::size_t index) {
    if (index >= entries.size()) return;
    // The added slash keeps siblings apart: below "a/b", "a/b/c" is cleared but "a/bc" ends the
    // run. Stopping at the first outsider is right only while the entries keep their walk order.
    const std::string prefix = entries[index].path + "/";
    const std::size_t folderDepth = depth(entries[index].path);
    for (std::size_t i = index + 1; i < entries.size(); ++i) {
        MirrorEntry& entry = entries[i];
        const std::string path = entry.path.string();
        if (entry.isDirectory && depth(path) <= folderDepth) return;
        if (path.compare(0, prefix.size(), prefix) != 0) return;
        entry.flag = false;
    }
}

std::string MirrorEntry::name() const {
    const std::string text = path.string();
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

} // namespace qarvo
