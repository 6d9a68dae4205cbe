#include "Platform/SafeName.h"

namespace qarvo {

bool SafeName::isSingleComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Two memchr scans: find_first_of tests every byte against the set one by one.
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

} // namespace qarvo
