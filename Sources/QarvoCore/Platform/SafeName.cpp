#include "Platform/SafeName.h"

namespace qarvo {

bool SafeName::isSingleComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Two memchr scans: find_first_of tests every byte against the set one by one.
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

void SafeName::report(std::vector<std::string>& reported, std::string name, bool isDirectory) {
    const bool selfOrParent = isDirectory && (name == "." || name == "..");
    if (!selfOrParent && reported.size() < maximumReported) reported.push_back(std::move(name));
}

} // namespace qarvo
