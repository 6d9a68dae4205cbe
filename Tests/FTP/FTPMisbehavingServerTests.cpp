// The engine against scripted servers that misbehave as real ones do: a connection lost while late
// replies are read, data that ends early, REST ignored, replies that stall or trickle, a bare LF
// inside a reply, MLSD refused although announced, and idle sessions dropped.
#include "FTPTestSession.h"
#include "LoopbackListener.h"
#include "TempDir.h"
#include "TempHome.h"
#include "Text/FileItem.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace qarvo;
using namespace qarvo::test;
using Connection = ScriptedPeer::Connection;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

const std::string listingLine = "-rw-r--r--   1 owner group        5 Jan  1  2024 a.txt\r\n";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A server of `connections` logins whose data connections are passive on one loopback listener;
// `special` answers what it knows, given the listener, before the plain answers of serveAfterLogin.
using Special = std::function<bool(Connection&, LoopbackListener&, const std::string&)>;
std::unique_ptr<ScriptedPeer> scriptedServer(Special special, int connections = 1,
                                             const std::string& features = "211 End\r\n",
                                             const std::string& loginPWD = "257 \"/\" is current\r\n") {
    return std::make_unique<ScriptedPeer>(
        [special = std::move(special), features, loginPWD](Connection& c) {
            LoopbackListener data;
            serveAfterLogin(
                c,
                [&](const std::string& line) {
                    if (line == "PASV") {
                        c.send(withPort("227 Entering Passive Mode (127,0,0,1,{P})\r\n", data.port()));
                        return true;
                    }
                    return special(c, data, line);
                },
                features, loginPWD);
        },
        connections);
}

// Sends the bytes over the client's data connection and closes it.
void sendData(LoopbackListener& data, const std::string& bytes) {
    const int fd = data.accept(20000);
    if (fd < 0) return;
    sendAll(fd, bytes);
    ::close(fd);
}

// The listing over the data connection, between a 150 and a 226.
void serveListing(Connection& c, LoopbackListener& data) {
    c.send("150 Here it comes\r\n");
    sendData(data, listingLine);
    c.send("226 Done\r\n");
}

// Cancels from another thread after the delay, while the session waits.
struct DelayedCancel {
    DelayedCancel(FTPClient& client, int milliseconds)
        : thread([&client, milliseconds] {
              std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
              client.cancel();
          }) {}
    ~DelayedCancel() { thread.join(); }
    std::thread thread;
};

} // namespace

// After a cancel the next command first reads the late replies; a server that closes or stays
// silent meanwhile leaves no control connection, which must end that command cleanly (and the next
// checked operation reconnects), never write through the lost connection.
TEST(FTPMisbehavingServer, ConnectionLostWhileLateRepliesAreRead) {
    struct Case {
        const char* name;
        bool closes; // a 421 and the close come after the abort wait; else ABOR and NOOP get nothing
    };
    const std::vector<Case> cases = {{"late 421 and close", true}, {"silence", false}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::atomic<int> login = 0;
        auto peer = scriptedServer(
            [&](Connection& c, LoopbackListener& data, const std::string& line) {
                if (line == "RETR endless") {
                    c.send("150 Opening BINARY mode data connection\r\n");
                    streamUntilStopped(c, data);
                } else if (line == "ABOR" || line == "NOOP") {
                    if (login > 1) return false;
                    if (testCase.closes && line == "ABOR") {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                        c.send("421 Timeout.\r\n");
                        c.close();
                    }
                } else {
                    return false;
                }
                return true;
            },
            2);
        SessionLog log;
        auto client = makeSession(ftpHost("127.0.0.1", peer->port(), "alice"), testOptions(2), log);
        client->log = [&](LogKind kind, const std::string& text) {
            if (kind == LogKind::command && text.rfind("USER", 0) == 0) ++login;
            log.lines.emplace_back(kind, text);
        };
        client->connect("pw");
        TempDir local;
        EXPECT_EQ(cancelledDownload(*client, "endless", local / "endless"), "Transfer cancelled");
        EXPECT_EQ(errorOf([&] { client->command("SITE HELP"); }), "The server closed the connection");
        EXPECT_EQ(client->size("next"), 42) << "a checked operation reconnects";
        EXPECT_EQ(login, 2);
        client->disconnect();
    }
}

