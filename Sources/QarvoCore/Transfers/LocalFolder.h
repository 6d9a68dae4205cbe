#pragma once
// The names in a local folder in the order the walks use: code points of the composed names, so
// that "B" comes before "a" and a decomposed "Ä" sorts as the composed one does.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

struct LocalFolder {
    // None when the folder cannot be read.
    static std::optional<std::vector<std::string>> sortedNames(const std::filesystem::path& folder);
};

} // namespace qarvo
