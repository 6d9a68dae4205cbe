/*
 * Converts the stored host nodes into linked, shared items that can be edited in place, and
 * converts them back. makeTree and makeNodes each recurse through the groups and keep the order of
 * members, so a tree that goes through both keeps its shape. Parent links exist only on the item
 * side and are not written back.
 */
#include "HostDialogs/HostTreeItem.h"

#include <algorithm>

namespace qarvo {

HostTreeItem::Ptr HostTreeItem::makeHost(HostSetting setting) {
    auto item = std::make_shared<HostTreeItem>();
    item->host = std::move(setting);
    return item;
}

HostTreeItem::Ptr HostTreeItem::makeGroup(std::string name) {
    auto item = std::make_shared<HostTreeItem>();
    item->groupName = std::move(name);
    return item;
}

std::string HostTreeItem::title() const {
    return host ? host->displayName() : groupName;
}

HostTreeItem::List HostTreeItem::makeTree(const std::vector<HostNode>& nodes, HostTreeItem* parent) {
    List items;
    items.reserve(nodes.size());
    for (const HostNode& node : nodes) {
        Ptr item;
        if (const HostSetting* setting = node.asHost()) {
            item = makeHost(*setting);
        } else {
            const HostGroup& group = *node.asGroup();
            item = makeGroup(group.name);
            // The members get a raw pointer to this group. It stays valid when the Ptr is moved
            // into the list below, since only the pointer moves, not the item.
            item->children = makeTree(group.children, item.get());
        }
        item->parent = parent;
        items.push_back(std::move(item));
    }
    return items;
}

HostNode HostTreeItem::makeNode(const HostTreeItem& item) {
    if (item.host) return HostNode::host(*item.host);
    return HostNode::group(item.groupName, makeNodes(item.children));
}

std::vector<HostNode> HostTreeItem::makeNodes(const List& items) {
    std::vector<HostNode> nodes;
    nodes.reserve(items.size());
    for (const Ptr& item : items)
        nodes.push_back(makeNode(*item));
    return nodes;
}

HostTreeItem* HostTreeItem::find(const std::string& id, const List& items) {
    for (const Ptr& item : items) {
        // A group has no host and so never matches itself; only its members are searched.
        if (item->host && item->host->id == id) return item.get();
        if (HostTreeItem* found = find(id, item->children)) return found;
    }
    return nullptr;
}

std::vector<HostTreeItem*> HostTreeItem::ancestors() const {
    std::vector<HostTreeItem*> chain;
    for (HostTreeItem* group = parent; group; group = group->parent)
        chain.push_back(group);
    // The walk collects the innermost group first, so the chain is turned round. A top-level item
    // gives an empty chain.
    std::reverse(chain.begin(), chain.end());
    return chain;
}

} // namespace qarvo
