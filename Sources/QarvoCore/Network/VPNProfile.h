#pragma once
// An IKEv2 entry as a configuration profile: an XML property list with one VPN payload, fresh
// identifiers every time. Touches no file.
#include "Network/NetworkServiceEditor.h"

#include <string>

namespace qarvo {

struct VPNProfile {
    // The profile's identifiers start with the application's reverse-DNS identifier.
    static std::string data(const NetworkServiceEditor::Entry& entry, const std::string& bundleIdentifier);
};

} // namespace qarvo
