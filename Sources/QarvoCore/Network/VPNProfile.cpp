/*
 * Builds the profile in two layers and returns it as XML text. ikev2Settings() turns the entry
 * into the innermost dictionary, data() wraps that in a payload and the payload in the outer
 * profile, and PropertyList serialises the whole. Entry text goes in raw, because escaping happens
 * during serialisation.
 */
#include "Network/VPNProfile.h"

#include "Network/PropertyList.h"
#include "Settings/UUID.h"

namespace qarvo {

namespace {

PropertyList ikev2Settings(const NetworkServiceEditor::Entry& entry) {
    // A missing secret and an empty one count the same: the method becomes None and no
    // SharedSecret key is added.
    const bool hasSecret = entry.secret && !entry.secret->empty();
    PropertyList::Dictionary settings{
        {"RemoteAddress", entry.address},
        {"RemoteIdentifier", entry.group.empty() ? entry.address : entry.group},
        {"LocalIdentifier", entry.user},
        {"AuthenticationMethod", hasSecret ? "SharedSecret" : "None"},
    };
    if (hasSecret) settings.emplace_back("SharedSecret", *entry.secret);
    // Without a user name no extended authentication keys are written, even if a password is
    // present.
    if (!entry.user.empty()) {
        settings.emplace_back("ExtendedAuthEnabled", 1);
        settings.emplace_back("AuthName", entry.user);
        if (entry.password && !entry.password->empty())
            settings.emplace_back("AuthPassword", *entry.password);
    }
    return settings;
}

} // namespace

std::string VPNProfile::data(const NetworkServiceEditor::Entry& entry, const std::string& bundleIdentifier) {
    // The payload's identifier is this one plus .payload, so the two differ but share a prefix.
    const std::string identifier = bundleIdentifier + ".vpn." + UUID::make();
    const std::string payloadUUID = UUID::make();
    const std::string profileUUID = UUID::make();
    const PropertyList::Dictionary payload{
        {"PayloadType", "com.apple.vpn.managed"},
        {"PayloadVersion", 1},
        {"PayloadIdentifier", identifier + ".payload"},
        {"PayloadUUID", payloadUUID},
        {"PayloadDisplayName", "VPN (" + entry.name + ")"},
        {"UserDefinedName", entry.name},
        {"VPNType", "IKEv2"},
        {"IKEv2", ikev2Settings(entry)},
    };
    const PropertyList profile = PropertyList::Dictionary{
        {"PayloadType", "Configuration"},
        {"PayloadVersion", 1},
        {"PayloadIdentifier", identifier},
        {"PayloadUUID", profileUUID},
        {"PayloadDisplayName", "Qarvo Mac VPN: " + entry.name},
        {"PayloadDescription", "Qarvo Mac で作った VPN の設定"},
        {"PayloadContent", PropertyList::Array{payload}},
    };
    return profile.xml();
}

} // namespace qarvo
