#pragma once
// The ten ways through a firewall or proxy: none, six FTP gateways and three SOCKS kinds.
#include <optional>

namespace qarvo {

enum class FirewallType : int {
    none = 0,
    fuFpSite = 1,
    fuFpUser = 2,
    user = 3,
    open = 4,
    socks4 = 5,
    socks5NoAuth = 6,
    socks5User = 7,
    fuFp = 8,
    sidewinder = 9,
};

struct FirewallTypes {
    // None outside 0 to 9; the engine treats that as `none`.
    static std::optional<FirewallType> fromRaw(long long raw) {
        if (raw < 0 || raw > 9) return std::nullopt;
        return static_cast<FirewallType>(raw);
    }
    // The control connection goes to the firewall host instead of the server.
    static bool connectsToFirewallHost(FirewallType t) {
        switch (t) {
        case FirewallType::fuFpSite:
        case FirewallType::fuFpUser:
        case FirewallType::user:
        case FirewallType::open:
        case FirewallType::fuFp:
        case FirewallType::sidewinder:
            return true;
        default:
            return false;
        }
    }
    static bool isSocks(FirewallType t) {
        return t == FirewallType::socks4 || t == FirewallType::socks5NoAuth || t == FirewallType::socks5User;
    }
};

} // namespace qarvo
