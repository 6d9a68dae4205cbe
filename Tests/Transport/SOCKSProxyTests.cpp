/*
 * Checks the SOCKS4a and SOCKS5 handshakes byte by byte over a local socket pair, with the client
 * code on one end and the test acting as proxy on the other. Where the proxy has to check requests
 * between its answers it runs on a thread, which is joined before the pair goes away. Where only
 * the outcome matters, the answer is written in advance and waits in the socket buffer. Other
 * tests call the request builders, the bind address rule and the firewall type helpers without a
 * socket.
 */
#include "Session/FTPError.h"
#include "Transport/SOCKSProxy.h"
#include "Transport/Socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qarvo;
using Bytes = std::vector<std::uint8_t>;
using Command = SOCKSProxy::Command;

namespace {

// One end of a socket pair wrapped as our Socket; the test plays the proxy on the other end.
struct ProxyPair {
    std::shared_ptr<Socket> client;
    // The destructor closes this descriptor unless it is -1. A test that closes it early must
    // reset it, or a reused number could be closed by mistake.
    int proxy = -1;
    ProxyPair() {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        client = Socket::adopt(fds[0], "proxy", 5);
        proxy = fds[1];
    }
    ~ProxyPair() {
        if (proxy >= 0) ::close(proxy);
    }
    // A stream may deliver fewer bytes than asked, so this reads until n have come. At end of
    // stream or on an error it returns the shorter result, which then fails the comparison; while
    // the client stays open and silent, it blocks.
    Bytes receive(size_t n) const {
        Bytes out(n);
        size_t got = 0;
        while (got < n) {
            ssize_t r = ::read(proxy, out.data() + got, n - got);
            if (r <= 0) break;
            got += size_t(r);
        }
        out.resize(got);
        return out;
    }
    // A failed fatal check leaves only this function; the calling test or thread carries on.
    void send(const Bytes& b) const { ASSERT_EQ(::write(proxy, b.data(), b.size()), ssize_t(b.size())); }
};

// The address must have exactly four bytes, since the optional is dereferenced unchecked.
SocketTarget v4(Bytes a, std::uint16_t port) {
    return SocketTarget::address(*SocketAddress::ipv4(a, port));
}

} // namespace

