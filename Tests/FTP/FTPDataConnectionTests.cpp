// Data connections against a scripted server, for replies real servers do not give: passive
// replies in odd forms or naming another host, aborts answered with two replies, and protected
// downloads ended without the TLS close alert.
#include "FTPTestSession.h"
#include "LoopbackListener.h"
#include "ScriptedServer.h"
#include "TempDir.h"
#include "TempHome.h"
#include "TestCertificates.h"
#include "Text/FileItem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qarvo;
using namespace qarvo::test;
using Connection = ScriptedPeer::Connection;

namespace {

// The size column (5) and the name a.txt are what the passive-reply test checks after parsing, so
// change them there too.
const std::string listingLine = "-rw-r--r--   1 owner group        5 Jan  1  2024 a.txt\r\n";

// A server whose data connections are passive on one loopback listener: PASV and EPSV get the
// given replies, a listing command gets `listing` over the data connection.
void serveListings(Connection& c, bool ipv6, const std::string& pasvReply, const std::string& epsvReply,
                   const std::string& listing = listingLine) {
    // One listener serves all listings of this control connection. The handler below holds it by
    // reference and writes its port into either reply: as two comma- or dot-separated numbers
    // after the address for PASV, as one decimal number for EPSV.
    LoopbackListener data(ipv6);
    serveAfterLogin(c, [&](const std::string& line) {
        if (line == "PASV") {
            c.send(withPort(pasvReply, data.port()));
        } else if (line == "EPSV") {
            c.send(withPort(epsvReply, data.port()));
        } else if (line.rfind("LIST", 0) == 0 || line.rfind("NLST", 0) == 0) {
            // The preliminary reply goes out before the accept, so a client that reads it before
            // going on to the data connection is not left waiting. The accept has a limit, so a
            // client that never connects gets the 425 below instead of blocking the script.
            c.send("150 Here it comes\r\n");
            const int fd = data.accept(20000);
            if (fd >= 0) {
                // In stream mode the close is what marks the end of the list. It therefore comes
                // right after the last byte and before the final reply.
                sendAll(fd, listing);
                ::close(fd);
            }
            // The descriptor is already closed here; its value now serves just as a flag for
            // whether a data connection was made.
            c.send(fd >= 0 ? "226 Done\r\n" : "425 No data connection\r\n");
        } else {
            // False leaves the line to serveAfterLogin. The oversized-listing test depends on
            // this: its NOOP is not handled here and is expected to be answered with 500.
            return false;
        }
        return true;
    });
}

} // namespace

TEST(FTPDataConnection, PassiveRepliesInEveryFormReachOnlyTheControlHost) {
    struct Case {
        const char* name;
        bool ipv6;
        std::string pasv;
        // Empty in the cases where the PASV reply alone must be enough to get the listing.
        std::string epsv;
        std::string error; // empty: the listing arrives
    };
    // In the first three cases the 227 must be parsed in spite of its form. In the next two it is
    // refused or has no address, and the client must go on to EPSV and take the port from the 229.
    // The last 229 has no ||| delimiters before the port, so neither command gives an address and
    // the listing fails.
    const std::vector<Case> cases = {
        {"no parentheses", false, "227 Entering Passive Mode 127,0,0,1,{P}\r\n", "", ""},
        {"text around", false, "227 Entering Passive Mode (127,0,0,1,{P}). Have fun!\r\n", "", ""},
        {"equals sign and dots", false, "227 =127.0.0.1.{P}\r\n", "", ""},
        {"PASV refused", false, "500 No PASV here\r\n", "229 Entering Extended Passive Mode (|||{port}|)\r\n",
         ""},
        {"227 without an address", false, "227 Passive mode on\r\n",
         "229 Extended mode (|||{port}|) on the way\r\n", ""},
        {"IPv6 control", true, "500 PASV must not be sent\r\n",
         "229 Entering Extended Passive Mode (|||{port}|)\r\n", ""},
        {"no usable 229", false, "502 No\r\n", "229 Entering Extended Passive Mode (port {port})\r\n",
         "PASV mode is not available: 229 Entering Extended Passive Mode (port "},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScriptedPeer peer(
            [&](Connection& c) { serveListings(c, testCase.ipv6, testCase.pasv, testCase.epsv); }, 1,
            testCase.ipv6);
        SessionLog log;
        Options options = testOptions(5);
        options.debugConsole = true;
        auto client =
            makeSession(ftpHost(testCase.ipv6 ? "::1" : "127.0.0.1", peer.port(), "alice"), options, log);
        client->connect("pw");
        if (testCase.error.empty()) {
            const auto items = client->list(false);
            // A fatal check, because the next lines index items[0]; an empty list would be read
            // out of bounds. It also ends the remaining cases.
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].name, "a.txt");
            EXPECT_EQ(items[0].size, 5);
        } else {
            // rfind with position 0 is a starts-with test. The port in the quoted 229 changes from
            // run to run, so the expected text stops just before it.
            EXPECT_EQ(errorOf([&] { client->list(false); }).rfind(testCase.error, 0), 0u);
        }
        client->disconnect();
        // Read after the disconnect, so that the count covers the whole session.
        const auto received = peer.received();
        // A 227 can carry an IPv4 address but not an IPv6 one, so over ::1 the client must go to
        // EPSV directly. Over IPv4 exactly one PASV is expected even when its reply was useless:
        // falling back must not ask again.
        EXPECT_EQ(std::count(received.begin(), received.end(), "PASV"), testCase.ipv6 ? 0 : 1);
    }
}

