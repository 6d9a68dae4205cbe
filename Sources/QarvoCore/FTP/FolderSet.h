#pragma once
// The folders a walk has been in, kept as a tree of their "/"-separated names: the paths of a deep
// tree share all but their last name, so each folder costs about its own name, not its whole path.
// Any text splits and joins back the same way, so a folder in another form (VMS) is kept exactly.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qarvo {

class FolderSet {
public:
    // False when the folder is in the set already.
    bool insert(std::string_view folder);

private:
    struct Key {
        std::uint32_t parent;
        std::string name;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Node {
        std::uint32_t id;
        // False for a folder that only leads to one walked (its name is part of a walked path).
        bool walked;
    };

    std::unordered_map<Key, Node, KeyHash> nodes_;
};

} // namespace qarvo