TEST(SOCKSProxy, Socks4aConnectToANameIsByteExact) {
    ProxyPair pair;
    std::thread proxy([&] {
        EXPECT_EQ(pair.receive(21), (Bytes{4,   1,   0,   21,  0,   0,   0,   1,   'u', 0,  'f',
                                           't', 'p', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e'}));
        EXPECT_EQ(pair.receive(1), Bytes{0});
        pair.send({0, 90, 0, 0, 0, 0, 0, 0});
    });
    SOCKSProxy::buildSOCKSRequest(*pair.client, Command::connect, SocketTarget::name("ftp.example", 21),
                                  {FirewallType::socks4, "u", "ignored"});
    proxy.join();
}

TEST(SOCKSProxy, RequestsCarryTheTarget) {
    const std::string longUser(300, 'u');
    auto r4 = SOCKSProxy::socks4Request(Command::bind, v4({10, 1, 2, 3}, 2121), longUser);
    EXPECT_EQ(r4.size(), 8 + 300 + 1u); // the user id goes whole
    // The port goes high byte first: 0x08 0x49 is 8 * 256 + 73 = 2121. Command 2 is BIND.
    EXPECT_EQ(Bytes(r4.begin(), r4.begin() + 8), (Bytes{4, 2, 0x08, 0x49, 10, 1, 2, 3}));

    auto r5 = SOCKSProxy::socks5Request(Command::connect, SocketTarget::name(std::string(300, 'h'), 21));
    // The length of a name is a single byte, so 300 characters are cut to 255: 5 bytes of header,
    // 255 of name, 2 of port.
    ASSERT_EQ(r5.size(), 5 + 255 + 2u);
    EXPECT_EQ(r5[3], 3);
    EXPECT_EQ(r5[4], 255);
    Bytes loopback6(16, 0);
    loopback6[15] = 1;
    auto r6 = SOCKSProxy::socks5Request(Command::connect,
                                        SocketTarget::address(*SocketAddress::ipv6(loopback6, 21)));
    EXPECT_EQ(r6[3], 4);
    EXPECT_EQ(r6.size(), 4 + 16 + 2u);
}

TEST(SOCKSProxy, Socks5UserAuthenticatesWhenAskedAndCutsTo255) {
    ProxyPair pair;
    std::thread proxy([&] {
        // The client offers two methods, 0 for none and 2 for user name and password, and the
        // proxy picks one.
        EXPECT_EQ(pair.receive(4), (Bytes{5, 2, 0, 2}));
        pair.send({5, 2});
        // Version, name length, 255 name bytes, password length, 2 password bytes. The password
        // length therefore sits at index 2 + 255 = 257, and the 300 character name has been cut.
        Bytes login = pair.receive(2 + 255 + 1 + 2);
        EXPECT_EQ(login[0], 1);
        EXPECT_EQ(login[1], 255);
        EXPECT_EQ(login[257], 2);
        pair.send({1, 0});
        EXPECT_EQ(pair.receive(10), (Bytes{5, 1, 0, 1, 127, 0, 0, 1, 0, 21}));
        // The bound port 0x9c 0x40 is 40000, and the returned address must show it.
        pair.send({5, 0, 0, 1, 10, 0, 0, 9, 0x9c, 0x40});
    });
    auto bound = SOCKSProxy::buildSOCKSRequest(*pair.client, Command::connect, v4({127, 0, 0, 1}, 21),
                                               {FirewallType::socks5User, std::string(300, 'x'), "pw"});
    EXPECT_EQ(bound.addressPortString(), "10.0.0.9:40000");
    proxy.join();
}

TEST(SOCKSProxy, Socks5UserGoesStraightOnWhenNoAuthenticationIsChosen) {
    ProxyPair pair;
    std::thread proxy([&] {
        EXPECT_EQ(pair.receive(4), (Bytes{5, 2, 0, 2}));
        pair.send({5, 0});
        // A login sent here by mistake would begin with 1 instead of 5, so this also proves that
        // it was skipped.
        EXPECT_EQ(pair.receive(4), (Bytes{5, 2, 0, 1})); // BIND request follows at once
        // Takes the rest of the 10 byte request, four address bytes and two port bytes.
        pair.receive(6);
        pair.send({5, 0, 0, 1, 10, 0, 0, 9, 0, 80});
    });
    SOCKSProxy::buildSOCKSRequest(*pair.client, Command::bind, v4({127, 0, 0, 1}, 21),
                                  {FirewallType::socks5User, "user", "secret"});
    proxy.join();
}

TEST(SOCKSProxy, FailuresCarryTheirMessages) {
    struct Case {
        FirewallType type;
        Command command;
        Bytes proxyAnswer;
        std::string message;
    };
    // Each answer holds everything the proxy says, back to back: the method choice, then a login
    // result or a reply. The cases cover a method that was not offered, no acceptable method, a
    // refused login, a refused request, a domain name in a BIND reply, a SOCKS4 refusal and a
    // reply cut short after two bytes.
    const std::vector<Case> cases = {
        {FirewallType::socks5NoAuth, Command::connect, {5, 2}, "SOCKS certification method not match."},
        {FirewallType::socks5User, Command::connect, {5, 0xFF}, "SOCKS certification method not match."},
        {FirewallType::socks5User, Command::connect, {5, 2, 1, 1}, "Certification failed by SOCKS server."},
        {FirewallType::socks5NoAuth, Command::connect, {5, 0, 5, 1, 0, 1}, "Cannnot receive SOCKS5 reply."},
        {FirewallType::socks5NoAuth,
         Command::bind,
         {5, 0, 5, 0, 0, 3, 1, 'h', 0, 21},
         "Cannnot receive SOCKS5 reply."},
        {FirewallType::socks4, Command::connect, {0, 91, 0, 0, 0, 0, 0, 0}, "Cannnot receive SOCKS4 reply."},
        {FirewallType::socks4, Command::connect, {0, 90}, "Cannnot receive SOCKS4 reply."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ProxyPair pair;
        // The answer is queued before the client asks. Shutting down only the sending side then
        // makes a short reply end at once, while the client can still write its requests.
        pair.send(c.proxyAnswer);
        ::shutdown(pair.proxy, SHUT_WR);
        try {
            SOCKSProxy::buildSOCKSRequest(*pair.client, c.command, v4({127, 0, 0, 1}, 21),
                                          {c.type, "u", "p"});
            ADD_FAILURE() << "no error";
        } catch (const FTPError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(SOCKSProxy, DomainNameReplyIsAcceptedForConnect) {
    ProxyPair pair;
    // The reply names its bound address as the five letter host "proxy". CONNECT accepts that
    // form, whereas BIND rejects it in the cases above.
    pair.send({5, 0, 5, 0, 0, 3, 5, 'p', 'r', 'o', 'x', 'y', 0, 21});
    EXPECT_NO_THROW(SOCKSProxy::buildSOCKSRequest(*pair.client, Command::connect, v4({127, 0, 0, 1}, 21),
                                                  {FirewallType::socks5NoAuth, "", ""}));
}

TEST(SOCKSProxy, FailedWriteNamesTheCommand) {
    ProxyPair pair;
    ::close(pair.proxy);
    pair.proxy = -1;
    try {
        // The other end is closed, so the write must come back as an error; an unhandled SIGPIPE
        // would end the test program.
        SOCKSProxy::sendSOCKSCommand(*pair.client, {5, 1, 0, 1, 127, 0, 0, 1, 0, 21});
        ADD_FAILURE() << "no error";
    } catch (const FTPError& e) {
        // The code in the message is made of the first two bytes, 5 and 1, with the second written
        // first.
        EXPECT_EQ(e.message(), "Cannnot send SOCKS command. (Cmd = 0105)");
    }
}

TEST(SOCKSProxy, AnUnspecifiedBindAddressMeansTheProxysOwn) {
    const auto a4 = [](Bytes address, std::uint16_t port) { return *SocketAddress::ipv4(address, port); };
    const auto proxy4 = a4({192, 0, 2, 1}, 1080);
    const auto proxy6 =
        *SocketAddress::ipv6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1080);
    const auto any6 = *SocketAddress::ipv6(std::vector<std::uint8_t>(16, 0), 4000);
    // Only the address is taken from the proxy; the port stays 4000 from the reply, not the
    // proxy's 1080.
    EXPECT_EQ(SOCKSProxy::reachableBindAddress(a4({0, 0, 0, 0}, 4000), proxy4), a4({192, 0, 2, 1}, 4000));
    EXPECT_EQ(SOCKSProxy::reachableBindAddress(a4({198, 51, 100, 5}, 4000), proxy4),
              a4({198, 51, 100, 5}, 4000));
    EXPECT_EQ(SOCKSProxy::reachableBindAddress(any6, proxy6).addressPortString(), "[2001:db8::1]:4000");
    // An IPv4 wildcard cannot be filled in from an IPv6 proxy, so it comes back unchanged.
    EXPECT_EQ(SOCKSProxy::reachableBindAddress(a4({0, 0, 0, 0}, 4000), proxy6), a4({0, 0, 0, 0}, 4000));
}

TEST(FirewallType, RawValuesAndKinds) {
    EXPECT_FALSE(FirewallTypes::fromRaw(10));
    EXPECT_FALSE(FirewallTypes::fromRaw(-1));
    // This list and the next together hold every raw value from 0 to 9. The SOCKS types 5 to 7 are
    // in the second one, so they do not count as connecting to the firewall host.
    for (int raw : {1, 2, 3, 4, 8, 9})
        EXPECT_TRUE(FirewallTypes::connectsToFirewallHost(*FirewallTypes::fromRaw(raw)));
    for (int raw : {0, 5, 6, 7})
        EXPECT_FALSE(FirewallTypes::connectsToFirewallHost(*FirewallTypes::fromRaw(raw)));
    for (int raw : {5, 6, 7})
        EXPECT_TRUE(FirewallTypes::isSocks(*FirewallTypes::fromRaw(raw)));
}
