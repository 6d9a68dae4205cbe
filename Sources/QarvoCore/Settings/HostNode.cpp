/*
 * Builds, reads and compares the entries of the host tree. Reading recurses from fromJson()
 * through childrenFromJson() and back, with one lostChildren flag passed by reference through all
 * levels, so a loss deep in the tree reaches the outermost caller. Comparison recurses in the same
 * way through the child vectors.
 */
#include "Settings/HostNode.h"

#include "Settings/CanonicalText.h"
#include "Settings/RecordDecodeError.h"

namespace qarvo {

namespace {

// The first unreadable element throws and drops the siblings already read.
std::vector<HostNode> childrenFromJson(const nlohmann::json& value, bool& lostChildren) {
    std::vector<HostNode> children;
    for (const auto& element : value)
        children.push_back(HostNode::fromJson(element, lostChildren));
    return children;
}

} // namespace

HostNode HostNode::host(HostSetting setting) {
    return HostNode{std::move(setting)};
}

HostNode HostNode::group(std::string name, std::vector<HostNode> children) {
    return HostNode{HostGroup{std::move(name), std::move(children)}};
}

std::string HostNode::title() const {
    if (auto setting = asHost()) return setting->displayName();
    // The variant has two alternatives, so a node that is no host has a group here.
    return asGroup()->name;
}

HostNode HostNode::fromJson(const nlohmann::json& value, bool& lostChildren) {
    if (!value.is_object()) throw RecordDecodeError("a host tree entry is not a JSON object");
    // A "host" that is not an object does not end the reading; the entry may still pass as a
    // group.
    if (auto host = value.find("host"); host != value.end() && host->is_object())
        return HostNode::host(HostSetting::fromJson(*host));
    auto name = value.find("group");
    if (name == value.end() || !name->is_string())
        throw RecordDecodeError("a host tree entry is neither a host nor a group");
    // A bad child empties only its own group; the rest of the tree still loads.
    std::vector<HostNode> children;
    auto list = value.find("children");
    if (list == value.end() || !list->is_array()) {
        // A missing list is simply an empty group; one of another type, null included, counts as a
        // loss.
        lostChildren = lostChildren || list != value.end();
    } else {
        try {
            // Assigned only after the whole list was read, so a throw leaves the group empty.
            children = childrenFromJson(*list, lostChildren);
        } catch (const RecordDecodeError&) {
            lostChildren = true;
        }
    }
    return HostNode::group(name->get<std::string>(), std::move(children));
}

bool operator==(const HostNode& a, const HostNode& b) {
    if (auto x = a.asHost()) {
        auto y = b.asHost();
        return y && *x == *y;
    }
    auto x = a.asGroup();
    auto y = b.asGroup();
    return y && CanonicalText::equal(x->name, y->name) && x->children == y->children;
}

} // namespace qarvo
