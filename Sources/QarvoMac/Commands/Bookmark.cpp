/*
 * Turns bookmarks into stored lines and back, choosing the form by the prefix on reading and by
 * which side is empty on writing.
 */
#include "Commands/Bookmark.h"

namespace qarvo {

std::optional<Bookmark> Bookmark::read(const std::string& line) {
    if (line.empty()) return std::nullopt;
    if (line.starts_with("W ")) {
        // From the prefix's own blank, so that "W <> x" has an empty local part.
        if (const auto at = line.find(separator, 1); at != std::string::npos)
            return Bookmark{line.substr(2, at > 2 ? at - 2 : 0), line.substr(at + separator.size())};
    }
    if (line.starts_with("L ")) return Bookmark{line.substr(2), ""};
    if (line.starts_with("H ")) return Bookmark{"", line.substr(2)};
    return Bookmark{"", line};
}

std::string Bookmark::line() const {
    // Tested first, so a bookmark with both sides empty becomes "L ".
    if (remote.empty()) return "L " + local;
    if (local.empty()) return "H " + remote;
    return "W " + local + std::string(separator) + remote;
}

std::vector<Bookmark> Bookmark::readAll(const std::vector<std::string>& lines) {
    std::vector<Bookmark> bookmarks;
    for (const std::string& line : lines)
        if (auto bookmark = read(line)) bookmarks.push_back(std::move(*bookmark));
    return bookmarks;
}

std::vector<std::string> Bookmark::lines(const std::vector<Bookmark>& bookmarks) {
    std::vector<std::string> lines;
    for (const Bookmark& bookmark : bookmarks)
        lines.push_back(bookmark.line());
    return lines;
}

} // namespace qarvo
