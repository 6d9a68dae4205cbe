/*
 * Runs the client socket against a real vsftpd server with implicit TLS and checks how
 * certificates, time-outs and the end of a connection are handled. The server needs root, so the
 * fixture skips a test when it is not available, and otherwise installs trust in the test
 * authority first. The certificate tests differ in the certificate the server presents and in the
 * handler given to `startTLS`. An acceptance is remembered for the rest of the process, so the
 * host name a test uses matters as well as the order of its connections.
 */
#include "Session/FTPError.h"
#include "TestCertificates.h"
#include "Transport/Socket.h"
#include "VsftpdServer.h"

#include <gtest/gtest.h>

using namespace qarvo;
using qarvo::test::TestCertificates;
using qarvo::test::VsftpdServer;

namespace {

struct TrustLog {
    int notices = 0;
    int asked = 0;
    std::string reason;
    std::string leafSubject;
};

// Connects to an implicit-TLS server and reads its greeting through TLS.
std::string greetingOver(const VsftpdServer& server, const std::string& host, TrustLog& log, bool accept) {
    auto socket = Socket::connect(host, server.port(), 10);
    // Both callbacks must be in place before the handshake reports its verdict. They capture `log`
    // by reference, which is sound because the socket ends with this function.
    socket->notice = [&](const std::string&) { ++log.notices; };
    socket->startTLS("", [&](const std::string&, const std::string& reason,
                             const std::vector<Certificate>& chain, const std::optional<SocketAddress>&) {
        ++log.asked;
        log.reason = reason;
        // `front()` on an empty vector is undefined, so an empty chain is logged as an empty
        // subject.
        log.leafSubject = chain.empty() ? "" : chain.front().subject();
        return accept;
    });
    // One read is enough because callers compare at most the first four characters.
    std::uint8_t buffer[256];
    const size_t n = socket->read(buffer, sizeof buffer);
    return std::string(reinterpret_cast<char*>(buffer), n);
}

class TLSSocket : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        TestCertificates::trustTestAuthority();
    }
};

} // namespace

TEST_F(TLSSocket, TrustedCertificateNeedsNoQuestion) {
    VsftpdServer server({.security = VsftpdServer::Security::implicitTLS});
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        auto socket = Socket::connect(host, server.port(), 10);
        // A null handler refuses an untrusted certificate, so returning without an exception
        // already shows that no question arose.
        socket->startTLS("", nullptr);
        EXPECT_TRUE(socket->isTrusted()) << host;
        EXPECT_TRUE(socket->isTLS());
    }
}

TEST_F(TLSSocket, SilenceIsATimeOutAndTheServersCloseTheEnd) {
    VsftpdServer server({.security = VsftpdServer::Security::implicitTLS});
    auto socket = Socket::connect("127.0.0.1", server.port(), 10);
    socket->startTLS("", nullptr);
    std::uint8_t buffer[256];
    // The greeting has to be consumed first, or the next read would return it instead of timing
    // out.
    ASSERT_GT(socket->read(buffer, sizeof buffer), 0u); // the greeting
    socket->setTimeout(0.3);
    try {
        socket->read(buffer, sizeof buffer);
        ADD_FAILURE() << "no time-out";
    } catch (const FTPError& error) {
        EXPECT_EQ(error.message(), "No response (timed out)")
            << "a quiet server has not closed the connection";
    }
    socket->write(std::string("QUIT\r\n"));
    // The short limit is lifted again so the reply to QUIT has time to arrive.
    socket->setTimeout(10);
    std::string rest;
    // A result of 0 marks the server's close and ends the loop, while a time-out would throw and
    // fail the test.
    for (size_t n; (n = socket->read(buffer, sizeof buffer)) > 0;)
        rest.append(reinterpret_cast<char*>(buffer), n);
    EXPECT_EQ(rest.substr(0, 4), "221 ");
}

TEST_F(TLSSocket, UntrustedCertificateIsAskedOncePerHostAndRun) {
    VsftpdServer server({.security = VsftpdServer::Security::implicitTLS,
                         .certificate = VsftpdServer::Certificate::selfSigned});
    TrustLog first;
    EXPECT_EQ(greetingOver(server, "127.0.0.1", first, true).substr(0, 4), "220 ");
    EXPECT_EQ(first.notices, 1);
    EXPECT_EQ(first.asked, 1);
    EXPECT_EQ(first.leafSubject, "CN = localhost");

    TrustLog second;
    // This connects although the handler would refuse, because the acceptance from the first
    // connection is used and the handler is not called.
    greetingOver(server, "127.0.0.1", second, false);
    EXPECT_EQ(second.notices, 1) << "the system's verdict is still reported";
    EXPECT_EQ(second.asked, 0) << "accepted earlier in this run";

    // The acceptance covers that host only.
    TrustLog other;
    EXPECT_THROW(greetingOver(server, "localhost", other, false), FTPError);
    EXPECT_EQ(other.asked, 1);
}

TEST_F(TLSSocket, WrongHostNameGoesToTheHandlerAndRefusalCancels) {
    VsftpdServer server({.security = VsftpdServer::Security::implicitTLS,
                         .certificate = VsftpdServer::Certificate::wrongHost});
    TrustLog log;
    try {
        greetingOver(server, "localhost", log, false);
        FAIL() << "refused certificate connected";
    } catch (const FTPError& e) {
        EXPECT_EQ(e.message(), "Connection cancelled.");
    }
    EXPECT_EQ(log.asked, 1);
    EXPECT_NE(log.reason.find("mismatch"), std::string::npos) << log.reason;

    auto socket = Socket::connect("localhost", server.port(), 10);
    EXPECT_THROW(socket->startTLS("", nullptr), FTPError) << "no handler refuses";
    EXPECT_FALSE(socket->isTLS());
}