// 127.0.0.2 is loopback but nothing listens there: only a connection to the control host works.
TEST(FTPDataConnection, PassiveAddressOfAnotherHostIsReplacedAndLogged) {
    // Both settings must give the listing through the control host; they differ just in whether
    // the replaced address is logged.
    for (bool noPasvAdrs : {false, true}) {
        SCOPED_TRACE(noPasvAdrs);
        ScriptedPeer peer([](Connection& c) {
            serveListings(c, false, "227 Entering Passive Mode (127,0,0,2,{P})\r\n", "");
        });
        SessionLog log;
        Options options = testOptions(5);
        options.debugConsole = true;
        HostSetting host = ftpHost("127.0.0.1", peer.port(), "alice");
        host.noPasvAdrs = noPasvAdrs;
        auto client = makeSession(host, options, log);
        client->connect("pw");
        EXPECT_EQ(client->list(false).size(), 1u);
        // Ignoring the address on purpose is no news; a server naming another host is.
        EXPECT_EQ(log.mentions("PASV address 127.0.0.2 is not the server's; using 127.0.0.1."), !noPasvAdrs);
        client->disconnect();
    }
}

// Two independent sessions: the first checks which command the host settings lead to, the second
// what happens to a listing past the size limit.
TEST(FTPDataConnection, NameListOfHiddenFilesAndOversizedListings) {
    {
        ScriptedPeer peer(
            [](Connection& c) { serveListings(c, false, "227 (127,0,0,1,{P})\r\n", "", "a.txt\r\n"); });
        SessionLog log;
        HostSetting host = ftpHost("127.0.0.1", peer.port(), "alice");
        host.listCmdOnly = false;
        host.lsName.clear();
        auto client = makeSession(host, log);
        client->connect("pw");
        // The returned items are not looked at; the logged command is what this half checks.
        client->list(true);
        client->disconnect();
        EXPECT_TRUE(log.contains(LogKind::command, "NLST -a"));
    }
    {
        // Past 256 MiB a listing is refused instead of held; the session goes on.
        const std::string line(1023, 'x');
        std::string huge;
        // Room for the final size, so the string is not reallocated and copied while it grows past
        // 256 MiB.
        huge.reserve(257u << 20);
        // Each round adds 1023 characters and a newline, 1024 bytes. After 262144 rounds the size
        // is exactly 256 MiB, which still passes the <= test, so one more round follows and the
        // listing ends 1024 bytes over the limit.
        while (huge.size() <= (256u << 20))
            huge += line + "\n";
        // The script holds huge by reference. Because huge is declared before peer, it is
        // destroyed after it.
        ScriptedPeer peer(
            [&](Connection& c) { serveListings(c, false, "227 (127,0,0,1,{P})\r\n", "", huge); });
        SessionLog log;
        auto client = makeSession(ftpHost("127.0.0.1", peer.port(), "alice"), log);
        client->connect("pw");
        EXPECT_EQ(errorOf([&] { client->list(false); }), "The file list is too large (over 256 MiB)");
        // 500 is the answer to NOOP itself. If the final reply of the refused listing were still
        // unread, the client would take that one instead and the code would differ.
        EXPECT_EQ(client->command("NOOP").code, 500) << "the next reply is the next command's";
        client->disconnect();
    }
}