// A server that drops the session: the reconnect puts back the transfer type, so SIZE, which a
// server may refuse in ASCII mode (proftpd does), answers after it as it did before.
TEST(FTPMisbehavingServer, ReconnectKeepsTheTransferType) {
    // Answered line by line: a reconnect sends no PWD, which the shared login script waits for.
    ScriptedPeer peer(
        [](Connection& c) {
            const std::map<std::string, std::string> plain = {
                {"USER", "331 Password please"}, {"PASS", "230 Welcome"},          {"FEAT", "211 End"},
                {"PWD", "257 \"/\" is current"}, {"CWD", "250 Directory changed"}, {"QUIT", "221 Bye"}};
            bool binary = false;
            c.send("220 Ready\r\n");
            for (std::string line = c.readLine(); !line.empty(); line = c.readLine()) {
                const std::string word = line.substr(0, line.find(' '));
                if (word == "TYPE") binary = line == "TYPE I";
                if (line == "SIZE a.bin") {
                    c.send(binary ? "213 42\r\n" : "550 SIZE not allowed in ASCII mode\r\n");
                } else if (line == "SITE IDLE") {
                    c.send("421 Timeout.\r\n");
                    return;
                } else if (word == "TYPE") {
                    c.send("200 Type set\r\n");
                } else {
                    const auto reply = plain.find(word);
                    c.send((reply == plain.end() ? "500 ?" : reply->second) + "\r\n");
                }
            }
        },
        2);
    SessionLog log;
    auto client = makeSession(ftpHost("127.0.0.1", peer.port(), "alice"), testOptions(), log);
    client->connect("pw");
    client->setType("I");
    EXPECT_EQ(client->size("a.bin"), 42);
    client->command("SITE IDLE");
    EXPECT_EQ(client->size("a.bin"), 42) << "after the reconnect";
    const auto commands = log.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "TYPE I"), 2);
    client->disconnect();
}

// A server whose PWD reply cannot be read drops the session: a reconnection is back in the login
// folder and takes the changes that led from there again, and never asks for a folder by an empty
// name.
TEST(FTPMisbehavingServer, ReconnectToAnUnnamedFolder) {
    ScriptedPeer peer(
        [](Connection& c) {
            const std::map<std::string, std::string> plain = {{"USER", "331 Password please"},
                                                              {"PASS", "230 Welcome"},
                                                              {"FEAT", "211 End"},
                                                              {"PWD", "257 /home/u is current"},
                                                              {"CWD", "250 Directory changed"},
                                                              {"TYPE", "200 Type set"},
                                                              {"SIZE", "213 42"},
                                                              {"QUIT", "221 Bye"}};
            c.send("220 Ready\r\n");
            for (std::string line = c.readLine(); !line.empty(); line = c.readLine()) {
                if (line == "SITE IDLE") {
                    c.send("421 Timeout.\r\n");
                    return;
                }
                const auto reply = plain.find(line.substr(0, line.find(' ')));
                c.send((reply == plain.end() ? "500 ?" : reply->second) + "\r\n");
            }
        },
        3);
    SessionLog log;
    auto client = makeSession(ftpHost("127.0.0.1", peer.port(), "alice"), testOptions(), log);
    client->connect("pw");
    EXPECT_EQ(client->currentDirectory(), "");
    client->command("SITE IDLE");
    EXPECT_EQ(client->size("a.bin"), 42) << "back in the login folder";
    client->changeDirectory("sub");
    EXPECT_EQ(client->currentDirectory(), "");
    client->command("SITE IDLE");
    EXPECT_EQ(client->size("a.bin"), 42) << "back in sub";
    const auto commands = log.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "CWD sub"), 2);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "CWD "), 0);
    client->disconnect();
}

// Data that ends early followed by a 226 is no success: without resume the 150's byte count shows
// it (the old file stays); on a resume SIZE does, also when the server ignored REST and sent the
// whole file again (the target goes back to its old length).
TEST(FTPMisbehavingServer, DownloadsShorterOrLongerThanTheServersFileFail) {
    std::string whole(1000, '\0');
    for (std::size_t i = 0; i < whole.size(); ++i)
        whole[i] = static_cast<char>('a' + i * 7 % 26);
    struct Case {
        const char* name;
        std::int64_t resumeFrom;
        std::string opening; // the 150 reply
        std::string sent;    // the data: a part this small is asked for again whole
        std::string error;
        std::string localAfter;
        std::optional<std::int64_t> listed = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"short whole file", 0, "150 Opening BINARY mode data connection for a.bin (1000 bytes).\r\n",
         whole.substr(0, 600), "The data connection ended early (600 of 1000 bytes)", "old"},
        {"longer than the server's size", 500,
         "150 Opening BINARY mode data connection for a.bin (1000 bytes).\r\n", whole + "x",
         "More arrived than the server's size of 1000 bytes (1001 bytes)", whole.substr(0, 500)},
        {"short rest", 500, "150 Opening BINARY mode data connection for a.bin (500 bytes).\r\n",
         whole.substr(0, 800), "The data connection ended early (800 of 1000 bytes)", whole.substr(0, 800)},
        {"exact rest", 500, "150 Opening BINARY mode data connection for a.bin (1000 bytes).\r\n", whole,
         "(no error)", whole},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto peer = scriptedServer([&](Connection& c, LoopbackListener& data, const std::string& line) {
            if (line == "SIZE a.bin") {
                c.send("213 1000\r\n");
            } else if (line.rfind("REST ", 0) == 0) {
                c.send("350 Restarting.\r\n");
            } else if (line == "RETR a.bin") {
                c.send(testCase.opening);
                sendData(data, testCase.sent);
                c.send("226 Transfer complete.\r\n");
            } else {
                return false;
            }
            return true;
        });
        SessionLog log;
        auto client = makeSession(ftpHost("127.0.0.1", peer->port(), "alice"), log);
        client->connect("pw");
        TempDir local;
        writeFile(local / "a.bin", testCase.resumeFrom > 0 ? whole.substr(0, 500) : "old");
        EXPECT_EQ(
            errorOf([&] { client->download("a.bin", local / "a.bin", false, testCase.resumeFrom, nullptr); }),
            testCase.error);
        EXPECT_EQ(readFile(local / "a.bin"), testCase.localAfter);
        EXPECT_FALSE(holdsPartFile(local.path()));
        EXPECT_EQ(client->size("next"), 42) << "the replies stay in step";
        client->disconnect();
    }
}

