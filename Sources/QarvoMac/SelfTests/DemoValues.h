#pragma once
// The made-up values that the screenshot modes show: example host names, a demo user, obviously
// fake passwords and shared secrets, the sample network entries and a sample host key. None of
// them names a real account; no mode logs in with them.
#include "Network/NetworkConnection.h"
#include "Network/NetworkServiceEditor.h"
#include "Settings/HostNode.h"

#include <string>

namespace qarvo {

struct DemoValues {
    static inline const std::string webHost = "www.example.com";
    static inline const std::string officeHost = "files.example.com";
    static inline const std::string mirrorHost = "mirror.example.net";
    static inline const std::string blogHost = "blog.example.org";
    static inline const std::string jumpHost = "bastion.example.com";
    static inline const std::string vpnServer = "vpn.example.com";
    static inline const std::string user = "demo";
    static inline const std::string providerAccount = "demo@isp.example.jp";
    static inline const std::string phoneUser = "demo";
    // Placeholders of the lengths the pictures show: eight, six and six characters.
    static inline const std::string entryPassword = "xxxxxxxx";
    static inline const std::string sharedSecret = "xxxxxx";
    static inline const std::string hostPassword = "xxxxxx";

    static std::string dialupName();
    static std::string vpnName();
    static NetworkServiceEditor::Entry pppoeSample(const std::string& name);
    static NetworkServiceEditor::Entry modemSample();
    static NetworkServiceEditor::Entry l2tpSample(const std::string& name, const std::string& user);
    // An example host with the demo user and a name in the run's language.
    static HostNode host(const std::string& japanese, const std::string& english, const std::string& address);
    // A fingerprint line of the form ssh prints, standing for no real key.
    static std::string hostKeyText();
};

} // namespace qarvo