TEST(FTPDataConnection, RepliesAfterAbortAreAllReadBeforeTheNextCommand) {
    struct Case {
        const char* name;
        std::vector<std::string> replies; // to ABOR, in order
        int gapMilliseconds;              // before the last one
    };
    // A second reply can come at once, during the client's wait after ABOR, or 1500 ms later when
    // that wait is over; then it has to be dropped before the next command's reply is read. In the
    // last case both replies are 226, the first for the transfer and the second for ABOR, so the
    // client cannot take a 226 as proof that nothing more will come.
    const std::vector<Case> cases = {
        {"426 then 226", {"426 Connection closed; transfer aborted.\r\n", "226 Abort successful\r\n"}, 0},
        {"226 a moment later",
         {"426 Connection closed; transfer aborted.\r\n", "226 Abort successful\r\n"},
         300},
        {"one reply", {"226 Abort successful\r\n"}, 0},
        {"226 after the abort wait",
         {"426 Connection closed; transfer aborted.\r\n", "226 Abort successful\r\n"},
         1500},
        {"two 226, the second after the abort wait",
         {"226 Transfer complete\r\n", "226 Abort successful\r\n"},
         1500},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScriptedPeer peer([&](Connection& c) {
            LoopbackListener data;
            serveAfterLogin(c, [&](const std::string& line) {
                if (line == "PASV") {
                    c.send(withPort("227 Entering Passive Mode (127,0,0,1,{P})\r\n", data.port()));
                } else if (line == "RETR endless") {
                    c.send("150 Opening BINARY mode data connection\r\n");
                    // The handler deals with one line at a time, so the ABOR branch can run only
                    // once this call has returned.
                    streamUntilStopped(c, data);
                } else if (line == "ABOR") {
                    for (size_t i = 0; i < testCase.replies.size(); ++i) {
                        // Just the last reply is delayed. With two replies the 426 goes out at
                        // once and the 226 after the gap; a single reply is itself the last one.
                        if (i + 1 == testCase.replies.size())
                            std::this_thread::sleep_for(std::chrono::milliseconds(testCase.gapMilliseconds));
                        c.send(testCase.replies[i]);
                    }
                } else {
                    return false;
                }
                return true;
            });
        });
        SessionLog log;
        auto client = makeSession(ftpHost("127.0.0.1", peer.port(), "alice"), log);
        client->connect("pw");
        TempDir local;
        EXPECT_EQ(cancelledDownload(*client, "endless", local / "endless"), "Transfer cancelled");
        // The script does not handle this request, so the 42 comes from serveAfterLogin. A
        // leftover 226 from the abort would be read in its place and give another result.
        EXPECT_EQ(client->size("next"), 42);
        client->disconnect();
        // The cancelled download must not leave a partial file under the target name.
        EXPECT_FALSE(std::filesystem::exists(local / "endless"));
    }
}

// The cancel ends the wait for the 227 by closing the control connection; the next operation
// reconnects.
TEST(FTPDataConnection, CancelWhileTheDataConnectionIsMadeStopsBeforeTheTransferCommand) {
    // Set in the server script and polled by the cancelling thread, hence atomic.
    std::atomic<bool> passiveAsked = false;
    ScriptedPeer peer(
        [&](Connection& c) {
            LoopbackListener data;
            serveAfterLogin(c, [&](const std::string& line) {
                if (line != "PASV") return false;
                passiveAsked = true;
                // Holds the 227 back long enough for the cancel to arrive first: the cancelling
                // thread looks at the flag about every 5 ms, well inside these 300 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                c.send(withPort("227 Entering Passive Mode (127,0,0,1,{P})\r\n", data.port()));
                return true;
            });
        },
        2);
    SessionLog log;
    auto client = makeSession(ftpHost("127.0.0.1", peer.port(), "alice"), log);
    client->connect("pw");
    // The download blocks the test's own thread, so the cancel has to come from another one.
    std::thread canceller([&] {
        while (!passiveAsked)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        client->cancel();
    });
    TempDir local;
    EXPECT_EQ(errorOf([&] { client->download("file", local / "file", false, 0, nullptr); }),
              "Transfer cancelled");
    // Joined before the next operation, so that the cancel has returned by then and cannot hit the
    // size request instead.
    canceller.join();
    EXPECT_EQ(client->size("next"), 42);
    client->disconnect();
    const auto received = peer.received();
    EXPECT_EQ(std::count(received.begin(), received.end(), "RETR file"), 0);
}

