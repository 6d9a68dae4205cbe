// The control channel, login and file commands against a scripted peer, for replies and
// situations real servers do not produce on demand.
#include "FTP/TLSHostMemory.h"
#include "FTPTestSession.h"
#include "TempHome.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <thread>

using namespace qarvo;
using namespace qarvo::test;
using Connection = ScriptedPeer::Connection;

namespace {

// Every caller gets a host value of its own and adjusts fields such as useFTPES or account before
// making the client. The port goes in unchecked, which is how the range test can ask for 0 or -21.
HostSetting plainHost(int port) {
    return ftpHost("127.0.0.1", port, "alice");
}

// The error an action failed with, for its kind and reply code.
std::optional<FTPError> failureOf(const std::function<void()>& action) {
    // Only an FTPError is turned into a result; any other exception passes through and fails the
    // test. An action that succeeds gives nullopt, so callers assert that there is a value before
    // they read it.
    try {
        action();
    } catch (const FTPError& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

// The classes overlap: 150 is preliminary and positive at once, while 350 is positive without
// being complete. Code 0 falls into none of the three, yet its text still splits into lines at the
// bare newline.
TEST(FTPReply, Classes) {
    EXPECT_TRUE((FTPReply{150, ""}.isPreliminary()));
    EXPECT_TRUE((FTPReply{150, ""}.isPositive()));
    EXPECT_FALSE((FTPReply{150, ""}.isComplete()));
    EXPECT_TRUE((FTPReply{350, ""}.isPositive()));
    EXPECT_FALSE((FTPReply{350, ""}.isComplete()));
    FTPReply none{0, "a\nb"};
    EXPECT_FALSE(none.isPositive() || none.isPreliminary() || none.isComplete());
    EXPECT_EQ(none.lines(), (std::vector<std::string>{"a", "b"}));
}

// No peer runs here. The client is built for port 21 but has to stay unconnected, and a command
// must fail with "Not connected" instead of opening a connection by itself.
TEST(FTPClient, FreshSessionState) {
    HostSetting host = plainHost(21);
    host.nameKanjiCode = KanjiCode::sjis;
    FTPClient client(host);
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(client.currentDirectory(), "/");
    EXPECT_EQ(client.activeProtocol(), 3);
    EXPECT_EQ(client.encoding(), KanjiCode::sjis);
    EXPECT_EQ(client.timeout, 90);
    // Until setOptions is called the timeout keeps its initial 90; afterwards it follows timeOut
    // from the options.
    Options options;
    options.timeOut = 30;
    client.setOptions(options);
    EXPECT_EQ(client.timeout, 30);
    EXPECT_EQ(errorOf([&] { client.command("NOOP"); }), "Not connected");
}

// The peer answers in lockstep, one reply for each line read, so the order of the replies fixes
// the order of the commands: USER, PASS, FEAT, OPTS, PWD and then the PWD of
// updateCurrentDirectory.
TEST(FTPClient, RepliesSplitAcrossReadsMultiLineAndUnnumberedBanners) {
    ScriptedPeer peer([](Connection& c) {
        // The code 220 is cut in two, "22" and "0 Ready", and the pause makes it likely that the
        // halves arrive in separate reads. The client must join them before it parses the number,
        // and keep the unnumbered line before them as part of the same reply.
        c.send("Banner without a number\r\n22");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        c.send("0 Ready\r\n");
        c.readLine();
        c.send("331 Password please\r\n");
        c.readLine();
        // A bare code without a space or text is still a whole reply; a parser that waited for a
        // fourth character would hang here.
        c.send("230\r\n");
        c.readLine();
        // "211-more" repeats the code with a hyphen and so does not end the reply; only "211 "
        // with a space does. SIZE comes after that line, so it is missing from the features if the
        // reply is cut short there.
        c.send("211-Features:\r\n MDTM\r\n211-more\r\n UTF8\r\n SIZE\r\n211 End\r\n");
        c.readLine(); // OPTS UTF8 ON
        c.send("200 Always in UTF8 mode.\r\n");
        c.readLine();
        // Inside the quoted path a doubled quote stands for one quote, so "/home/a""b" is the
        // folder /home/a"b.
        c.send("257 \"/home/a\"\"b\" is current\r\n");
        c.readLine();
        c.send("257 no quotes here\r\n");
        serveUntilQuit(c);
    });
    SessionLog logged;
    auto client = makeSession(plainHost(peer.port()), logged);
    client->connect("secret");
    EXPECT_TRUE(logged.contains(LogKind::reply, "Banner without a number\n220 Ready"));
    EXPECT_TRUE(logged.contains(LogKind::reply, "230"));
    EXPECT_TRUE(logged.contains(LogKind::reply, "211-Features:\n MDTM\n211-more\n UTF8\n SIZE\n211 End"));
    EXPECT_TRUE(client->features().count("MDTM") && client->features().count("UTF8") &&
                client->features().count("SIZE"));
    EXPECT_EQ(client->encoding(), KanjiCode::utf8n);
    EXPECT_EQ(client->currentDirectory(), "/home/a\"b");
    client->updateCurrentDirectory();
    EXPECT_EQ(client->currentDirectory(), "/home/a\"b") << "a 257 without quotes changes nothing";
    client->disconnect();
    // The password is masked in the logged command, and the next check looks for it in the whole
    // log, not just in that line.
    EXPECT_TRUE(logged.contains(LogKind::command, "PASS [xxxxxx]"));
    EXPECT_FALSE(logged.mentions("secret"));
    EXPECT_TRUE(logged.contains(LogKind::info, "Disconnect."));
    EXPECT_EQ(peer.received().back(), "QUIT");
}

// A 421 is handed back as an ordinary reply and not thrown. It drops the control connection, but
// the session still counts as connected in phase lost, which sets it apart from one that was
// closed on purpose.
TEST(FTPClient, ServerClosingWith421LeavesTheSessionOpenButNotTheControl) {
    ScriptedPeer peer([](Connection& c) {
        scriptedLogin(c);
        c.readLine();
        c.send("421 Timeout.\r\n");
        // This second read keeps the script from returning, so the client has to act on the code
        // 421 itself and not on the peer closing its end.
        c.readLine();
    });
    SessionLog logged;
    Options options = testOptions();
    options.debugConsole = true;
    auto client = makeSession(plainHost(peer.port()), options, logged);
    client->connect("pw");
    EXPECT_EQ(client->phase(), FTPClient::Phase::ready);
    EXPECT_EQ(client->command("NOOP").code, 421);
    EXPECT_TRUE(logged.contains(LogKind::error, "421 Timeout."));
    EXPECT_FALSE(client->isControlConnected());
    EXPECT_TRUE(client->isConnected());
    EXPECT_EQ(client->phase(), FTPClient::Phase::lost);
    EXPECT_EQ(errorOf([&] { client->command("NOOP"); }), "Not connected") << "command never reconnects";
    // Every change of phase is traced, in order.
    std::vector<std::string> trace;
    // The comparison covers the complete list of phase lines, so a missing, repeated or extra
    // change of phase fails the test as well as a wrong one.
    for (const auto& [kind, text] : logged.lines)
        if (kind == LogKind::debug && text.rfind("Session: ", 0) == 0) trace.push_back(text);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"Session: closed -> connecting", "Session: connecting -> logging in",
                                        "Session: logging in -> ready", "Session: ready -> lost"}));
}

