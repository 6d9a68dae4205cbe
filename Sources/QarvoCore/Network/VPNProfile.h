#pragma once
// An IKEv2 entry as a configuration profile: an XML property list with one VPN payload, fresh
// identifiers every time. Touches no file.
#include "Network/NetworkServiceEditor.h"

#include <string>

namespace qarvo {

struct VPNProfile {
    // The reverse-DNS name the profile identifiers start with.
    static inline const std::string bundleIdentifier = "jp.qarvo.mac";

    static std::string data(const NetworkServiceEditor::Entry& entry);
};

} // namespace qarvo
