/*
 * Turns nmcli's terse text into connections, and a connection into one line of a service listing.
 * parse() cuts the text into lines, fields() splits and unescapes each, and only lines with
 * exactly four fields and a UUID in front are kept. serviceLine() joins the state word, the UUID,
 * the kind text and the name. The functions work on their arguments alone and share no changing
 * state.
 */
#include "Network/NMConnectionList.h"

#include <algorithm>
#include <cctype>

namespace qarvo {

std::vector<std::string> NMConnectionList::fields(std::string_view line) {
    std::vector<std::string> result(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The character after a backslash is taken as it is, so "a\:b:c" gives "a:b" and "c". A
        // backslash at the very end has nothing to escape and stays in the field.
        if (line[i] == '\\' && i + 1 < line.size()) {
            result.back() += line[++i];
        } else if (line[i] == ':') {
            result.emplace_back();
        } else {
            result.back() += line[i];
        }
    }
    return result;
}

std::vector<NMConnectionList::Connection> NMConnectionList::parse(std::string_view text) {
    std::vector<Connection> connections;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        auto line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto parts = fields(line);
        if (parts.size() == 4 && isUUID(parts[0]))
            connections.push_back(
                {std::move(parts[0]), std::move(parts[1]), std::move(parts[2]), std::move(parts[3])});
        start = end + 1;
    }
    return connections;
}

bool NMConnectionList::isListed(const std::string& type) {
    for (const char* listed : {"pppoe", "gsm", "cdma", "bluetooth", "vpn", "wireguard"})
        if (type == listed) return true;
    return false;
}

std::string NMConnectionList::statusWord(const std::string& state) {
    if (state == "activated") return "Connected";
    if (state == "activating") return "Connecting";
    if (state == "deactivating") return "Disconnecting";
    // Any other state, an empty one included, counts as disconnected.
    return "Disconnected";
}

std::string NMConnectionList::kindText(const std::string& type, const std::string& vpnServiceType) {
    if (type == "pppoe") return "PPPoE";
    if (type == "gsm" || type == "cdma" || isBluetooth(type)) return "Modem (" + type + ")";
    if (type != "vpn") return "VPN (" + type + ")";
    // org.freedesktop.NetworkManager.l2tp and the like: the plug-in is the last dotted part.
    const auto dot = vpnServiceType.rfind('.');
    // With no dot the whole text is the plug-in's name; "org.freedesktop.NetworkManager.openvpn"
    // ends as "VPN (openvpn)".
    const std::string plugin = dot == std::string::npos ? vpnServiceType : vpnServiceType.substr(dot + 1);
    if (plugin == "l2tp") return "L2TP";
    if (plugin == "vpnc") return "IPSec";
    if (plugin == "strongswan") return "IKEv2";
    if (plugin == "pptp") return "PPTP";
    return "VPN (" + plugin + ")";
}

std::string NMConnectionList::serviceLine(const Connection& connection, const std::string& vpnServiceType) {
    std::string name = connection.name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r' || c == '\v' || c == '\f'; },
        ' ');
    // The UTF-8 forms of U+0085, U+2028 and U+2029, which Unicode also counts as line breaks. Each
    // becomes one space, and the search goes on from that place.
    for (const std::string_view wide : {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"})
        for (auto at = name.find(wide); at != std::string::npos; at = name.find(wide, at))
            name.replace(at, wide.size(), " ");
    return "* (" + statusWord(connection.state) + ") " + connection.uuid + " " +
           kindText(connection.type, vpnServiceType) + " \"" + name + "\"";
}

bool NMConnectionList::isUUID(std::string_view text) {
    // The lambda takes unsigned char because isxdigit is undefined for negative values, which
    // bytes above 0x7F can be as plain char.
    return text.size() == 36 && std::all_of(text.begin(), text.end(),
                                            [](unsigned char c) { return std::isxdigit(c) || c == '-'; });
}

} // namespace qarvo
