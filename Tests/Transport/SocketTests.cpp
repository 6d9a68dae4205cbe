/*
 * Exercises socket addresses, outgoing connections, the listener for data connections and the end
 * of a TLS stream, all against peers on the loopback interface. Failures are compared as text:
 * errorOf runs a call and returns the message of its error, or "(no error)" if there was none. The
 * listener tests first open a control connection, because the listener takes its address family
 * and address from it. Several tests rely on short timeouts and sleeps, so the order of those
 * times matters.
 */
#include "FTPTestSession.h"
#include "LoopbackListener.h"
#include "ScriptedServer.h"
#include "Session/FTPError.h"
#include "TestCertificates.h"
#include "Transport/ListenSocket.h"
#include "Transport/Socket.h"
#include "Transport/SocketAddress.h"

#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qarvo;
using qarvo::test::errorOf;
using Peer = qarvo::test::LoopbackListener;

TEST(SocketAddress, FieldsAndTexts) {
    auto v4 = SocketAddress::ipv4({192, 0, 2, 7}, 1025);
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->family(), AF_INET);
    EXPECT_EQ(v4->port(), 1025);
    // The bytes are in the order they are written, first number first.
    EXPECT_EQ(v4->rawAddress(), (std::vector<std::uint8_t>{192, 0, 2, 7}));
    EXPECT_EQ(v4->addressString(), "192.0.2.7");
    EXPECT_EQ(SocketAddress::ipv4({127, 0, 0, 1}, 2121)->addressPortString(), "127.0.0.1:2121");
    auto v6 = SocketAddress::ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 21);
    ASSERT_TRUE(v6);
    EXPECT_TRUE(v6->isIPv6());
    // The brackets keep the port apart from the colons of the address.
    EXPECT_EQ(v6->addressPortString(), "[::1]:21");
    // A byte count that does not fit the family gives no address: IPv4 needs 4 bytes, IPv6 needs
    // 16.
    EXPECT_FALSE(SocketAddress::ipv4({1, 2, 3}, 1));
    EXPECT_FALSE(SocketAddress::ipv4(std::vector<std::uint8_t>(16), 1));
    EXPECT_FALSE(SocketAddress::ipv6({1, 2, 3, 4}, 1));
}

TEST(SocketAddress, ResolvesNumericOnlyWhenAsked) {
    // With the last argument true only literal addresses are accepted, so even a name that
    // resolves gives an empty list instead of an error.
    EXPECT_TRUE(SocketAddress::resolve("localhost", 21, AF_UNSPEC, true).empty());
    auto numeric = SocketAddress::resolve("127.0.0.1", 21, AF_UNSPEC, true);
    ASSERT_EQ(numeric.size(), 1u);
    EXPECT_EQ(numeric[0].addressPortString(), "127.0.0.1:21");
    EXPECT_FALSE(SocketAddress::resolve("localhost", 21).empty());
}

TEST(Socket, ConnectSkipsARefusingAddressAndNamesTheFirstWhenAllFail) {
    Peer live;
    int refusedPort;
    {
        // The inner peer closes at the end of this block, which leaves a port where nothing
        // listens. The live peer was opened earlier and still holds its own port, so the two
        // numbers differ.
        Peer gone;
        refusedPort = gone.port();
    }
    auto refused = *SocketAddress::ipv4({127, 0, 0, 1}, static_cast<std::uint16_t>(refusedPort));
    auto good = *SocketAddress::ipv4({127, 0, 0, 1}, static_cast<std::uint16_t>(live.port()));
    auto socket = Socket::connect({refused, good}, "example", 5);
    ASSERT_TRUE(socket->target);
    // The target must be the address that answered, not the first one tried, while the host stays
    // the name the caller passed.
    EXPECT_EQ(*socket->target->addressIfAny(), good);
    EXPECT_EQ(socket->host(), "example");

    auto refused6 = *SocketAddress::ipv6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
                                         static_cast<std::uint16_t>(refusedPort));
    // Both addresses refuse, and they are of different families so that the message shows which
    // one it names: the first, [::1].
    const auto message = errorOf([&] { Socket::connect({refused6, refused}, "example", 5); });
    EXPECT_EQ(message, "Cannot connect to [::1]:" + std::to_string(refusedPort) + " (Connection refused)");
    // With no address to try, the message falls back to the host name.
    EXPECT_EQ(errorOf([] { Socket::connect(std::vector<SocketAddress>{}, "nowhere", 5); }),
              "Cannot connect to nowhere (Cannot connect)");
    // The .invalid domain is reserved and never resolves, so the lookup itself fails and has a
    // message of its own.
    EXPECT_EQ(errorOf([] { Socket::connect("no-such-host.invalid", 21, 5); }),
              "Host no-such-host.invalid not found.");
}

