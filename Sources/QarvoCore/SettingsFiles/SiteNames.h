#pragma once
// Names under which another client keeps our hosts apart: a host without a name goes by its
// address (or "Site"), and a name already given in the same folder gets " (2)", " (3)" … until it
// is free.
#include "Settings/HostSetting.h"

#include <map>
#include <set>
#include <string>

namespace qarvo::SettingsIO {

class SiteNames {
public:
    // `ignoreCase` for clients whose names differ only beyond letter case (WinSCP's INI keys).
    explicit SiteNames(bool ignoreCase) : ignoreCase_(ignoreCase) {}

    // The host's name within `folder` (any text that tells the folders apart), now taken there.
    std::string take(const std::string& folder, const HostSetting& host);

private:
    bool isFree(const std::string& folder, const std::string& name) const;
    std::string keyOf(const std::string& folder, const std::string& name) const;

    bool ignoreCase_;
    std::set<std::string> taken_;
    std::map<std::string, int> lastCopy_; // by wanted name: the last copy number given, 0 for none
};

} // namespace qarvo::SettingsIO
