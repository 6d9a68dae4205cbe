#pragma once
// A path kept as the path of its parent plus its own tail, the parent's text shared, not copied:
// a walk of a deep tree builds hundreds of thousands of paths that differ only in their last name,
// and full copies of each would cost as much as the whole tree's text over and over.
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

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

private:
    struct Node {
        std::shared_ptr<const Node> parent;
        std::string tail;
    };
    explicit SharedPath(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

    // Null for the empty path.
    std::shared_ptr<const Node> node_;
};

} // namespace qarvo
