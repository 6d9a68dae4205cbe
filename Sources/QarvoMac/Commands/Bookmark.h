#pragma once
// One folder bookmark of a host: a local folder, a remote folder or one of each, kept in the host
// settings as one line of text ("L local", "H remote", "W local <> remote") that is also what the
// user sees in the bookmark list and menu.
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

struct Bookmark {
    std::string local{};
    std::string remote{};

    static constexpr std::string_view separator = " <> ";

    // The bookmark of a stored line; none for an empty line. Nothing is trimmed; a line of no
    // known form is a remote folder, prefix and all.
    static std::optional<Bookmark> read(const std::string& line);
    std::string line() const;

    static std::vector<Bookmark> readAll(const std::vector<std::string>& lines);
    static std::vector<std::string> lines(const std::vector<Bookmark>& bookmarks);

    bool operator==(const Bookmark&) const = default;
};

} // namespace qarvo
