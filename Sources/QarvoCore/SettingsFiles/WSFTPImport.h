#pragma once
// The site list of a WS_FTP.INI file as hosts built on the default host settings.
#include "Settings/HostNode.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qarvo::SettingsIO {

struct WSFTPSites {
    std::vector<HostNode> nodes;                  // one host per site section, in file order
    std::map<std::string, std::string> passwords; // by host id, one for every host
};

// Bytes that are no WS_FTP.INI give whatever sections they hold, usually none. A site starts with
// an empty password (the default host's password is no secret of these sites), or the mail address
// for an anonymous one. Reads UTF-8 (with or without a byte-order mark), code page 932 and
// UTF-16; throws SettingsIOError (unreadable) only for UTF-16 text that does not decode.
WSFTPSites importWSFTP(std::string_view data, const HostSetting& defaultSetting,
                       const std::string& userMailAdrs);

} // namespace qarvo::SettingsIO
