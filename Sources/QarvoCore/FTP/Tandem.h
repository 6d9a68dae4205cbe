#pragma once
// The rules of HP NonStop hosts: which file code marks a text file, which paths are Guardian
// paths, and the file-code and extents suffix an upload's STOR name carries.
#include <cstdint>
#include <optional>
#include <string>

namespace qarvo {

struct Tandem {
    struct Extents {
        std::int64_t primary = 4;
        std::int64_t secondary = 28;
        std::int64_t max = 978;
        bool operator==(const Extents&) const = default;
    };

    static constexpr Extents defaultExtents{4, 28, 978};
    static constexpr std::int64_t sizeThreshold = 56'025'088;
    static constexpr double extentDivisor = 1'502'208.0;
    static constexpr int textFileCode = 101;

    static Extents extents(std::int64_t size);
    static std::string storSuffix(int fileCode, std::int64_t size, bool ascii);
    // An empty path, a folder the server would not name, is no Guardian folder: nothing says it is.
    static bool isGuardian(const std::string& path) { return !path.empty() && path.front() != '/'; }
    static bool isAscii(std::optional<int> fileCode) { return fileCode == textFileCode; }
};

} // namespace qarvo
