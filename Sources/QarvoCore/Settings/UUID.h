#pragma once
// Random (version 4) UUIDs as text: the identities of hosts and connection-history entries.
#include <string>

namespace qarvo {

struct UUID {
    // 36 characters: upper-case hexadecimal digits in groups of 8-4-4-4-12 joined by hyphens.
    static std::string make();
};

} // namespace qarvo
