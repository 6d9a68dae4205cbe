#pragma once
// A fresh temporary folder, removed with everything in it when the object goes.
#include <filesystem>
#include <string>

namespace qarvo::test {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "qarvo-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

// Reads a whole file as bytes in a string; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
// Writes a whole file, creating parent folders.
void writeFile(const std::filesystem::path& path, const std::string& contents);
// A download's hidden work file is left somewhere below the folder.
bool holdsPartFile(const std::filesystem::path& folder);

} // namespace qarvo::test
