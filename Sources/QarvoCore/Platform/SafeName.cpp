#include "Platform/SafeName.h"

namespace qarvo {

bool SafeName::isSingleComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

} // namespace qarvo
