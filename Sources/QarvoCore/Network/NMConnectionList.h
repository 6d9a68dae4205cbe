#pragma once
// NetworkManager's connection list as nmcli prints it in terse form, turned into the lines of the
// network-service tool's listing: only PPP (dial-up, Bluetooth dial-up among them) and VPN
// connections, with a state word and a kind text that the listing's category and kind rules read.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qarvo {

struct NMConnectionList {
    struct Connection {
        std::string uuid{};
        std::string type{};
        std::string name{};
        std::string state{};
        bool operator==(const Connection&) const = default;
    };

    // `nmcli -t -e yes -f UUID,TYPE,NAME,STATE connection show`: one connection per line, fields split
    // at unescaped ":", "\:" and "\\" undone. Lines without four fields are skipped.
    static std::vector<Connection> parse(std::string_view text);
    // The terse fields of one line, escapes undone.
    static std::vector<std::string> fields(std::string_view line);

    // Whether the tool lists a connection of this NetworkManager type at all; a "bluetooth" one
    // only when it is dial-up (its bluetooth.type, which the tool asks for, is this).
    static bool isListed(const std::string& type);
    static bool isBluetooth(const std::string& type) { return type == "bluetooth"; }
    static inline const std::string bluetoothDialUp = "dun";
    static bool isVPN(const std::string& type) { return type == "vpn"; }
    // "Connected", "Connecting", "Disconnecting" or "Disconnected".
    static std::string statusWord(const std::string& state);
    // "PPPoE", "L2TP", "IPSec", "IKEv2", "PPTP", "Modem (gsm)", "Modem (bluetooth)", or "VPN (" the
    // plug-in ")".
    static std::string kindText(const std::string& type, const std::string& vpnServiceType);
    // One listing line: "* (" status ") " uuid " " kind " \"" name "\"". Line breaks in the
    // name become spaces, so a name cannot make a line of its own.
    static std::string serviceLine(const Connection& connection, const std::string& vpnServiceType);
    // A NetworkManager connection identifier: 36 hexadecimal digits and hyphens (and so never an option).
    static bool isUUID(std::string_view text);
};

} // namespace qarvo