TEST(FTPClient, RefusesAnSSHServerAndOverlongLines) {
    {
        ScriptedPeer peer([](Connection& c) {
            c.send("SSH-2.0-OpenSSH_9.2\r\n");
            c.readLine();
        });
        SessionLog logged;
        auto client = makeSession(plainHost(peer.port()), logged);
        // The kind is checked along with the text because it decides what may follow: unreachable
        // leaves other attempts open, while the loginRefused of a later test ends the connect.
        const auto failure = failureOf([&] { client->connect("pw"); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), "Not an FTP server (this is an SSH server).");
        // No FTP server answered: a plain attempt or the SSH fallback may follow.
        EXPECT_EQ(failure->kind(), FTPError::Kind::unreachable);
    }
    {
        ScriptedPeer peer([](Connection& c) {
            // More than 70 KiB arrive without any line end. The client has to give up on the
            // length alone, since waiting for the line break would let its buffer grow for as long
            // as the peer sends.
            c.send("220-" + std::string(70 * 1024, 'x'));
            c.readLine();
        });
        SessionLog logged;
        auto client = makeSession(plainHost(peer.port()), logged);
        EXPECT_EQ(errorOf([&] { client->connect("pw"); }), "The server's reply line is too long");
        EXPECT_FALSE(client->isControlConnected());
    }
    {
        // A reply that never ends: continuation lines for as long as the client listens.
        ScriptedPeer peer([](Connection& c) {
            const std::string lines = [] {
                std::string block;
                // Each line is 32 bytes, far below any line limit, so only a limit on the whole
                // reply can stop this one. A block is 3,200 bytes, and 20,000 blocks would come to
                // 64 MB.
                for (int i = 0; i < 100; ++i)
                    block += "220-Welcome, and welcome again\r\n";
                return block;
            }();
            for (int i = 0; i < 20000 && c.fd() >= 0; ++i)
                c.send(lines);
        });
        SessionLog logged;
        auto client = makeSession(plainHost(peer.port()), logged);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(errorOf([&] { client->connect("pw"); }), "The server's reply is too long");
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The time is printed for information only; no expectation depends on it.
        std::cout << "endless multi-line reply ended after " << seconds << " s\n";
        EXPECT_FALSE(client->isControlConnected());
    }
}