TEST(Socket, ReadTimesOutAndReportsAClosedPeer) {
    Peer peer;
    auto socket = Socket::connect("127.0.0.1", peer.port(), 0.3);
    const int server = peer.accept();
    std::uint8_t buffer[8];
    // The peer has accepted but sent nothing, so the 0.3 second limit given to connect ends the
    // read.
    EXPECT_EQ(errorOf([&] { socket->read(buffer, sizeof buffer); }), "No response (timed out)");

    EXPECT_FALSE(socket->isPeerClosed());
    ::send(server, "ab", 2, 0);
    // Gives the two bytes time to arrive, so that the next check really sees unread data.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(socket->isPeerClosed()) << "unread data is not a close";
    ::close(server);
    // Only "ab" came before the close, so a demand for four bytes fails instead of returning two.
    EXPECT_EQ(errorOf([&] { socket->readFully(4); }), "The connection was closed");
    EXPECT_TRUE(socket->isPeerClosed());
    // Writing an empty string must not raise an error, even though the peer has gone.
    socket->write(std::string());
    socket->close();
    // Closing again, and aborting after that, must do no harm; the descriptor reads -1 from then
    // on.
    socket->close();
    socket->abort();
    EXPECT_EQ(socket->fd(), -1);
}

TEST(Socket, AbortWakesABlockedRead) {
    Peer peer;
    // A timeout of 0 must not end the read by itself; it still has to be waiting when the abort
    // comes after 100 ms.
    auto socket = Socket::connect("127.0.0.1", peer.port(), 0);
    const int server = peer.accept();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        socket->abort();
    });
    std::uint8_t buffer[8];
    // An abort looks like the end of the stream, 0 bytes, and not like an error. The server end is
    // closed only afterwards, so the 0 cannot come from the peer.
    EXPECT_EQ(socket->read(buffer, sizeof buffer), 0u);
    canceller.join();
    ::close(server);
}

TEST(ListenSocket, ListensOnTheControlFamilyAndTimesOut) {
    for (bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6);
        Peer peer(ipv6);
        auto control = Socket::connect(ipv6 ? "::1" : "127.0.0.1", peer.port(), 5);
        ListenSocket listener(*control);
        EXPECT_EQ(listener.isIPv6(), ipv6);
        EXPECT_EQ(listener.address(), ipv6 ? "::1" : "127.0.0.1");
        EXPECT_GT(listener.port(), 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(errorOf([&] { listener.accept(0.3, "h"); }),
                  "No data connection from the server (timed out)");
        // Allows 10 ms less than the 300 ms asked for, so that timer rounding does not fail the
        // test.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    }
}

TEST(ListenSocket, ClosesConnectionsFromAnotherPeerAndKeepsWaiting) {
    Peer peer;
    auto control = Socket::connect("127.0.0.1", peer.port(), 5);
    ListenSocket listener(*control);
    std::thread intruder([&] {
        // 127.0.0.2 is loopback too, but not the control connection's peer.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 lets the system choose the source port; only the source address matters here.
        auto from = *SocketAddress::ipv4({127, 0, 0, 2}, 0);
        ::bind(fd, from.sockaddrPointer(), from.length());
        auto to = *SocketAddress::ipv4({127, 0, 0, 1}, static_cast<std::uint16_t>(listener.port()));
        ::connect(fd, to.sockaddrPointer(), to.length());
        // Stays open for 500 ms, longer than the 400 ms accept below, so the intruder does not
        // hang up before the wait is over.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::close(fd);
    });
    EXPECT_EQ(errorOf([&] {
                  // The last argument is the one address accepted as peer. The intruder does
                  // connect, yet the call must run to its timeout as if nobody had come.
                  listener.accept(0.4, "h", std::vector<std::uint8_t>{127, 0, 0, 1});
              }),
              "No data connection from the server (timed out)");
    intruder.join();
    std::thread server([&] {
        auto socket = Socket::connect("127.0.0.1", listener.port(), 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    // The same listener has to work again after the timeout, now with a connection from the
    // expected address.
    auto accepted = listener.accept(2, "h", std::vector<std::uint8_t>{127, 0, 0, 1});
    EXPECT_EQ(accepted->host(), "h");
    server.join();
}

// Over TLS only a close is an end, with or without the close alert; a reset loses what was still on
// its way, so it fails the read as it does without TLS.
TEST(Socket, TLSEndsAtACloseAndFailsAtAReset) {
    const auto& certificates = qarvo::test::TestCertificates::shared();
    for (const std::string ending : {"notify", "fin", "reset"}) {
        SCOPED_TRACE(ending);
        qarvo::test::ScriptedServer server("tls_ending.py", {"--cert", certificates.trustedCert.string(),
                                                             "--key", certificates.trustedKey.string(),
                                                             "--ending", ending, "--bytes", "100000"});
        auto socket = Socket::connect("127.0.0.1", server.port(), 10);
        socket->startTLS("", [](auto&&...) { return true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // everything, and the end, has come
        size_t total = 0;
        const std::string error = errorOf([&] {
            std::uint8_t buffer[65536];
            // A return of 0 is the end of the stream. An error leaves the loop through errorOf, so
            // total then holds what was read before it. The 100000 bytes exceed the buffer and
            // need at least two reads.
            for (size_t n; (n = socket->read(buffer, sizeof buffer)) > 0;)
                total += n;
        });
        // After a reset the number of bytes is left unchecked, since some may be lost, and only
        // the start of the message is compared because the rest depends on the cause.
        if (ending == "reset") {
            EXPECT_EQ(error.rfind("Read failed (", 0), 0u) << error;
        } else {
            EXPECT_EQ(error, "(no error)");
            EXPECT_EQ(total, 100000u);
        }
    }
}
