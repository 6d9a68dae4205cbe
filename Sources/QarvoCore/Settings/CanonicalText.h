#pragma once
// Unicode comparisons of UTF-8 texts: canonically equivalent texts (a precomposed letter and the
// same letter with a combining mark) are equal, as users expect of names they typed.
#include <string>
#include <string_view>
#include <vector>

namespace qarvo {

struct CanonicalText {
    static bool equal(std::string_view a, std::string_view b);
    static bool equal(const std::vector<std::string>& a, const std::vector<std::string>& b);
};

} // namespace qarvo
