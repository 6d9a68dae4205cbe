#pragma once
// The SOCKS4/4a and SOCKS5 exchanges on a connection to a proxy: greeting and authentication,
// the CONNECT or BIND request, and the replies that carry an address.
#include "Transport/FirewallType.h"
#include "Transport/SocketAddress.h"
#include "Transport/SocketTarget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qarvo {

class Socket;

struct SOCKSProxy {
    enum class Command : std::uint8_t { connect = 1, bind = 2 };

    struct Description {
        FirewallType type = FirewallType::socks5NoAuth;
        std::string user;
        std::string password;
    };

    // Negotiates (SOCKS5), sends the request and returns the address of the first reply.
    static SocketAddress buildSOCKSRequest(Socket& socket, Command command, const SocketTarget& target,
                                           const Description& proxy);
    // Reads one reply; BIND calls it again for the reply that reports the server's connection.
    static SocketAddress readSOCKSReply(Socket& socket, FirewallType type, Command command = Command::bind);
    // Where a server is to connect for a BIND: the reported address, or the proxy's own when the
    // proxy reported the unspecified address (0.0.0.0 or ::), as SOCKS says it may.
    static SocketAddress reachableBindAddress(const SocketAddress& bound, const SocketAddress& proxy);
    static void socks5Greeting(Socket& socket, const Description& proxy);
    static void sendSOCKSCommand(Socket& socket, const std::vector<std::uint8_t>& request);

    static std::vector<std::uint8_t> socks4Request(Command command, const SocketTarget& target,
                                                   const std::string& user);
    static std::vector<std::uint8_t> socks5Request(Command command, const SocketTarget& target);
};

} // namespace qarvo