TEST(FTPClient, CommandsWithLineBreaksNeverReachTheServer) {
    ScriptedPeer peer([](Connection& c) {
        scriptedLogin(c);
        serveUntilQuit(c);
    });
    SessionLog logged;
    auto client = makeSession(plainHost(peer.port()), logged);
    client->connect("pw");
    // The three names carry CRLF, a lone LF and a NUL. The last needs its length given, because a
    // string built from the literal alone would stop at the NUL and be just "a".
    for (const std::string& name : std::vector<std::string>{"a\r\nDELE b", "a\nb", std::string("a\0b", 3)})
        EXPECT_THROW(client->deleteFile(name), FTPError);
    client->disconnect();
    // Looking for DELE anywhere in a line catches both the smuggled second command and the outer
    // one sent with a shortened name.
    for (const auto& line : peer.received())
        EXPECT_EQ(line.find("DELE"), std::string::npos) << line;
}

// The first password is refused, the second leads to a 332 that asks for the account, and the
// login then completes although FEAT is answered with 500.
TEST(FTPClient, ReAsksARefusedPasswordAndMasksTheAccount) {
    ScriptedPeer peer([](Connection& c) {
        c.send("220 Ready\r\n");
        c.readLine();
        c.send("331 Password\r\n");
        c.readLine();
        c.send("530 Login incorrect.\r\n");
        c.readLine();
        c.send("331 Password\r\n");
        c.readLine();
        c.send("332 Account please\r\n");
        c.readLine();
        c.send("230 OK\r\n");
        c.readLine();
        c.send("500 no FEAT\r\n");
        c.readLine();
        c.send("257 \"/\"\r\n");
        serveUntilQuit(c);
    });
    SessionLog logged;
    HostSetting host = plainHost(peer.port());
    host.account = "acct-secret";
    auto client = makeSession(host, logged);
    std::vector<bool> asked;
    // The callback runs once and with retry set, since the first password came from connect and
    // needed no question.
    client->askPassword = [&](bool retry) {
        asked.push_back(retry);
        return std::optional<std::string>("second");
    };
    client->connect("first");
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_EQ(client->reenteredPassword(), "second");
    client->disconnect();
    EXPECT_EQ(client->reenteredPassword(), std::nullopt) << "kept for reconnecting only while connected";
    // After the 530 the client starts again with USER and does not send a second PASS on its own,
    // so the second password is the fourth line received.
    const auto received = peer.received();
    EXPECT_EQ(received[0], "USER alice");
    EXPECT_EQ(received[1], "PASS first");
    EXPECT_EQ(received[2], "USER alice");
    EXPECT_EQ(received[3], "PASS second");
    EXPECT_EQ(received[4], "ACCT acct-secret");
    EXPECT_TRUE(logged.contains(LogKind::command, "ACCT [xxxxxx]"));
    EXPECT_FALSE(logged.mentions("acct-secret") || logged.mentions("first") || logged.mentions("second"));
}