// Resumes from servers that ignore REST, know no SIZE or end the data early: what arrives is
// compared with the part's last bytes before anything is appended, so only the rest of the same file
// is ever added, and a resume cut short of the server's size, else of the listed one, keeps what it
// brought and says how much the file here holds. The next resume, from a sound server, then
// completes the file.
TEST(FTPMisbehavingServer, ResumesAddOnlyTheRestOfTheSameFile) {
    std::string file(200000, '\0');
    for (std::size_t i = 0; i < file.size(); ++i)
        file[i] = static_cast<char>(i * 7 / 3 % 253);
    const std::string part = file.substr(0, 100000);
    enum class End { closed, reset };
    struct Case {
        const char* name;
        bool knowsSize;
        bool ignoresRest;   // in the first RETR; later ones start where REST said
        std::string served; // the file of the first RETR; later ones serve `file`
        std::size_t sent;   // what the first RETR sends of it, from where it starts
        End end;
        std::string error;
        std::string localAfter;
        std::optional<std::int64_t> listed = std::nullopt;
    };
    const std::vector<Case> cases = {
        {"REST ignored, SIZE refused", false, true, file, file.size(), End::closed,
         "The server's file has changed: its bytes before byte 100000 differ from those of the partly "
         "downloaded file here",
         part},
        {"REST ignored, reset before the rest's length", true, true, file, 50000, End::reset,
         "The server's file has changed: its bytes before byte 100000 differ from those of the partly "
         "downloaded file here",
         part},
        {"cut short by a clean close", true, false, file, 65536 + 30000, End::closed,
         "The data connection ended early (130000 of 200000 bytes)", file.substr(0, 130000)},
        {"cut short by a clean close, SIZE refused, listed", false, false, file, 65536 + 30000, End::closed,
         "The data connection ended early (130000 of 200000 bytes)", file.substr(0, 130000), 200000},
        {"cut inside the overlap", true, false, file, 30000, End::closed,
         "The data connection ended early (100000 of 200000 bytes)", part},
        {"cut inside the overlap, SIZE refused, listed", false, false, file, 30000, End::closed,
         "The data connection ended early (100000 of 200000 bytes)", part, 200000},
        {"smaller than the part, SIZE refused", false, false, file.substr(0, 80000), 80000, End::closed,
         "The server's file is smaller than the partly downloaded file here (100000 bytes)", part},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        int retrieved = 0;
        std::size_t restart = 0;
        auto peer = scriptedServer([&](Connection& c, LoopbackListener& data, const std::string& line) {
            const bool first = retrieved == 0;
            const std::string& served = first ? testCase.served : file;
            if (line == "SIZE r.bin") {
                c.send(testCase.knowsSize ? "213 " + std::to_string(served.size()) + "\r\n"
                                          : "502 Command not implemented\r\n");
            } else if (line.rfind("REST ", 0) == 0) {
                restart = std::stoul(line.substr(5));
                c.send("350 Restarting at " + line.substr(5) + "\r\n");
            } else if (line == "RETR r.bin") {
                ++retrieved;
                const std::size_t from = first && testCase.ignoresRest ? 0 : std::min(restart, served.size());
                restart = 0;
                c.send("150 Opening BINARY mode data connection for r.bin\r\n");
                const int fd = data.accept(20000);
                sendAll(fd, served.substr(from, first ? testCase.sent : std::string::npos));
                if (first && testCase.end == End::reset) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the bytes are read first
                    const linger abortive{1, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
                    ::close(fd);
                    c.send("426 Connection reset; transfer aborted\r\n");
                } else {
                    ::close(fd);
                    c.send("226 Transfer complete\r\n");
                }
            } else {
                return false;
            }
            return true;
        });
        SessionLog log;
        auto client = makeSession(ftpHost("127.0.0.1", peer->port(), "alice"), log);
        client->connect("pw");
        TempDir local;
        writeFile(local / "r.bin", part);
        EXPECT_EQ(errorOf([&] {
                      client->download("r.bin", local / "r.bin", false, 100000, nullptr, testCase.listed);
                  }),
                  testCase.error);
        EXPECT_TRUE(readFile(local / "r.bin") == testCase.localAfter); // too long to print
        EXPECT_EQ(client->size("next"), 42) << "the replies stay in step";
        EXPECT_EQ(errorOf([&] {
                      client->download("r.bin", local / "r.bin", false,
                                       static_cast<std::int64_t>(testCase.localAfter.size()), nullptr);
                  }),
                  "(no error)");
        EXPECT_TRUE(readFile(local / "r.bin") == file);
        client->disconnect();
    }
}

