#pragma once
// The copies a settings store set aside in its folder before replacing a file it could not read.
#include <filesystem>
#include <string>
#include <vector>

namespace qarvo::test {

inline std::vector<std::filesystem::path> asideFiles(const std::filesystem::path& folder,
                                                     const std::string& fileName) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(fileName + ".damaged-"))
            found.push_back(entry.path());
    return found;
}

} // namespace qarvo::test
