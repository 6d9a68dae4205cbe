#pragma once
// The host tree as a FileZilla 3 site-manager document, with hosts, groups and passwords.
#include "Settings/HostNode.h"
#include "SettingsFiles/SettingsWriter.h"

#include <string>
#include <vector>

namespace qarvo::SettingsIO {

// The local time zone's offset from UTC in minutes without daylight saving, with the Windows sign
// (UTC equals local standard time plus the bias).
int standardBias();
// The document's bytes: UTF-8 with a byte-order mark, CR LF line ends. With `includePasswords`,
// asks for each host's password once, in document order; without, asks for none and FileZilla
// asks for each password when it connects.
std::string fileZillaXML(const std::vector<HostNode>& nodes, const PasswordSource& password, int timeZoneBias,
                         bool includePasswords);

} // namespace qarvo::SettingsIO
