#pragma once
// Checks that a name supplied by a server can stand as one component of a local or remote path,
// so that a hostile listing cannot steer a later download or delete outside its folder.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qarvo {

struct SafeName {
    // True when the name is not empty, holds no "/" and no NUL, and is neither "." nor "..".
    static bool isSingleComponent(std::string_view name);
    // Adds a name a listing left out to the names the user is told of. A folder's own "." and ".."
    // are no news; a hostile listing cannot make the list grow without bound.
    static void report(std::vector<std::string>& reported, std::string name, bool isDirectory);
    static constexpr std::size_t maximumReported = 100;
};

} // namespace qarvo
