#pragma once
// The host list's editable mirror of the host tree: a host, or a named group with members. Items
// are shared by reference and always found by identity, never by value; the tree owns its items
// downwards and each item knows the group that holds it.
#include "Settings/HostNode.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class HostTreeItem {
public:
    using Ptr = std::shared_ptr<HostTreeItem>;
    using List = std::vector<Ptr>;

    std::optional<HostSetting> host;
    std::string groupName;
    List children;
    HostTreeItem* parent = nullptr; // not owned

    static Ptr makeHost(HostSetting setting);
    static Ptr makeGroup(std::string name);

    bool isGroup() const { return !host; }
    // The host's display name or the group's name.
    std::string title() const;

    static List makeTree(const std::vector<HostNode>& nodes, HostTreeItem* parent);
    static HostNode makeNode(const HostTreeItem& item);
    static std::vector<HostNode> makeNodes(const List& items);
    // The first host of that id, depth first, an item before its members.
    static HostTreeItem* find(const std::string& id, const List& items);
    // The groups holding the item, outermost first.
    std::vector<HostTreeItem*> ancestors() const;
};

} // namespace qarvo
