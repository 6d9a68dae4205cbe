#pragma once
// The one file-name matcher of the system: "*" and "?" wildcards, whole name, ignoring case.
#include <string>

namespace qarvo {

struct Wildcard {
    // True when the whole name matches the whole pattern. Characters are user-perceived
    // characters compared after lower-casing, canonically equivalent forms being equal. Only the
    // latest "*" is kept as the backtrack point, so the work stays proportional to the product of
    // the lengths.
    static bool match(const std::string& pattern, const std::string& name);
};

} // namespace qarvo
