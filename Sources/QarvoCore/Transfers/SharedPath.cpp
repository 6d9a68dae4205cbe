/*
 * Builds paths as chains of immutable nodes, each holding its own tail and a shared pointer to its
 * parent. The full text is put together on request, and Rebase copies such chains below a new root
 * while keeping the sharing.
 */
#include "Transfers/SharedPath.h"

#include <ostream>
#include <vector>

namespace qarvo {

SharedPath::SharedPath(std::string text) {
    if (!text.empty()) node_ = std::make_shared<const Node>(Node{nullptr, std::move(text)});
}

SharedPath SharedPath::extended(const SharedPath& parent, std::string_view tail) {
    if (tail.empty()) return parent;
    return SharedPath(std::make_shared<const Node>(Node{parent.node_, std::string(tail)}));
}

std::string SharedPath::string() const {
    std::vector<const Node*> chain;
    std::size_t size = 0;
    // The chain runs from the last tail up to the first, so it is collected here and appended in
    // reverse below.
    for (const Node* node = node_.get(); node; node = node->parent.get()) {
        chain.push_back(node);
        size += node->tail.size();
    }
    std::string text;
    text.reserve(size);
    for (auto node = chain.rbegin(); node != chain.rend(); ++node)
        text += (*node)->tail;
    return text;
}

std::optional<SharedPath> SharedPath::Rebase::of(const std::shared_ptr<const Node>& node) {
    if (!node) return root_;
    // Refusals are remembered as well as paths. The keys are bare node addresses, so the source
    // paths must outlive this Rebase.
    if (const auto made = made_.find(node.get()); made != made_.end()) return made->second;
    std::optional<SharedPath> path = of(node->parent);
    if (path) {
        const std::optional<std::string> tail = tail_(node->tail, !node->parent);
        path = tail ? std::optional(extended(*path, *tail)) : std::nullopt;
    }
    made_.emplace(node.get(), path);
    return path;
}

bool operator==(const SharedPath& a, const SharedPath& b) {
    return a.node_ == b.node_ || a.string() == b.string();
}

std::ostream& operator<<(std::ostream& out, const SharedPath& path) {
    return out << path.string();
}

} // namespace qarvo
