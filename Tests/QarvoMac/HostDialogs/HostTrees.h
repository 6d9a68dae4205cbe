/*
 * Turns short strings into host trees and trees back into strings, so that a table can hold input
 * and expected result as text. parseTree and describe recurse in step with the brackets: tree("a
 * G[b c]") gives a host and a group, and describe gives "a G[b c]" again. The dialog's item lists
 * are first made into nodes, so both forms print alike.
 */
#pragma once
// Host trees written as text for tables: hosts by name, groups as "Name[ ... ]".
#include "HostDialogs/HostTreeItem.h"
#include "Settings/HostNode.h"

#include <string>
#include <vector>

namespace qarvo::test {

inline HostSetting namedHost(const std::string& name) {
    HostSetting host;
    host.hostName = name;
    host.hostAdrs = name + ".example.net";
    return host;
}

// "a G[b c] d": a, a group G holding b and c, then d.
inline std::vector<HostNode> parseTree(const std::string& text, std::size_t& at) {
    // The nested calls share one position, so the caller goes on right after the bracket its group
    // ended with.
    std::vector<HostNode> nodes;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        if (text[at] == ']') {
            // The bracket is consumed here, by the level it closes; at the top level it ends the
            // parse.
            ++at;
            break;
        }
        std::string name;
        while (at < text.size() && text[at] != ' ' && text[at] != '[' && text[at] != ']')
            name += text[at++];
        if (at < text.size() && text[at] == '[') {
            ++at;
            nodes.push_back(HostNode::group(name, parseTree(text, at)));
        } else {
            nodes.push_back(HostNode::host(namedHost(name)));
        }
    }
    return nodes;
}

inline std::vector<HostNode> tree(const std::string& text) {
    std::size_t at = 0;
    return parseTree(text, at);
}

inline std::string describe(const std::vector<HostNode>& nodes) {
    std::string text;
    for (const HostNode& node : nodes) {
        if (!text.empty()) text += ' ';
        if (const HostGroup* group = node.asGroup())
            text += group->name + "[" + describe(group->children) + "]";
        else
            text += node.asHost()->hostName;
    }
    return text;
}

inline std::string idOf(const std::vector<HostNode>& nodes, const std::string& name) {
    for (const HostNode& node : nodes) {
        // Searches depth first and returns the first match; group names are not compared, and an
        // unknown name gives "".
        if (const HostSetting* host = node.asHost(); host && host->hostName == name) return host->id;
        if (const HostGroup* group = node.asGroup())
            if (std::string id = idOf(group->children, name); !id.empty()) return id;
    }
    return "";
}

inline std::string describe(const HostTreeItem::List& items) {
    return describe(HostTreeItem::makeNodes(items));
}

} // namespace qarvo::test
