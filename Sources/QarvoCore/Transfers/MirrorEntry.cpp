#include "Transfers/MirrorEntry.h"

#include <algorithm>

namespace qarvo {

namespace {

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
    const std::string prefix = entries[index].path + "/";
    const std::size_t folderDepth = depth(entries[index].path);
    for (std::size_t i = index + 1; i < entries.size(); ++i) {
        MirrorEntry& entry = entries[i];
        if (entry.isDirectory && depth(entry.path) <= folderDepth) return;
        if (entry.path.compare(0, prefix.size(), prefix) != 0) return;
        entry.flag = false;
    }
}

std::string MirrorEntry::name() const {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace qarvo