// A 150 reply without a byte count, as pure-ftpd writes it: SIZE, asked just before RETR whether or
// not FEAT names it, is what a binary download must bring, or the old file stays. A server that does
// not know SIZE is not asked again, and its downloads go unchecked.
TEST(FTPMisbehavingServer, BinaryDownloadsBringWhatSIZEAnnounced) {
    const std::string featuresWithSize = "211-Features:\r\n SIZE\r\n211 End\r\n";
    struct Case {
        const char* name;
        std::string features;
        std::string sizeReply;
        std::size_t sent;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"short, SIZE in FEAT", featuresWithSize, "213 3000", 1000,
         "The data connection ended early (1000 of 3000 bytes)"},
        {"short, SIZE not in FEAT", "211 End\r\n", "213 3000", 1000,
         "The data connection ended early (1000 of 3000 bytes)"},
        {"long", featuresWithSize, "213 3000", 4000,
         "More arrived than the server's size of 3000 bytes (3001 bytes)"},
        {"exact", featuresWithSize, "213 3000", 3000, "(no error)"},
        {"SIZE unknown", "211 End\r\n", "502 Command not implemented", 1000, "(no error)"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto peer = scriptedServer(
            [&](Connection& c, LoopbackListener& data, const std::string& line) {
                if (line.rfind("SIZE ", 0) == 0) {
                    c.send(testCase.sizeReply + "\r\n");
                } else if (line.rfind("RETR ", 0) == 0) {
                    c.send("150 Accepted data connection\r\n");
                    sendData(data, std::string(testCase.sent, 'n'));
                    c.send("226 File successfully transferred\r\n");
                } else {
                    return false;
                }
                return true;
            },
            1, testCase.features);
        SessionLog log;
        auto client = makeSession(ftpHost("127.0.0.1", peer->port(), "alice"), log);
        client->connect("pw");
        TempDir local;
        writeFile(local / "a.bin", "old");
        EXPECT_EQ(errorOf([&] { client->download("a.bin", local / "a.bin", false, 0, nullptr); }),
                  testCase.error);
        EXPECT_EQ(readFile(local / "a.bin"),
                  testCase.error == "(no error)" ? std::string(testCase.sent, 'n') : "old");
        EXPECT_FALSE(holdsPartFile(local.path())) << "no part file is left behind";
        // The replies stay in step.
        EXPECT_EQ(errorOf([&] { client->download("b.bin", local / "b.bin", false, 0, nullptr); }),
                  testCase.error);
        client->disconnect();
        const auto received = peer->received();
        const auto sizes = std::count_if(received.begin(), received.end(),
                                         [](const std::string& line) { return line.rfind("SIZE ", 0) == 0; });
        EXPECT_EQ(sizes, testCase.sizeReply.rfind("502", 0) == 0 ? 1 : 2);
    }
}

