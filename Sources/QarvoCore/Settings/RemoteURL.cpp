/*
 * Builds a URL by joining a scheme, the host address as stored and, where needed, a port, then
 * adding the path byte by byte with escapes. Scheme and port both follow the protocol passed in,
 * and a value other than SFTP or SCP counts as FTP.
 */
#include "Settings/RemoteURL.h"

#include <cstdio>

namespace qarvo {

namespace {

std::string scheme(std::int64_t activeProtocol) {
    if (activeProtocol == HostSetting::protocolSFTP) return "sftp";
    if (activeProtocol == HostSetting::protocolSCP) return "scp";
    return "ftp";
}

std::string portText(const HostSetting& host, std::int64_t activeProtocol) {
    const bool ftp =
        activeProtocol != HostSetting::protocolSFTP && activeProtocol != HostSetting::protocolSCP;
    const std::int64_t port = ftp ? host.port : host.sshPort();
    // Under SFTP or SCP port 22 gives an empty text and 2222 gives ":2222"; under FTP it is 21
    // that is left out.
    return port == (ftp ? 21 : 22) ? "" : ":" + std::to_string(port);
}

bool keptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

std::string RemoteURL::base(const HostSetting& host, std::int64_t activeProtocol) {
    return scheme(activeProtocol) + "://" + host.hostAdrs + portText(host, activeProtocol);
}

std::string RemoteURL::encoded(const HostSetting& host, std::int64_t activeProtocol,
                               const std::string& path) {
    std::string url = base(host, activeProtocol);
    if (!path.starts_with('/')) url += '/';
    for (const unsigned char c : path) {
        if (keptAsIs(c)) {
            url += static_cast<char>(c);
            continue;
        }
        // Holds "%", two hex digits and the terminator. A space becomes %20, and a two-byte UTF-8
        // character becomes two escapes.
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", c);
        url += escape;
    }
    return url;
}

} // namespace qarvo
