#pragma once
// Names under which another client keeps our hosts apart: a host without a name goes by its
// address (or "Site"), and a name already given in the same folder gets " (2)", " (3)" … until it
// is free. Follows the tree's folders as an export walks it.
#include "Settings/HostSetting.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qarvo::SettingsIO {

class SiteNames {
public:
    // WinSCP's session names are paths that ignore letter case, so there two groups of one name
    // under one parent are one folder; FileZilla keeps every folder and letter case apart.
    enum class Client { fileZilla, winSCP };

    explicit SiteNames(Client client) : client_(client) {}

    void enterFolder(const std::string& name);
    void leaveFolder();
    // The host's name in the current folder, now taken there.
    std::string take(const HostSetting& host);

private:
    using Key = std::pair<std::size_t, std::string>; // a folder's number and a name in it

    Key keyOf(const std::string& name) const;

    Client client_;
    std::vector<std::size_t> folders_{0}; // the open folders by number, the top one 0
    std::size_t folderCount_ = 0;
    std::map<Key, std::size_t> folderNumbers_; // WinSCP: by parent and name
    std::set<Key> taken_;
    std::map<Key, int> lastCopy_; // by wanted name: the last copy number given, 0 for none
};

} // namespace qarvo::SettingsIO
