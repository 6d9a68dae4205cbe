/*
 * Builds the sample hosts, network entries and host-key line out of the constants in the header.
 * Display names go through L on each call, so a sample takes the language in force when it is
 * built, and fields left unset keep the defaults of their types.
 */
#include "SelfTests/DemoValues.h"

#include "Settings/AppLanguage.h"

namespace qarvo {

HostNode DemoValues::host(const std::string& japanese, const std::string& english,
                          const std::string& address) {
    HostSetting setting;
    setting.hostName = L(japanese, english);
    setting.hostAdrs = address;
    setting.userName = user;
    return HostNode::host(setting);
}

using Kind = NetworkServiceEditor::Kind;

std::string DemoValues::dialupName() {
    return L("フレッツ光", "Fiber PPPoE");
}

std::string DemoValues::vpnName() {
    return L("会社の VPN", "Office VPN");
}

NetworkServiceEditor::Entry DemoValues::pppoeSample(const std::string& name) {
    NetworkServiceEditor::Entry entry;
    entry.name = name;
    entry.kind = Kind::pppoe;
    entry.user = providerAccount;
    entry.password = entryPassword;
    return entry;
}

NetworkServiceEditor::Entry DemoValues::modemSample() {
    NetworkServiceEditor::Entry entry;
    entry.name = L("プロバイダ (電話回線)", "ISP (phone line)");
    entry.kind = Kind::modem;
    entry.address = "0123456789";
    entry.user = phoneUser;
    entry.password = entryPassword;
    return entry;
}

NetworkServiceEditor::Entry DemoValues::l2tpSample(const std::string& name, const std::string& user) {
    NetworkServiceEditor::Entry entry;
    entry.name = name;
    entry.kind = Kind::l2tp;
    entry.address = vpnServer;
    entry.user = user;
    entry.password = entryPassword;
    entry.secret = sharedSecret;
    return entry;
}

// A SHA-256 digest has 32 bytes, which makes 43 base64 characters once the padding is dropped, so
// 43 letters give the line the length of a genuine fingerprint.
std::string DemoValues::hostKeyText() {
    return "ED25519 key fingerprint is SHA256:" + std::string(43, 'A') + ".";
}

} // namespace qarvo
