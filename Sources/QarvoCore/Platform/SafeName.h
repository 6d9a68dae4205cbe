#pragma once
// Checks that a name supplied by a server can stand as one component of a local or remote path,
// so that a hostile listing cannot steer a later download or delete outside its folder.
#include <string_view>

namespace qarvo {

struct SafeName {
    // True when the name is not empty, holds no "/" and no NUL, and is neither "." nor "..".
    static bool isSingleComponent(std::string_view name);
};

} // namespace qarvo
