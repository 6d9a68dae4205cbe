/*
 * Fills a host setting from a server that is already running, reading its port at the call; the
 * user is the account running the tests, whose key the server accepts, so no password is set here.
 */
#include "SshdHost.h"

namespace qarvo::test {

HostSetting sshdHost(const SshdServer& server, const std::optional<std::filesystem::path>& folder,
                     std::int64_t protocol) {
    HostSetting host;
    host.hostAdrs = "127.0.0.1";
    host.port = server.port();
    host.sshProtocol = protocol;
    host.userName = SshdServer::currentUser();
    host.sshKeyFile = server.clientKey().string();
    if (folder) host.remoteInitDir = folder->string();
    return host;
}

} // namespace qarvo::test
