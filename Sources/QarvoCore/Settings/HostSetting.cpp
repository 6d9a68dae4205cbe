/*
 * Loads, saves and compares host settings and derives the values a connection needs from them. One
 * field list drives fromJson(), toJson() and equality: each passes a visitor that gets a JSON key
 * and a member pointer and applies the pointer to its own object. The port and tunnel helpers work
 * from the stored fields without changing them, so a saved setting keeps what was entered.
 */
#include "Settings/HostSetting.h"

#include "Platform/StringHelpers.h"
#include "Settings/RecordCoding.h"
#include "Settings/RecordDecodeError.h"

#include <ctime>

namespace qarvo {

namespace {

// The stored fields with their JSON keys, in declaration order: the one list that decoding,
// encoding and equality share.
template <class Visit> void forEachField(Visit&& visit) {
    // A field left out of this list is neither loaded, saved nor compared. The keys are the stored
    // format, so renaming one cuts it off from values saved under the old key. The members differ
    // in type, which is why the visitors take the pointer as auto.
    visit("id", &HostSetting::id);
    visit("hostName", &HostSetting::hostName);
    visit("hostAdrs", &HostSetting::hostAdrs);
    visit("userName", &HostSetting::userName);
    visit("anonymous", &HostSetting::anonymous);
    visit("localInitDir", &HostSetting::localInitDir);
    visit("remoteInitDir", &HostSetting::remoteInitDir);
    visit("lastDir", &HostSetting::lastDir);
    visit("fireWall", &HostSetting::fireWall);
    visit("pasv", &HostSetting::pasv);
    visit("syncMove", &HostSetting::syncMove);
    visit("port", &HostSetting::port);
    visit("account", &HostSetting::account);
    visit("timeZone", &HostSetting::timeZone);
    visit("security", &HostSetting::security);
    visit("initCmd", &HostSetting::initCmd);
    visit("kanjiCode", &HostSetting::kanjiCode);
    visit("kanaCnv", &HostSetting::kanaCnv);
    visit("nameKanjiCode", &HostSetting::nameKanjiCode);
    visit("nameKanaCnv", &HostSetting::nameKanaCnv);
    visit("listCmdOnly", &HostSetting::listCmdOnly);
    visit("useMLSD", &HostSetting::useMLSD);
    visit("useNLST_R", &HostSetting::useNLST_R);
    visit("noFullPath", &HostSetting::noFullPath);
    visit("chmodCmd", &HostSetting::chmodCmd);
    visit("hostType", &HostSetting::hostType);
    visit("lsName", &HostSetting::lsName);
    visit("useNoEncryption", &HostSetting::useNoEncryption);
    visit("useFTPES", &HostSetting::useFTPES);
    visit("useFTPIS", &HostSetting::useFTPIS);
    visit("maxThreadCount", &HostSetting::maxThreadCount);
    visit("reuseCmdSkt", &HostSetting::reuseCmdSkt);
    visit("noPasvAdrs", &HostSetting::noPasvAdrs);
    visit("noopInterval", &HostSetting::noopInterval);
    visit("transferErrorMode", &HostSetting::transferErrorMode);
    visit("transferErrorReconnect", &HostSetting::transferErrorReconnect);
    visit("bookMark", &HostSetting::bookMark);
    visit("sortLocalFile", &HostSetting::sortLocalFile);
    visit("sortLocalDir", &HostSetting::sortLocalDir);
    visit("sortRemoteFile", &HostSetting::sortRemoteFile);
    visit("sortRemoteDir", &HostSetting::sortRemoteDir);
    visit("dialup", &HostSetting::dialup);
    visit("dialupAlways", &HostSetting::dialupAlways);
    visit("dialupNotify", &HostSetting::dialupNotify);
    visit("dialEntry", &HostSetting::dialEntry);
    visit("useSFTP", &HostSetting::useSFTP);
    visit("transferType", &HostSetting::transferType);
    visit("sshProtocol", &HostSetting::sshProtocol);
    visit("sshKeyFile", &HostSetting::sshKeyFile);
    visit("vpn", &HostSetting::vpn);
    visit("vpnAlways", &HostSetting::vpnAlways);
    visit("vpnNotify", &HostSetting::vpnNotify);
    visit("vpnEntry", &HostSetting::vpnEntry);
    visit("vpnDisconnect", &HostSetting::vpnDisconnect);
    visit("tunnel", &HostSetting::tunnel);
    visit("tunnelHost", &HostSetting::tunnelHost);
    visit("tunnelPort", &HostSetting::tunnelPort);
    visit("tunnelUser", &HostSetting::tunnelUser);
    visit("tunnelKeyFile", &HostSetting::tunnelKeyFile);
}

} // namespace

// The local offset from UTC in whole hours as of now, so it includes daylight saving time when
// that is in force.
std::int64_t HostSetting::defaultTimeZone() {
    // tzset() first: localtime_r need not notice a changed TZ by itself.
    tzset();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return 0;
    // Integer division drops the part hour towards zero: 32400 seconds give 9, 19800 give 5 and
    // -12600 give -3.
    return std::int64_t(local.tm_gmtoff) / 3600;
}

bool HostSetting::usesSSH() const {
    return sshProtocol == protocolSFTP || sshProtocol == protocolSCP;
}

bool HostSetting::usesTunnel() const {
    // The tunnel applies only to protocols other than SFTP and SCP, and a tunnel host that is
    // empty after trimming counts as none, even with the switch on.
    return tunnel && !usesSSH() && !trimmedView(tunnelHost).empty();
}

std::int64_t HostSetting::sshPort() const {
    // 21 is the standard FTP port and stands here for a port not chosen for SSH, so it becomes 22;
    // 2222 stays 2222. This does not look at the protocol, unlike effectivePort().
    return port == 21 ? 22 : port;
}

std::int64_t HostSetting::effectivePort() const {
    // Port 21 stays 21 for FTP and becomes 22 for SFTP or SCP.
    return usesSSH() && port == 21 ? 22 : port;
}

std::string HostSetting::displayName() const {
    // Empty when both the name and the address are empty.
    return hostName.empty() ? hostAdrs : hostName;
}

HostSetting HostSetting::fromJson(const nlohmann::json& value) {
    if (!value.is_object()) throw RecordDecodeError("host settings are not a JSON object");
    HostSetting setting;
    // Each field starts at its default, and read() gets the whole object with the key, so an
    // absent key is handled there in one way for all fields.
    forEachField([&](const char* key, auto member) { RecordCoding::read(value, key, setting.*member); });
    return setting;
}

nlohmann::json HostSetting::toJson() const {
    nlohmann::json object = nlohmann::json::object();
    // The default nlohmann::json object sorts its keys, so the order of the field list does not
    // show in the output.
    forEachField([&](const char* key, auto member) { object[key] = RecordCoding::write(this->*member); });
    return object;
}

bool operator==(const HostSetting& a, const HostSetting& b) {
    bool equal = true;
    forEachField(
        [&](const char*, auto member) { equal = equal && RecordCoding::same(a.*member, b.*member); });
    return equal;
}

} // namespace qarvo