// A data connection must present the certificate the user accepted for the control connection;
// another one ends the listing with an error and is never put to the user as a question.
TEST(FTPDataConnection, DataConnectionsPresentTheControlConnectionsCertificate) {
    // One home for both cases: the acceptance given in the first is still known in the second,
    // where the handler may not be called at all.
    TempHome home;
    const auto& certificates = TestCertificates::shared();
    struct Case {
        const char* name;
        std::filesystem::path cert, key;
        // "(no error)" is what errorOf gives when the call does not throw.
        std::string error;
    };
    // The control connection presents the self-signed certificate in both cases; just the pair for
    // the data connection changes.
    const Case cases[] = {
        {"another certificate", certificates.wrongHostCert, certificates.wrongHostKey,
         "The data connection's certificate is not the server's"},
        {"the same certificate", certificates.selfSignedCert, certificates.selfSignedKey, "(no error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server("ftps_data_certificate.py",
                              {"--cert", certificates.selfSignedCert.string(), "--key",
                               certificates.selfSignedKey.string(), "--data-cert", c.cert.string(),
                               "--data-key", c.key.string()});
        HostSetting host = ftpHost("127.0.0.1", server.port(), "alice");
        host.useFTPES = true;
        host.useNoEncryption = false;
        SessionLog log;
        auto client = makeSession(host, log);
        int asked = 0;
        // Says yes to whatever it is asked. If the data connection's certificate were put to the
        // user too, the first case would list without an error and the count could pass 1.
        client->trustHandler = [&](const std::string&, const std::string&, const std::vector<Certificate>&,
                                   const std::optional<SocketAddress>&) {
            ++asked;
            return true;
        };
        client->connect("pw");
        // Without TLS on the control connection there would be no certificate to compare with, and
        // the listing would prove nothing.
        ASSERT_TRUE(client->isTLS());
        EXPECT_EQ(errorOf([&] { client->list(true); }), c.error);
        EXPECT_LE(asked, 1) << "the control connection's question only (remembered after the first case)";
        client->disconnect();
    }
}

// A protected download whose data connection closes without the TLS close alert: with a length from
// SIZE a short file (text or binary) is the early-end error and the old file stays; without one the download
// completes as the stream ended, with a warning in the log that it may be short.
TEST(FTPDataConnection, TLSCloseWithoutTheAlert) {
    TempHome home;
    const auto& certificates = TestCertificates::shared();
    struct Case {
        const char* name;
        const char* size; // SIZE's answer, or none
        int sent;
        // "fin" closes the data connection without the alert, "notify" sends the alert first.
        const char* ending;
        std::string error;
        bool warned;
        bool ascii = false;
    };
    // With a length the byte count decides: 1000 of 3000 is an error, while 1000 of 1000 is
    // complete and needs no warning even though the alert is missing. Without a length the alert
    // is the only sign of a full file, so its absence gives the warning. The text case repeats the
    // short one with ascii set.
    const Case cases[] = {
        {"short with SIZE", "3000", 1000, "fin", "The data connection ended early (1000 of 3000 bytes)",
         false},
        {"short text with SIZE", "3000", 1000, "fin", "The data connection ended early (1000 of 3000 bytes)",
         false, true},
        {"whole with SIZE", "1000", 1000, "fin", "(no error)", false},
        {"no length, no alert", nullptr, 1000, "fin", "(no error)", true},
        {"no length, alert", nullptr, 1000, "notify", "(no error)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--cert",   certificates.selfSignedCert.string(),
                                              "--key",    certificates.selfSignedKey.string(),
                                              "--sent",   std::to_string(c.sent),
                                              "--ending", c.ending};
        // A null size cannot become a string argument, so the option is left out and the server
        // has no length to give.
        if (c.size) arguments.insert(arguments.end(), {"--size", c.size});
        ScriptedServer server("ftps_download_ending.py", arguments);
        HostSetting host = ftpHost("127.0.0.1", server.port(), "alice");
        host.useFTPES = true;
        host.useNoEncryption = false;
        SessionLog log;
        auto client = makeSession(host, log);
        client->trustHandler = [](const std::string&, const std::string&, const std::vector<Certificate>&,
                                  const std::optional<SocketAddress>&) { return true; };
        client->connect("pw");
        ASSERT_TRUE(client->isTLS());
        TempDir local;
        // Existing content shows whether the target was replaced: after an early end it must still
        // read "old", after a completed download it must hold the 1000 sent bytes.
        writeFile(local / "a.bin", "old");
        EXPECT_EQ(errorOf([&] { client->download("a.bin", local / "a.bin", c.ascii, 0, nullptr); }), c.error);
        EXPECT_EQ(readFile(local / "a.bin"), c.error == "(no error)" ? std::string(c.sent, 'd') : "old");
        EXPECT_EQ(log.mentions("without a TLS close notification"), c.warned);
        client->disconnect();
    }
}

