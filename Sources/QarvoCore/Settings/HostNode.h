#pragma once
// One entry of the user's host tree: a host, or a named group holding further entries in order.
#include "Settings/HostSetting.h"

#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace qarvo {

struct HostNode;

struct HostGroup {
    std::string name;
    std::vector<HostNode> children;
};

struct HostNode {
    // The deepest a group may lie (0 at the top): settings files that nest deeper are refused, so
    // that every walk of a tree and every file written from it stays small.
    static constexpr int maxDepth = 128;

    std::variant<HostSetting, HostGroup> value;

    static HostNode host(HostSetting setting);
    static HostNode group(std::string name, std::vector<HostNode> children = {});

    bool isHost() const { return std::holds_alternative<HostSetting>(value); }
    const HostSetting* asHost() const { return std::get_if<HostSetting>(&value); }
    HostSetting* asHost() { return std::get_if<HostSetting>(&value); }
    const HostGroup* asGroup() const { return std::get_if<HostGroup>(&value); }
    HostGroup* asGroup() { return std::get_if<HostGroup>(&value); }

    // A group's name, or a host's displayName().
    std::string title() const;

    // {"host": {...}} or {"children": [...], "group": name} (HostTreeJSON writes them). A node that is
    // neither throws RecordDecodeError; a group whose children cannot all be read keeps none of them and sets
    // `lostChildren`, so the caller can keep the original file before it is rewritten.
    static HostNode fromJson(const nlohmann::json& value, bool& lostChildren);

    friend bool operator==(const HostNode& a, const HostNode& b);
};

} // namespace qarvo
