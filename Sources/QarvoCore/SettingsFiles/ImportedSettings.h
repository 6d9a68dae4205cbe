#pragma once
// Everything read from one settings file: hosts, default host, options with the connection history,
// the passwords by account (the ids of the records they belong to), and what the file recorded.
#include "Settings/HostNode.h"
#include "Settings/Options.h"

#include <map>
#include <string>
#include <vector>

namespace qarvo {

struct ImportedSettings {
    std::vector<HostNode> nodes;
    HostSetting defaultSetting;
    Options options;
    std::map<std::string, std::string> passwords;
    int currentHost = 0;
    int version = 0;
};

} // namespace qarvo
