/*
 * Reads one folder without descending, pairs each name with its composed form, sorts by that key
 * and returns the names as the disk spells them.
 */
#include "Transfers/LocalFolder.h"

#include "Transfers/NameText.h"

#include <algorithm>

namespace qarvo {
namespace fs = std::filesystem;

std::optional<std::vector<std::string>> LocalFolder::sortedNames(const fs::path& folder) {
    std::vector<std::pair<std::string, std::string>> keyed;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        keyed.emplace_back(NameText::composed(name), std::move(name));
    }
    // Catches a failed open and a failure midway, so a partial list is never returned.
    if (error) return std::nullopt;
    // Names with equal composed forms fall back to their raw spelling, which keeps the order
    // stable between runs.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> names;
    names.reserve(keyed.size());
    for (auto& [key, name] : keyed)
        names.push_back(std::move(name));
    return names;
}

} // namespace qarvo
