/*
 * Builds the store's JSON text piece by piece while HostTreeWalk goes through the tree: its visit
 * callback opens each node, its leave callback closes each group. Host records and names are
 * dumped by the JSON library and shifted to their place. The callbacks share the growing text and
 * a stack with one flag per open list, so every group opened must be closed before its parent's
 * list goes on.
 */
#include "Settings/HostTreeJSON.h"

#include "Settings/HostTreeWalk.h"

namespace qarvo {

namespace {

// A tree level takes two JSON levels (the group object and its "children" array) below the two of
// the file's object and its "nodes" array.
constexpr std::size_t deepestIndentLevel = 2 * HostNode::maxDepth + 4;

std::string indent(std::size_t level) {
    return std::string(2 * std::min(level, deepestIndentLevel), ' ');
}

// The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would throw
// and lose the whole text.
std::string dumped(const nlohmann::json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The value's indented text, its inner lines moved in to `level`.
std::string valueAt(const nlohmann::json& value, std::size_t level) {
    const std::string text = dumped(value);
    const std::string lineStart = "\n" + indent(level);
    std::string moved;
    moved.reserve(text.size());
    // A line break inside a JSON string is dumped as an escape, so each raw one met here is layout
    // and may be followed by indentation.
    for (const char c : text) {
        if (c == '\n') {
            moved += lineStart;
        } else {
            moved += c;
        }
    }
    return moved;
}

class Writer {
public:
    std::string write(const std::vector<HostNode>& nodes, const HostSetting& defaultSetting) {
        text_ = "{\n" + indent(1) + "\"defaultSetting\": " + valueAt(defaultSetting.toJson(), 1) + ",\n" +
                indent(1) + "\"nodes\": [";
        listIsEmpty_ = {true};
        HostTreeWalk::forEach(
            nodes, [this](const HostNode& node, int depth) { writeNode(node, levelOf(depth)); },
            [this](const HostGroup& group, int depth) { closeGroup(group, levelOf(depth)); });
        closeList(1);
        text_ += "\n}\n";
        return std::move(text_);
    }

private:
    // Depth 0 gives level 2 and depth 1 level 4, since each group adds its object and its
    // "children" array.
    static std::size_t levelOf(int depth) { return 2 + 2 * static_cast<std::size_t>(depth); }

    void startItem(std::size_t level) {
        text_ += listIsEmpty_.back() ? "\n" : ",\n";
        listIsEmpty_.back() = false;
        text_ += indent(level) + "{\n" + indent(level + 1);
    }

    void writeNode(const HostNode& node, std::size_t level) {
        startItem(level);
        if (const HostSetting* host = node.asHost()) {
            text_ += "\"host\": " + valueAt(host->toJson(), level + 1) + "\n" + indent(level) + "}";
        } else {
            // The list stays open: the walk visits the children next, and closeGroup() pops the
            // flag pushed here.
            text_ += "\"children\": [";
            listIsEmpty_.push_back(true);
        }
    }

    // `level` is that of the line holding the list's key. An empty list gets no line break and
    // reads "[]".
    void closeList(std::size_t level) {
        if (!listIsEmpty_.back()) text_ += "\n" + indent(level);
        text_ += "]";
        listIsEmpty_.pop_back();
    }

    // The name follows the children because "children" sorts before "group". For a top-level group
    // at level 2, the bracket is indented by 6 spaces and the brace by 4.
    void closeGroup(const HostGroup& group, std::size_t level) {
        closeList(level + 1);
        text_ += ",\n" + indent(level + 1) + "\"group\": " + dumped(group.name) + "\n" + indent(level) + "}";
    }

    std::string text_;
    std::vector<bool> listIsEmpty_; // per open list: nothing written in it yet
};

} // namespace

std::string HostTreeJSON::write(const std::vector<HostNode>& nodes, const HostSetting& defaultSetting) {
    return Writer().write(nodes, defaultSetting);
}

} // namespace qarvo
