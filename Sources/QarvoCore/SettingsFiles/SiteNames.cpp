/*
 * Hands out host names that are unique within a folder, as an export enters and leaves folders.
 * Calls to enterFolder and leaveFolder must pair up, because the innermost number on the stack
 * scopes each name.
 */
#include "SettingsFiles/SiteNames.h"

#include "SettingsFiles/TextDecoding.h"

#include <algorithm>

namespace qarvo::SettingsIO {

void SiteNames::enterFolder(const std::string& name) {
    if (client_ == Client::fileZilla) {
        folders_.push_back(++folderCount_);
        return;
    }
    // Re-entering a known WinSCP folder reuses its number, so names taken there earlier still
    // count.
    const auto [entry, added] = folderNumbers_.try_emplace(keyOf(name), folderCount_ + 1);
    if (added) ++folderCount_;
    folders_.push_back(entry->second);
}

void SiteNames::leaveFolder() {
    folders_.pop_back();
}

std::string SiteNames::take(const HostSetting& host) {
    const std::string wanted = host.displayName().empty() ? "Site" : host.displayName();
    // Counting on from the last copy of the same name keeps many equal names linear.
    int& copy = lastCopy_[keyOf(wanted)];
    std::string name = wanted;
    while (taken_.contains(keyOf(name))) {
        // The first clash gives 2, later ones 3, 4 and on.
        copy = std::max(copy, 1) + 1;
        name = wanted + " (" + std::to_string(copy) + ")";
    }
    taken_.insert(keyOf(name));
    return name;
}

SiteNames::Key SiteNames::keyOf(const std::string& name) const {
    return {folders_.back(), client_ == Client::winSCP ? TextDecoding::lowercased(name) : name};
}

} // namespace qarvo::SettingsIO
