#pragma once
// A SOCKS5 client for the tunnel tests: what a server on 127.0.0.1 says first when reached
// through a SOCKS5 proxy (no authentication) listening on a Unix-domain socket.
#include <filesystem>
#include <string>

namespace qarvo::test {

// The first bytes the server sends, or empty when the proxy refuses or nothing arrives.
std::string greetingThroughSocks(const std::filesystem::path& proxySocket, int port);

} // namespace qarvo::test
