#include "SettingsFiles/SiteNames.h"

#include "SettingsFiles/TextDecoding.h"

#include <algorithm>

namespace qarvo::SettingsIO {

std::string SiteNames::take(const std::string& folder, const HostSetting& host) {
    const std::string wanted = host.displayName().empty() ? "Site" : host.displayName();
    // Counting on from the last copy of the same name keeps many equal names linear.
    int& copy = lastCopy_[keyOf(folder, wanted)];
    std::string name = wanted;
    while (!isFree(folder, name)) {
        copy = std::max(copy, 1) + 1;
        name = wanted + " (" + std::to_string(copy) + ")";
    }
    taken_.insert(keyOf(folder, name));
    return name;
}

bool SiteNames::isFree(const std::string& folder, const std::string& name) const {
    return !taken_.contains(keyOf(folder, name));
}

std::string SiteNames::keyOf(const std::string& folder, const std::string& name) const {
    const std::string key = folder + '\0' + name;
    return ignoreCase_ ? TextDecoding::lowercased(key) : key;
}

} // namespace qarvo::SettingsIO
