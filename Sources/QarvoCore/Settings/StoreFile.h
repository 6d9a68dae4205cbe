#pragma once
// The file behind one settings store. Writes are atomic and private (0600: the stores may hold
// user names, addresses and, when edited by hand, passwords). A file that exists but could not be
// decoded is moved aside once, before the first save would replace it, so nothing the user had is
// lost silently.
#include <filesystem>
#include <optional>
#include <string>

namespace qarvo {

class StoreFile {
public:
    explicit StoreFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // The whole file, or none when it cannot be read.
    std::optional<std::string> read() const;
    // Remembers that the contents on disk were not (wholly) understood.
    void markDamaged() { damaged_ = true; }
    void markSound() { damaged_ = false; }
    // Sets a damaged file aside, then writes the contents atomically. False when nothing was
    // written; a damaged file that cannot be set aside is never overwritten.
    bool write(const std::string& contents);

private:
    bool setAside();

    std::filesystem::path path_;
    bool damaged_ = false;
};

} // namespace qarvo
