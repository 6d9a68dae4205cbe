#pragma once
// Walks a host tree in pre-order with a stack of its own instead of recursion, so that no tree, however
// deep it nests, can overflow the thread's stack.
#include "Settings/HostNode.h"

#include <type_traits>
#include <vector>

namespace qarvo {

class HostTreeWalk {
public:
    // Calls `visit(node, depth)` for every node, a group before its children (depth 0 at the top),
    // and `leave(group, depth)` after a group's last child. Works on a const tree or a mutable one.
    template <class Nodes, class Visit, class Leave>
    static void forEach(Nodes& nodes, Visit&& visit, Leave&& leave) {
        using Node = std::remove_reference_t<decltype(nodes.front())>;
        using Group = std::conditional_t<std::is_const_v<Node>, const HostGroup, HostGroup>;
        struct Level {
            Nodes* nodes;
            std::size_t next;
            Group* group;
        };
        std::vector<Level> stack{{&nodes, 0, nullptr}};
        while (!stack.empty()) {
            Level& level = stack.back();
            const int depth = static_cast<int>(stack.size()) - 1;
            if (level.next == level.nodes->size()) {
                Group* const group = level.group;
                stack.pop_back();
                if (group) leave(*group, depth - 1);
                continue;
            }
            Node& node = (*level.nodes)[level.next++];
            visit(node, depth);
            if (Group* const group = node.asGroup()) stack.push_back({&group->children, 0, group});
        }
    }

    template <class Nodes, class Visit> static void forEach(Nodes& nodes, Visit&& visit) {
        forEach(nodes, visit, [](const HostGroup&, int) {});
    }
};

} // namespace qarvo
