#pragma once
// The file behind one settings store. Writes are atomic and private (0600: the stores may hold
// user names, addresses and, when edited by hand, passwords). A file that exists but could not be
// decoded is moved aside once, before the first save would replace it, so nothing the user had is
// lost silently.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qarvo {

class StoreFile {
public:
    // <directory>/<name>, the default folder being AppPaths::applicationSupport(); the folder is
    // created when missing.
    StoreFile(const std::optional<std::filesystem::path>& directory, const std::string& name);

    const std::filesystem::path& path() const { return path_; }

    // Reads the file and hands its contents to `decode`, which returns whether it understood all
    // of them; it may throw the JSON library's errors or RecordDecodeError. A file that cannot be
    // read or decoded counts as damaged. True when `decode` took the contents.
    bool readInto(const std::function<bool(const std::string&)>& decode);
    // Sets a damaged file aside, then writes the contents atomically. False when nothing was
    // written; a damaged file that cannot be set aside is never overwritten.
    bool write(const std::string& contents);

private:
    // The whole file, or none when it cannot be read.
    std::optional<std::string> read() const;
    bool setAside();

    std::filesystem::path path_;
    bool damaged_ = false;
};

} // namespace qarvo