// A TLS session whose server will not protect the data connections asks once before anything
// travels in clear, implicit and explicit alike; no answer, or no, ends the connect before the
// listing.
TEST(FTPDataConnection, RefusedDataProtectionIsAskedBeforeAnyClearData) {
    TempHome home;
    const auto& certificates = TestCertificates::shared();
    struct Case {
        const char* name;
        bool implicit;
        // Three states: no hook, a hook that says no, and one that says yes. The first two must
        // end with the same error, so a missing hook counts as a refusal.
        std::optional<bool> answer; // none: the hook is unset
        std::string error;
    };
    const std::string stopped =
        "The server did not agree to encrypt the data connections; the connection was stopped.";
    const Case cases[] = {
        {"implicit, no hook", true, std::nullopt, stopped},
        {"implicit, no", true, false, stopped},
        {"implicit, yes", true, true, "(no error)"},
        {"explicit, no hook", false, std::nullopt, stopped},
        {"explicit, no", false, false, stopped},
        {"explicit, yes", false, true, "(no error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments = {"--cert",       certificates.selfSignedCert.string(),
                                              "--key",        certificates.selfSignedKey.string(),
                                              "--data-cert",  certificates.selfSignedCert.string(),
                                              "--data-key",   certificates.selfSignedKey.string(),
                                              "--refuse-prot"};
        if (c.implicit) arguments.push_back("--implicit");
        ScriptedServer server("ftps_data_certificate.py", arguments);
        HostSetting host = ftpHost("127.0.0.1", server.port(), "alice");
        // Exactly one of the two TLS modes is switched on in each case.
        host.useFTPIS = c.implicit;
        host.useFTPES = !c.implicit;
        host.useNoEncryption = false;
        SessionLog log;
        auto client = makeSession(host, log);
        client->trustHandler = [](const std::string&, const std::string&, const std::vector<Certificate>&,
                                  const std::optional<SocketAddress>&) { return true; };
        int asked = 0;
        // The hook is set only when there is an answer, which also makes the dereference inside it
        // valid.
        if (c.answer)
            client->askClearData = [&](const std::string& where) {
                ++asked;
                EXPECT_EQ(where, "127.0.0.1");
                return *c.answer;
            };
        // The question belongs to connect: a refusal must come out of this call, not out of the
        // first listing.
        EXPECT_EQ(errorOf([&] { client->connect("pw"); }), c.error);
        EXPECT_EQ(asked, c.answer ? 1 : 0);
        if (c.error == "(no error)") {
            // Listed twice because each listing needs a data connection of its own; a client that
            // asked per connection would bring the count to 2.
            ASSERT_EQ(client->list(true).size(), 1u);
            ASSERT_EQ(client->list(true).size(), 1u);
            EXPECT_EQ(asked, 1) << "the answer holds for the session";
        }
        // Also called after a connect that ended with the error, before the server's record of
        // commands is read.
        client->disconnect();
        const auto received = server.commands();
        // Counts the three listing commands the client might choose, so the check does not depend
        // on which one it sends. Two are expected after a yes, one per list call, and none after a
        // stopped connect.
        const auto listings = std::count_if(received.begin(), received.end(), [](const std::string& line) {
            return line.rfind("LIST", 0) == 0 || line.rfind("MLSD", 0) == 0 || line.rfind("NLST", 0) == 0;
        });
        EXPECT_EQ(listings, c.error == "(no error)" ? 2 : 0);
    }
}
