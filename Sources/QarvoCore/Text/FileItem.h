#pragma once
// One entry of a folder listing (remote or local): a file, a folder or a symbolic link with the
// few attributes a listing can tell.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qarvo {

struct FileItem {
    // The name without any folder part; for a Unix-style link, the text before " -> ".
    std::string name{};
    bool isDirectory = false;
    bool isLink = false;
    // Bytes; -1 when the listing gives no size.
    std::int64_t size = -1;
    // Whole seconds: no listing gives less, and the range covers every year a listing can show.
    std::optional<std::chrono::sys_seconds> date{};
    // False when the listing gave only a calendar date (date then stands at local midnight).
    bool hasTime = false;
    // The nine Unix permission bits (owner read is 0400); higher bits may be present but never show.
    std::optional<std::int64_t> permissions{};
    std::string owner{};
    bool isDrive = false;
    std::optional<std::string> fullPath{};
    // The NonStop file code (101 marks a text file); only the NonStop listing format sets it.
    std::optional<std::int64_t> fileCode{};
    // False where the listing counts blocks or records (the mainframe formats): such a size says
    // nothing of how many bytes a download brings.
    bool sizeInBytes = true;

    // The text after the name's last ".", case kept; empty without one.
    std::string kind() const;
    // Nine letters in the manner of "rwxr-xr-x"; empty without permissions.
    std::string permissionString() const;

    bool operator==(const FileItem&) const = default;
};

} // namespace qarvo
