#pragma once
// A path kept as the path of its parent plus its own tail, the parent's text shared, not copied:
// a walk of a deep tree builds hundreds of thousands of paths that differ only in their last name,
// and full copies of each would cost as much as the whole tree's text over and over.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qarvo {

class SharedPath {
public:
    SharedPath() = default;
    SharedPath(std::string text);
    SharedPath(const char* text) : SharedPath(std::string(text)) {}
    SharedPath(const std::filesystem::path& path) : SharedPath(path.string()) {}

    // The parent's text followed by `tail` (for example "/" and a name).
    static SharedPath extended(const SharedPath& parent, std::string_view tail);

    std::string string() const;
    std::filesystem::path path() const { return string(); }
    operator std::string() const { return string(); }
    operator std::filesystem::path() const { return path(); }
    bool empty() const { return !node_; }

    friend bool operator==(const SharedPath& a, const SharedPath& b);
    friend bool operator==(const SharedPath& a, const std::string& b) { return a.string() == b; }
    friend bool operator==(const SharedPath& a, const char* b) { return a.string() == b; }
    friend bool operator==(const SharedPath& a, const std::filesystem::path& b) { return a.path() == b; }
    friend std::string operator+(const std::string& a, const SharedPath& b) { return a + b.string(); }
    friend std::string operator+(const char* a, const SharedPath& b) { return a + b.string(); }
    friend std::string operator+(const SharedPath& a, const std::string& b) { return a.string() + b; }
    friend std::string operator+(const SharedPath& a, const char* b) { return a.string() + b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedPath& path);

    class Rebase;

private:
    struct Node {
        std::shared_ptr<const Node> parent;
        std::string tail;
    };
    explicit SharedPath(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

    // Null for the empty path.
    std::shared_ptr<const Node> node_;
};

// Paths below one root made again below another, each tail changed on the way, so that a tree's
// paths keep sharing their folders' text there: a folder's new path is made once, and everything
// below it extends that.
class SharedPath::Rebase {
public:
    // A path's own tail below the new root (`first`: the tail that starts the path); none when the
    // name cannot stand there, which leaves out everything below it too.
    using Tail = std::function<std::optional<std::string>(std::string_view tail, bool first)>;

    Rebase(SharedPath root, Tail tail) : root_(std::move(root)), tail_(std::move(tail)) {}
    std::optional<SharedPath> operator()(const SharedPath& path) { return of(path.node_); }

private:
    std::optional<SharedPath> of(const std::shared_ptr<const Node>& node);

    SharedPath root_;
    Tail tail_;
    std::unordered_map<const Node*, std::optional<SharedPath>> made_;
};

} // namespace qarvo