TEST(FTPClient, RefusedLoginEndsTheConnectWithoutTryingAnotherMode) {
    // The script does not look at what it reads: 331 answers the first line and 530 the second,
    // whether they are AUTH, USER or PASS.
    ScriptedPeer peer(
        [](Connection& c) {
            c.send("220 Ready\r\n");
            c.readLine();
            c.send("331 Password\r\n");
            c.readLine();
            c.send("530 Login incorrect.\r\n");
            c.readLine();
        },
        2);
    SessionLog logged;
    HostSetting host = plainHost(peer.port());
    host.useFTPES = true; // would come first; AUTH is refused, so plain is allowed next
    auto client = makeSession(host, logged);
    client->askPlainLogin = [](const std::string&) { return true; };
    const auto failure = failureOf([&] { client->connect("wrong"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Cannnot login.");
    EXPECT_EQ(failure->kind(), FTPError::Kind::loginRefused);
    EXPECT_FALSE(client->isConnected());
    EXPECT_EQ(client->phase(), FTPClient::Phase::closed);
}

TEST(FTPClient, QueriesAndFileCommandsReadTheirReplies) {
    ScriptedPeer peer([](Connection& c) {
        scriptedLogin(c, "211-Features:\r\n MDTM\r\n MFMT\r\n211 End\r\n");
        // The commands must arrive in exactly this order, so the table also checks how each call
        // is worded on the wire: changeDirectory("..") becomes CDUP followed by PWD, while "../up"
        // goes out as CWD.
        const std::vector<std::pair<std::string, std::string>> script = {
            {"SIZE a.bin", "213 123456789012  \r\n"},
            {"SIZE gone", "550 No such file.\r\n"},
            {"MDTM a.bin", "213 20240229123456.789\r\n"},
            {"MFMT 20240229123456 a.bin", "213 Modify=20240229123456; a.bin\r\n"},
            {"REST 100", "350 Restart position accepted (100).\r\n"},
            {"REST 7", "502 Not implemented.\r\n"},
            {"SITE CHMOD 755 run.sh", "200 SITE CHMOD command ok.\r\n"},
            {"RNFR x", "550 RNFR command failed.\r\n"},
            {"CDUP", "250 Directory successfully changed.\r\n"},
            {"PWD", "257 \"/\"\r\n"},
            {"CWD ../up", "550 Failed to change directory.\r\n"},
            {"TYPE I", "200 Switching to Binary mode.\r\n"},
        };
        for (const auto& [expected, reply] : script) {
            // An unexpected command ends the script, so a later call fails instead of receiving a
            // reply meant for a different command.
            if (c.readLine() != expected) return;
            c.send(reply);
        }
        serveUntilQuit(c);
    });
    SessionLog logged;
    HostSetting host = plainHost(peer.port());
    // A NOOP sent between two scripted commands would break the fixed order and end the script.
    host.noopInterval = 0;
    auto client = makeSession(host, logged);
    client->connect("pw");
    // The size does not fit in 32 bits, and the spaces after it in the reply must not spoil the
    // number.
    EXPECT_EQ(client->size("a.bin"), 123456789012);
    // A refused SIZE gives no value instead of throwing, unlike the rename and the folder change
    // below.
    EXPECT_EQ(client->size("gone"), std::nullopt);
    auto date = client->modificationTime("a.bin");
    ASSERT_TRUE(date);
    // The reply is read as UTC: midnight of 29 February 2024 is 1709164800, and 12:34:56 adds
    // 45296 seconds, which makes 1709210096. The fraction .789 is lost in whole seconds, and the
    // MFMT line sent next has none either.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*date), 1709210096);
    EXPECT_TRUE(client->setModificationTime("a.bin", *date));
    EXPECT_TRUE(client->restart(100));
    EXPECT_FALSE(client->restart(7));
    // The mode is an octal literal and has to go out as the octal digits 755, not as its decimal
    // value 493.
    client->chmod("run.sh", 0755);
    // The refusal comes at RNFR, so RNTO must not follow; the count at the end of the test
    // confirms that.
    const auto refused = failureOf([&] { client->rename("x", "y"); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), "Cannot rename: 550 RNFR command failed.");
    EXPECT_EQ(refused->kind(), FTPError::Kind::refused);
    EXPECT_EQ(refused->replyCode(), 550);
    client->changeDirectory("..");
    EXPECT_EQ(errorOf([&] { client->changeDirectory("../up"); }),
              "Cannot change folder: 550 Failed to change directory.");
    client->setType("I");
    // The second call asks for the type already in force and must send nothing; the script has a
    // single reply for TYPE I.
    client->setType("I");
    client->disconnect();
    const auto received = peer.received();
    EXPECT_EQ(std::count(received.begin(), received.end(), "TYPE I"), 1);
    EXPECT_EQ(std::count(received.begin(), received.end(), "RNTO y"), 0);
}

TEST(FTPClient, InitialCommandsAreSentAsWritten) {
    ScriptedPeer peer([](Connection& c) {
        c.send("220 Ready\r\n");
        c.readLine();
        c.send("331 Password\r\n");
        c.readLine();
        c.send("230 OK\r\n");
        c.readLine();
        c.send("211 End\r\n");
        c.readLine();
        c.send("200 one\r\n");
        c.readLine();
        c.send("500 two\r\n");
        c.readLine();
        c.send("257 \"/\"\r\n");
        serveUntilQuit(c);
    });
    SessionLog logged;
    HostSetting host = plainHost(peer.port());
    // The text is split at line breaks. The middle line holds only spaces and is skipped, but the
    // spaces around SITE TWO are kept.
    host.initCmd = "SITE ONE\n   \n  SITE TWO ";
    auto client = makeSession(host, logged);
    client->connect("pw");
    client->disconnect();
    const auto received = peer.received();
    // USER, PASS and FEAT take places 0 to 2. The feature list is empty, so no OPTS comes in
    // between, and the 500 to the second command does not keep PWD from following.
    EXPECT_EQ(received[3], "SITE ONE");
    EXPECT_EQ(received[4], "  SITE TWO ");
    EXPECT_EQ(received[5], "PWD");
}

TEST(FTPClient, EmptyHostAndNoModes) {
    SessionLog logged;
    HostSetting host = plainHost(21);
    // An address of nothing but blanks counts as none.
    host.hostAdrs = " \t ";
    EXPECT_EQ(errorOf([&] { makeSession(host, logged)->connect(""); }), "Host not specified.");
    host = plainHost(21);
    // With unencrypted FTP switched off this host has no mode left to try, so connect fails before
    // it logs any attempt.
    host.useNoEncryption = false;
    EXPECT_EQ(errorOf([&] { makeSession(host, logged)->connect(""); }), "Cannnot connect.");
    EXPECT_FALSE(logged.mentions("Connecting"));
}

TEST(FTPClient, PassiveReplyParsing) {
    auto pasv = FTPClient::parsePASVReply("227 Entering Passive Mode (192,168,1,5,19,137).");
    ASSERT_TRUE(pasv);
    EXPECT_EQ(pasv->first, "192.168.1.5");
    // The port is the fifth number times 256 plus the sixth: 19 * 256 + 137 = 5001.
    EXPECT_EQ(pasv->second, 5001);
    // Neither the parentheses nor the commas are required; six numbers parted by dots do as well.
    EXPECT_TRUE(FTPClient::parsePASVReply("227 =10.0.0.1.4.1"));
    EXPECT_FALSE(FTPClient::parsePASVReply("227 (1,2,3,4,5)"));
    EXPECT_FALSE(FTPClient::parsePASVReply("227 (1,2,3,400,5,6)"));
    // Long runs of digits and of five-number chains are each read once.
    std::string chains = "227 ";
    // The space ends each chain after five numbers, one short of an address and port, so the
    // parser has to go on through all 20,000 of them.
    for (int i = 0; i < 20000; ++i)
        chains += "1,2,3,4,5 ";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(FTPClient::parsePASVReply(chains));
    EXPECT_FALSE(FTPClient::parsePASVReply("227 " + std::string(200000, '9')));
    // Six numbers are there, but the first is far above 255. A number has to be taken whole:
    // starting at its last digit would wrongly find 9,1,2,3,4,5.
    EXPECT_FALSE(FTPClient::parsePASVReply("227 " + std::string(200000, '9') + ",1,2,3,4,5"));
    // Read once per start, the digits alone would take some 2e10 steps.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 2.0);
    EXPECT_EQ(FTPClient::parseEPSVReply("229 Entering Extended Passive Mode (|||6446|)"), 6446);
    EXPECT_FALSE(FTPClient::parseEPSVReply("229 Entering Extended Passive Mode (|1|6446|)"));
    EXPECT_FALSE(FTPClient::parseEPSVReply("229 (|||99999|)"));
    // The percent sign is escaped too, as %25, so that a literal one cannot be mistaken for the
    // start of an escaped byte.
    const std::vector<std::uint8_t> bytes{0x41, 0x0D, 0x25, 0xE3};
    EXPECT_EQ(FTPClient::debugByteStrings(bytes), "A%0D%25%E3");
}

// A server (or anyone in the path) that declines AUTH on a host that also allows plain FTP: the
// password goes out in clear only when the user agrees, and never once TLS has worked there.
TEST(FTPClient, NoSilentFallbackToAPlainLogin) {
    // One temporary home serves all the cases, so the memory written by the last case is still
    // there for the file check after the loop.
    TempHome home;
    struct Case {
        const char* name;
        std::optional<bool> answer; // none: no question callback at all
        bool anonymous, tlsWorkedBefore;
        std::string error; // "(no error)" when the login goes through
        bool asked;
    };
    const std::string declined =
        "The server did not agree to encryption; the login was not sent unencrypted.";
    const Case cases[] = {
        {"nobody to ask", std::nullopt, false, false, declined, false},
        {"the user says no", false, false, false, declined, true},
        {"the user says yes", true, false, false, "(no error)", true},
        {"anonymous needs no question", std::nullopt, true, false, "(no error)", false},
        {"TLS worked here before", true, false, true,
         "This server has used TLS before; the login is not sent unencrypted.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(
            [](Connection& conn) {
                conn.send("220 Ready\r\n");
                // Replies are chosen by command and not by position, because the number of lines
                // before the login differs between the cases. An empty line ends the conversation.
                for (std::string line = conn.readLine(); !line.empty(); line = conn.readLine()) {
                    if (line.rfind("AUTH ", 0) == 0)
                        conn.send("500 Not understood\r\n");
                    else if (line.rfind("USER ", 0) == 0)
                        conn.send("331 Password please\r\n");
                    else if (line.rfind("PASS ", 0) == 0)
                        conn.send("230 Welcome\r\n");
                    else if (line == "PWD")
                        conn.send("257 \"/\" is current\r\n");
                    else if (line == "QUIT")
                        return conn.send("221 Bye\r\n");
                    else
                        conn.send("500 ?\r\n");
                }
            },
            2);
        HostSetting host = plainHost(peer.port());
        host.useFTPES = true;
        host.anonymous = c.anonymous;
        // The entry is made for this address and this peer's port, before the client connects. The
        // user's answer in this case would be yes, yet the question must not even be asked.
        if (c.tlsWorkedBefore) TLSHostMemory::insert(TLSHostMemory::key("127.0.0.1", peer.port()));
        SessionLog logged;
        auto client = makeSession(host, logged);
        bool asked = false;
        // Without an answer the callback stays unset, and for a login that is not anonymous that
        // has to count as a refusal.
        if (c.answer)
            client->askPlainLogin = [&](const std::string& where) {
                asked = true;
                EXPECT_EQ(where, "127.0.0.1");
                return *c.answer;
            };
        EXPECT_EQ(errorOf([&] { client->connect("pw"); }), c.error);
        EXPECT_EQ(asked, c.asked);
        client->disconnect();
        const auto received = peer.received();
        const bool passwordSent = std::any_of(received.begin(), received.end(), [](const std::string& line) {
            return line.rfind("PASS ", 0) == 0;
        });
        // What the server received is the real proof: a password sent before the error was raised
        // would pass the message check but fail here.
        EXPECT_EQ(passwordSent, c.error == "(no error)");
    }
    // The memory is a file of its own, readable by the user alone.
    struct stat info {};
    ASSERT_EQ(::stat(TLSHostMemory::file().c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions alone to compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(TLSHostMemory::file().parent_path(), home.applicationSupport());
}

// The system takes a port past 65535 modulo 65536: 65536 + P would reach the server on P. A port
// outside 1 to 65535 is refused before any connection, FTP and SSH alike, with one message.
TEST(FTPClient, PortsOutsideTheirRangeAreRefused) {
    ScriptedPeer peer([](Connection& c) { serveAfterLogin(c, [](const std::string&) { return false; }); });
    // With the peer on port 40000, for example, the third value is 105536, which wraps to 40000. A
    // client without the check would reach the peer there, and the empty list at the end would
    // show it.
    for (const int port : {0, -21, 65536 + peer.port(), 70000}) {
        for (const std::int64_t protocol : {HostSetting::protocolFTP, HostSetting::protocolSFTP}) {
            SCOPED_TRACE(std::to_string(port) + " " + std::to_string(protocol));
            HostSetting host = plainHost(port);
            host.sshProtocol = protocol;
            SessionLog log;
            auto client = makeSession(host, log);
            EXPECT_EQ(errorOf([&] { client->connect("pw"); }),
                      "Cannot connect to port " + std::to_string(port) + " (ports are 1 to 65535).");
            EXPECT_FALSE(client->isConnected());
        }
    }
    EXPECT_TRUE(peer.received().empty()) << "nothing reached the server";
}