// What a download must bring, counted on the wire: SIZE asked in the transfer's own type, else the
// 150 reply's count, else the listed size as a floor. Text may grow by the CR the server puts before
// each LF, by nothing else; a flood stops one byte past the most; a SIZE of -1 or one beyond any
// file's is no size; sizes at the top of the range are measured like any other; servers that count
// text in records are not measured.
TEST(FTPMisbehavingServer, DownloadsAreMeasuredBeforeTheyReplaceTheOldFile) {
    const std::string flood(8 << 20, 'n');
    std::string lines;      // 3000 bytes as the local file holds them, 3750 on the wire
    std::string shortLines; // 2250 bytes locally; the first read, of 2251 bytes, ends between CR and LF
    for (int line = 0; line < 750; ++line) {
        lines += "abc\r\n";
        shortLines += "ab\r\n";
    }
    struct Case {
        const char* name;
        bool ascii;
        std::string sizeReply;
        std::string opening;
        std::size_t sent; // bytes of the flood, unless `text` is given
        std::optional<std::int64_t> listed;
        std::string error;
        HostType hostType = HostType::auto_;
        std::string text = {};
    };
    const std::string plain150 = "150 Accepted data connection";
    const std::vector<Case> cases = {
        {"text, short by SIZE", true, "213 3000", plain150, 1000, std::nullopt,
         "The data connection ended early (1000 of 3000 bytes)"},
        {"text, short by the 150 count", true, "550 SIZE not allowed in ASCII mode",
         "150 Opening ASCII mode data connection for a.txt (3000 bytes)", 1000, std::nullopt,
         "The data connection ended early (1000 of 3000 bytes)"},
        {"text, short by the listing", true, "550 SIZE not allowed in ASCII mode", plain150, 1000, 3000,
         "The data connection ended early (1000 of 3000 bytes)"},
        {"text, grown by its line ends", true, "213 3000", plain150, 0, std::nullopt, "(no error)",
         HostType::auto_, lines},
        {"text, garbage after the whole file", true, "213 3000", plain150, 0, std::nullopt,
         "More arrived than the server's size of 3000 bytes (3751 bytes)", HostType::auto_,
         lines + std::string(2000, 'n')},
        {"text, flood without line ends", true, "213 3000", plain150, flood.size(), std::nullopt,
         "More arrived than the server's size of 3000 bytes (3001 bytes)"},
        {"text, a flood of bare LFs after the whole file", true, "213 3000", plain150, 0, std::nullopt,
         "More arrived than the server's size of 3000 bytes (3751 bytes)", HostType::auto_,
         lines + std::string(2000000, '\n')},
        {"text, a line end split between two reads", true, "213 2250", plain150, 0, std::nullopt,
         "(no error)", HostType::auto_, shortLines},
        {"text, SIZE of 2^62", true, "213 4611686018427387904", plain150, 1000, std::nullopt,
         "The data connection ended early (1000 of 4611686018427387904 bytes)"},
        {"binary, SIZE at the top of the range", false, "213 9223372036854775807", plain150, 1000,
         std::nullopt, "The data connection ended early (1000 of 9223372036854775807 bytes)"},
        {"binary, SIZE beyond the range", false, "213 9223372036854775808", plain150, 1000, std::nullopt,
         "(no error)"},
        {"binary, a count beyond the range", false, "502 Not implemented",
         "150 Opening BINARY mode data connection for a.bin (99999999999999999999 bytes)", 1000, std::nullopt,
         "(no error)"},
        {"text from VMS", true, "213 3000", plain150, 1000, std::nullopt, "(no error)", HostType::vms},
        {"binary flood", false, "213 3000", plain150, flood.size(), std::nullopt,
         "More arrived than the server's size of 3000 bytes (3001 bytes)"},
        {"binary, SIZE -1", false, "213 -1", plain150, 1000, std::nullopt, "(no error)"},
        {"binary, short by the listing", false, "502 Not implemented", plain150, 1000, 3000,
         "The data connection ended early (1000 of 3000 bytes)"},
        {"binary, grown since listed", false, "502 Not implemented", plain150, 1000, 500, "(no error)"},
        {"binary, SIZE before the listing", false, "213 1000", plain150, 1000, 3000, "(no error)"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto peer = scriptedServer([&](Connection& c, LoopbackListener& data, const std::string& line) {
            if (line.rfind("SIZE a.", 0) == 0) {
                c.send(testCase.sizeReply + "\r\n");
            } else if (line.rfind("RETR ", 0) == 0) {
                c.send(testCase.opening + "\r\n");
                sendData(data, testCase.text.empty() ? flood.substr(0, testCase.sent) : testCase.text);
                c.send("226 Transfer complete\r\n");
            } else {
                return false;
            }
            return true;
        });
        SessionLog log;
        HostSetting host = ftpHost("127.0.0.1", peer->port(), "alice");
        host.hostType = testCase.hostType;
        auto client = makeSession(host, log);
        client->connect("pw");
        TempDir local;
        const std::string name = testCase.ascii ? "a.txt" : "a.bin";
        writeFile(local / name, "old");
        EXPECT_EQ(errorOf([&] {
                      client->download(name, local / name, testCase.ascii, 0, nullptr, testCase.listed);
                  }),
                  testCase.error);
        if (testCase.error != "(no error)") {
            EXPECT_EQ(readFile(local / name), "old");
        }
        if (std::string(testCase.name).ends_with("beyond the range")) {
            EXPECT_TRUE(log.mentions("beyond any file's; it is not used."))
                << "the number is not dropped silently";
        }
        EXPECT_FALSE(holdsPartFile(local.path()));
        EXPECT_EQ(client->size("next"), 42) << "the replies stay in step";
        client->disconnect();
        const auto received = peer->received();
        const auto type = std::find(received.begin(), received.end(), testCase.ascii ? "TYPE A" : "TYPE I");
        const auto size = std::find(received.begin(), received.end(), "SIZE " + name);
        EXPECT_LT(type, size) << "SIZE counts in the transfer's type";
        EXPECT_EQ(size == received.end(), testCase.hostType == HostType::vms);
    }
}

// Text is measured in every folder of a server that counts bytes, named or not: a download short
// of SIZE ends early, and the CR LF ceiling stops what comes after the file. Only where the host
// type or the folder's form says the server counts records is it not measured; a folder the server
// will not name has the form of the named folder its way starts at.
TEST(FTPMisbehavingServer, TextIsMeasuredUnlessTheFolderCountsRecords) {
    std::string lines; // 3000 bytes as the local file holds them, 3750 on the wire
    for (int line = 0; line < 750; ++line)
        lines += "abc\r\n";
    struct Folder {
        const char* name;
        std::string loginPWD; // the reply to the login's PWD; every later PWD names nothing
        std::string entered;
        bool measured;
        HostType hostType = HostType::auto_;
    };
    const std::string unnamed = "257 is the current folder\r\n";
    const Folder folders[] = {
        {"named", "257 \"/home/alice\" is the current folder\r\n", "", true},
        {"unnamed", unnamed, "", true},
        {"unnamed below an unnamed one", unnamed, "sub", true},
        {"unnamed on a VMS host", unnamed, "", false, HostType::vms},
        {"named in VMS form", "257 \"USER$DISK:[ALICE]\" is the current folder\r\n", "", false},
        {"unnamed below one named in VMS form", "257 \"USER$DISK:[ALICE]\" is the current folder\r\n", "SUB",
         false},
    };
    const struct {
        std::string wire;
        std::string error;
    } downloads[] = {
        {lines.substr(0, 2950), "The data connection ended early (2950 of 3000 bytes)"},
        {lines + std::string(2000, 'n'), "More arrived than the server's size of 3000 bytes (3751 bytes)"},
    };
    for (const Folder& folder : folders) {
        SCOPED_TRACE(folder.name);
        for (const auto& download : downloads) {
            SCOPED_TRACE(download.error);
            auto peer = scriptedServer(
                [&](Connection& c, LoopbackListener& data, const std::string& line) {
                    if (line == "PWD") {
                        c.send(unnamed);
                    } else if (line == "SIZE a.txt") {
                        c.send("213 3000\r\n");
                    } else if (line == "RETR a.txt") {
                        c.send("150 Opening ASCII mode data connection\r\n");
                        sendData(data, download.wire);
                        c.send("226 Transfer complete\r\n");
                    } else {
                        return false;
                    }
                    return true;
                },
                1, "211 End\r\n", folder.loginPWD);
            SessionLog log;
            HostSetting host = ftpHost("127.0.0.1", peer->port(), "alice");
            host.hostType = folder.hostType;
            auto client = makeSession(host, log);
            client->connect("pw");
            if (!folder.entered.empty()) client->changeDirectory(folder.entered);
            ASSERT_EQ(client->folderWay().isNamed(), std::string_view(folder.name).starts_with("named"));
            TempDir local;
            writeFile(local / "a.txt", "old");
            EXPECT_EQ(errorOf([&] { client->download("a.txt", local / "a.txt", true, 0, nullptr); }),
                      folder.measured ? download.error : "(no error)");
            if (folder.measured) {
                EXPECT_EQ(readFile(local / "a.txt"), "old");
            }
            client->disconnect();
        }
    }
}

// The 150 reply's byte count is its own last "(N bytes)", after the file's name: words of that
// form inside the name are no count.
TEST(FTPMisbehavingServer, TheByteCountIsTheRepliesOwn) {
    const std::string prefix = "150 Opening BINARY mode data connection for ";
    struct Case {
        const char* name;
        std::string file;
        std::string opening;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a count after a name holding one", "r (5 bytes).bin", prefix + "r (5 bytes).bin (3000 bytes).",
         "(no error)"},
        {"a name holding one, no count", "r (5 bytes).bin", prefix + "r (5 bytes).bin", "(no error)"},
        {"a count smaller than the one in the name", "r (9000 bytes).bin",
         prefix + "r (9000 bytes).bin (2000 bytes).",
         "More arrived than the server's size of 2000 bytes (2001 bytes)"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto peer = scriptedServer([&](Connection& c, LoopbackListener& data, const std::string& line) {
            if (line.rfind("RETR ", 0) == 0) {
                c.send(testCase.opening + "\r\n");
                sendData(data, std::string(3000, 'x'));
                c.send("226 Transfer complete\r\n");
                return true;
            }
            if (line.rfind("SIZE ", 0) == 0) {
                c.send("502 Not implemented\r\n");
                return true;
            }
            return false;
        });
        SessionLog log;
        auto client = makeSession(ftpHost("127.0.0.1", peer->port(), "alice"), log);
        client->connect("pw");
        TempDir local;
        EXPECT_EQ(errorOf([&] { client->download(testCase.file, local / "r.bin", false, 0, nullptr); }),
                  testCase.error);
        client->disconnect();
    }
}

// One deadline per reply, counted from the start of the wait, and a cancel that ends a wait on the
// control connection: a stalled 150, a greeting that trickles a byte at a time, a trickling PWD, and
// an SSH login whose server never answers.
TEST(FTPMisbehavingServer, StalledAndTricklingRepliesEndInTime) {
    // One byte every 0.4 s, until the client has gone.
    const auto trickle = [](Connection& c, const std::string& text) {
        for (char byte : text) {
            if (::send(c.fd(), &byte, 1, MSG_NOSIGNAL) <= 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
    };
    struct Case {
        const char* name;
        std::function<void(Connection&)> server;
        int cancelAfterMilliseconds; // 0: no cancel
        std::function<void(FTPClient&)> act;
        std::string error;
        std::int64_t protocol = HostSetting::protocolFTP;
    };
    const std::vector<Case> cases = {
        {"150 never comes, cancelled",
         [](Connection& c) {
             LoopbackListener data;
             serveAfterLogin(c, [&](const std::string& line) {
                 if (line == "PASV")
                     c.send(withPort("227 Entering Passive Mode (127,0,0,1,{P})\r\n", data.port()));
                 return line == "PASV" || line.rfind("RETR", 0) == 0;
             });
         },
         500,
         [](FTPClient& client) {
             client.connect("pw");
             TempDir local;
             client.download("stalled", local / "stalled", false, 0, nullptr);
         },
         "Transfer cancelled"},
        {"greeting trickles past the time-out", [&](Connection& c) { trickle(c, "220 Hello there\r\n"); }, 0,
         [](FTPClient& client) { client.connect("pw"); }, "No response (timed out)"},
        {"PWD trickles, cancelled",
         [&](Connection& c) {
             scriptedLogin(c, "211 End\r\n", "");
             trickle(c, "257 \"/a/long/way/down\" is current\r\n");
         },
         800, [](FTPClient& client) { client.connect("pw"); }, "Connection cancelled."},
        {"SSH server never answers, cancelled", [](Connection& c) { serveUntilQuit(c); }, 500,
         [](FTPClient& client) { client.connect("pw"); }, "Connection cancelled.", HostSetting::protocolSFTP},
    };
    const TempHome home; // the ssh client's own files
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ScriptedPeer peer(testCase.server);
        SessionLog log;
        HostSetting host = ftpHost("127.0.0.1", peer.port(), "alice");
        host.sshProtocol = testCase.protocol;
        auto client = makeSession(host, testOptions(2), log);
        const auto start = Clock::now();
        std::optional<DelayedCancel> cancel;
        if (testCase.cancelAfterMilliseconds) cancel.emplace(*client, testCase.cancelAfterMilliseconds);
        EXPECT_EQ(errorOf([&] { testCase.act(*client); }), testCase.error);
        EXPECT_LT(secondsSince(start), 3.5);
        EXPECT_FALSE(client->isControlConnected());
    }
}

TEST(FTPMisbehavingServer, CancelWhileNothingWaitsIsForgotten) {
    auto peer = scriptedServer([](Connection& c, LoopbackListener& data, const std::string& line) {
        if (line != "LIST") return false;
        serveListing(c, data);
        return true;
    });
    SessionLog log;
    auto client = makeSession(ftpHost("127.0.0.1", peer->port(), "alice"), testOptions(2), log);
    client->connect("pw");
    client->cancel();
    client->changeDirectory("sub");
    EXPECT_EQ(client->list(false).size(), 1u);
    EXPECT_TRUE(client->isControlConnected());
    client->disconnect();
}

// A bare LF inside a line of a server whose greeting ended its lines with CR LF belongs to that line;
// a folder name holding a line break or a NUL is not taken (the folder the change named stands),
// and nothing of that line reaches the next reply. A server that ends every line with a bare LF still works.
TEST(FTPMisbehavingServer, LineFeedInsideAReply) {
    {
        auto peer = scriptedServer([](Connection& c, LoopbackListener& data, const std::string& line) {
            if (line == "CWD weird" || line == "CWD nul") {
                c.send("250 OK\r\n");
                c.readLine(); // PWD
                c.send(line == "CWD weird" ? "257 \"/we\rird\ndir\" here\r\n"
                                           : std::string("257 \"/we\0ird\" here\r\n", 20));
            } else if (line == "LIST") {
                serveListing(c, data);
            } else {
                return false;
            }
            return true;
        });
        SessionLog log;
        auto client = makeSession(ftpHost("127.0.0.1", peer->port(), "alice"), testOptions(2), log);
        client->connect("pw");
        // The reply is not taken: the folder is the one the change of folder named.
        client->changeDirectory("weird");
        EXPECT_EQ(client->currentDirectory(), "/weird");
        client->changeDirectory("nul");
        EXPECT_EQ(client->currentDirectory(), "/weird/nul");
        EXPECT_EQ(client->list(false).size(), 1u);
        client->disconnect();
        const auto received = peer->received();
        EXPECT_EQ(std::count(received.begin(), received.end(), "LIST"), 1);
    }
    {
        ScriptedPeer peer([](Connection& c) {
            for (const char* reply : {"220 Ready\n", "331 Password please\n", "230 Welcome\n",
                                      "211-Features:\n SIZE\n211 End\n", "257 \"/home\" is current\n"}) {
                if (std::string(reply) != "220 Ready\n") c.readLine();
                c.send(reply);
            }
            serveUntilQuit(c);
        });
        SessionLog log;
        auto client = makeSession(ftpHost("127.0.0.1", peer.port(), "alice"), testOptions(2), log);
        client->connect("pw");
        EXPECT_TRUE(client->features().count("SIZE"));
        EXPECT_EQ(client->currentDirectory(), "/home");
        client->disconnect();
    }
}

TEST(FTPMisbehavingServer, RefusedMachineListingFallsBackToLISTForTheSession) {
    auto peer = scriptedServer(
        [](Connection& c, LoopbackListener& data, const std::string& line) {
            if (line == "MLSD") {
                // The data connection the client opened for it is dropped, as a server does.
                if (const int fd = data.accept(5000); fd >= 0) ::close(fd);
                c.send("550 MLSD: Operation not permitted\r\n");
            } else if (line == "LIST -a" || line == "LIST") {
                serveListing(c, data);
            } else {
                return false;
            }
            return true;
        },
        1, "211-Features:\r\n MLST type*;size*;modify*;\r\n211 End\r\n");
    SessionLog log;
    auto client = makeSession(ftpHost("127.0.0.1", peer->port(), "alice"), log);
    client->connect("pw");
    EXPECT_EQ(client->list(true).size(), 1u);
    EXPECT_EQ(client->list(false).size(), 1u);
    client->disconnect();
    const auto commands = log.commands();
    const auto listings =
        std::vector<std::string>(std::find(commands.begin(), commands.end(), "MLSD"), commands.end());
    EXPECT_EQ(listings, (std::vector<std::string>{"MLSD", "PASV", "LIST -a", "PASV", "LIST", "QUIT"}));
}

// Samba's escapes can spell what a listing line cannot hold: once unescaped, a name that is no
// single path component is not listed.
TEST(FTPMisbehavingServer, SambaEscapesThatSpellPathsAreNotListed) {
    auto peer = scriptedServer([](Connection& c, LoopbackListener& data, const std::string& line) {
        if (line != "LIST -a" && line != "LIST") return false;
        c.send("150 Here it comes\r\n");
        std::string listing;
        for (const char* name : {"a:2f..:2f..:2fetc:2fpasswd", "b:00c", ":2e:2e", ":2e", "kept:41"})
            listing += std::string("-rw-r--r--   1 owner group        5 Jan  1  2024 ") + name + "\r\n";
        sendData(data, listing);
        c.send("226 Done\r\n");
        return true;
    });
    SessionLog log;
    HostSetting host = ftpHost("127.0.0.1", peer->port(), "alice");
    host.nameKanjiCode = KanjiCode::smbHex;
    auto client = makeSession(host, log);
    client->connect("pw");
    const auto items = client->list(true);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "keptA");
    client->disconnect();
}

// An idle session the server dropped is reopened by every public query, as by list and download;
// reading the current folder never reconnects (it would report the old folder as the new one).
TEST(FTPMisbehavingServer, DroppedSessionIsSeenAlikeByEveryOperation) {
    struct Case {
        const char* name;
        std::function<std::string(FTPClient&)> act;
        std::string result;
        int logins;
    };
    const std::vector<Case> cases = {
        {"size", [](FTPClient& c) { return std::to_string(c.size("next").value_or(-1)); }, "42", 2},
        {"modificationTime",
         [](FTPClient& c) {
             auto date = c.modificationTime("a");
             return date ? std::to_string(std::chrono::system_clock::to_time_t(*date)) : "none";
         },
         "1704164645", 2},
        {"setModificationTime",
         [](FTPClient& c) { return std::string(c.setModificationTime("a", {}) ? "set" : "not set"); }, "set",
         2},
        {"restart", [](FTPClient& c) { return std::string(c.restart(100) ? "accepted" : "refused"); },
         "accepted", 2},
        {"updateCurrentDirectory", [](FTPClient& c) { return errorOf([&] { c.updateCurrentDirectory(); }); },
         "The server closed the connection", 1},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::atomic<int> logins = 0;
        ScriptedPeer peer(
            [&](Connection& c) {
                if (++logins == 1) {
                    scriptedLogin(c, "211-Features:\r\n MDTM\r\n MFMT\r\n211 End\r\n");
                    c.send("421 Idle timeout (2 seconds): closing control connection\r\n");
                    return;
                }
                serveAfterLogin(
                    c,
                    [&](const std::string& line) {
                        if (line == "MDTM a") {
                            c.send("213 20240102030405\r\n");
                        } else if (line.rfind("MFMT ", 0) == 0) {
                            c.send("213 Modify=19700101000000; a\r\n");
                        } else if (line == "REST 100") {
                            c.send("350 Restarting at 100.\r\n");
                        } else {
                            return false;
                        }
                        return true;
                    },
                    "211-Features:\r\n MDTM\r\n MFMT\r\n211 End\r\n");
            },
            testCase.logins);
        SessionLog log;
        auto client = makeSession(ftpHost("127.0.0.1", peer.port(), "alice"), testOptions(2), log);
        client->connect("pw");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(testCase.act(*client), testCase.result);
        EXPECT_EQ(logins, testCase.logins);
        client->disconnect();
    }
}
