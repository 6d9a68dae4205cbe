/*
 * Checks how SSHMaster tells a live master from a dead one, builds ssh command lines, refuses
 * names, drops registry entries and ends logins that stall or are cancelled. The liveness tests
 * talk to a scripted Unix socket served by a thread. The argument tests compare word lists while
 * QARVO_SSH_EXTRA is held at a known value. The login tests start real processes, with either the
 * ssh program or its ProxyCommand replaced by a script that sleeps. The environment, the home
 * folder and the chosen ssh program are shared by the whole process, so each change is undone
 * before the next test.
 */
#include "SSH/SSHLoginCancel.h"
#include "SSH/SSHMaster.h"
#include "Session/FTPError.h"
#include "TempDir.h"
#include "TempHome.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace qarvo;

namespace {

// Matches the words as one unbroken run, so an option and its value have to stand side by side:
// "-o" and "BatchMode=yes" found in separate places do not count.
bool contains(const std::vector<std::string>& args, const std::vector<std::string>& run) {
    return std::search(args.begin(), args.end(), run.begin(), run.end()) != args.end();
}

// Holds QARVO_SSH_EXTRA at one value for a scope. Null unsets the variable while "" sets it empty,
// two states the code under test has to treat alike. The destructor unsets the variable; it does
// not bring back an earlier value.
struct ExtraWords {
    explicit ExtraWords(const char* value) {
        if (value)
            setenv("QARVO_SSH_EXTRA", value, 1);
        else
            unsetenv("QARVO_SSH_EXTRA");
    }
    ~ExtraWords() { unsetenv("QARVO_SSH_EXTRA"); }
};

// A stand-in for a master's control socket that answers each message of one client with the next
// of its scripted replies (raw bytes), then hangs up.
class ScriptedControlSocket {
public:
    // Binds and listens before the thread starts, so a client may connect as soon as the
    // constructor returns: its connection waits in the backlog until the thread accepts it.
    ScriptedControlSocket(const std::string& path, std::vector<std::string> replies) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The address starts zeroed, so leaving the last byte of the field untouched keeps the
        // path terminated.
        path.copy(address_.sun_path, sizeof address_.sun_path - 1);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
        ::listen(listener_, 1);
        // The thread owns its copy of the replies but reads listener_ through this, which is why
        // the destructor has to join it before the members go away.
        server_ = std::thread([this, replies = std::move(replies)] {
            const int client = ::accept(listener_, nullptr, nullptr);
            // One read counts as one message, whatever it holds; the request itself is not
            // examined. A client that hangs up early makes the read return 0 and ends the script.
            char message[256];
            for (const std::string& reply : replies)
                if (::read(client, message, sizeof message) <= 0 ||
                    ::write(client, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
                    break;
            ::close(client);
        });
    }
    // A connection of its own ends the wait for a client that never came.
    ~ScriptedControlSocket() {
        const int unblock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::connect(unblock, reinterpret_cast<sockaddr*>(&address_), sizeof address_);
        // The listener may be closed after the join only, because the thread can still be waiting
        // in accept on it. If a client was already served, the extra connection just stays in the
        // backlog. The socket file is left on disk.
        server_.join();
        ::close(unblock);
        ::close(listener_);
    }

private:
    sockaddr_un address_{AF_UNIX, {}};
    int listener_;
    std::thread server_;
};

// Builds one packet: a big-endian 32-bit byte count, then each value as a big-endian 32-bit word.
// words({1, 4}) gives 00 00 00 08, 00 00 00 01, 00 00 00 04; the count leaves out its own four
// bytes.
std::string words(std::initializer_list<std::uint32_t> values) {
    std::string bytes;
    // A list of one value, so that the count is written by the same byte loop as the values.
    for (std::uint32_t value : {static_cast<std::uint32_t>(4 * values.size())})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(value >> shift));
    for (std::uint32_t value : values)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(value >> shift));
    return bytes;
}

} // namespace

TEST(SSHMasterCheck, OnlyAMasterThatGreetsAndAnswersIsAlive) {
    // The greeting that the good case and the later refusals share, so that those refusals turn on
    // the second reply alone.
    const std::string hello = words({1, 4});
    // The accepted answer repeats the 1 of the request in its second word; the case with 7 there
    // differs in nothing else. The last case sends four bytes that read as a length of 2147483647,
    // which must be turned down instead of waited for or allocated.
    const struct {
        const char* what;
        std::vector<std::string> replies;
        bool alive;
    } cases[] = {
        {"greets and answers the alive check", {hello, words({0x80000005, 1, 4242})}, true},
        {"hangs up at once", {}, false},
        {"greets in another protocol version", {words({1, 3}), words({0x80000005, 1, 4242})}, false},
        {"refuses the alive check", {hello, words({0x80000003, 1, 0})}, false},
        {"answers another request", {hello, words({0x80000005, 7, 4242})}, false},
        {"sends a length beyond any packet", {hello, std::string("\x7f\xff\xff\xff")}, false},
    };
    for (const auto& c : cases) {
        // Declared before the socket so that it is destroyed after it: the serving thread has
        // ended by the time the folder is removed.
        qarvo::test::TempDir dir;
        const std::string path = (dir / "control").string();
        ScriptedControlSocket socket(path, c.replies);
        SSHMaster master("h", 22, "", "", path);
        EXPECT_EQ(master.check(), c.alive) << c.what;
    }
}

// A master that died without removing its socket leaves a file that nothing listens on.
TEST(SSHMasterCheck, ASocketFileWithoutListenerIsDead) {
    qarvo::test::TempDir dir;
    const std::string path = (dir / "control").string();
    { ScriptedControlSocket gone(path, {}); }
    // Closing a Unix listener does not delete its file. Without this check the test could pass
    // merely because the path was missing, which is a different case from a refused connection.
    ASSERT_TRUE(std::filesystem::exists(path));
    SSHMaster master("h", 22, "", "", path);
    EXPECT_FALSE(master.check());
}

TEST(SSHMasterArguments, CommonOptionsForMasterAndClient) {
    ExtraWords none(nullptr);
    SSHMaster master("example.org", 2222, "alice", "/keys/id", "/run/q/1-1");
    // The whole list is compared, so the order counts too. The limit is cut to whole seconds: 30.9
    // becomes 30 for both ServerAliveInterval and ConnectTimeout.
    EXPECT_EQ(master.arguments(true, 30.9),
              (std::vector<std::string>{"-p", "2222", "-o", "ServerAliveInterval=30", "-o",
                                        "ConnectTimeout=30", "-l", "alice", "-i", "/keys/id", "-o",
                                        "ControlMaster=yes", "-o", "ControlPersist=2m", "-o",
                                        "ControlPath=/run/q/1-1", "-o", "NumberOfPasswordPrompts=3"}));
    const auto client = master.arguments(false, 2.5);
    // A short limit is raised: 2.5 seconds comes out as 5, not 2.
    EXPECT_TRUE(contains(client, {"-o", "ConnectTimeout=5"}));
    EXPECT_TRUE(
        contains(client, {"-o", "ControlMaster=no", "-o", "ControlPath=/run/q/1-1", "-o", "BatchMode=yes"}));
}

TEST(SSHMasterArguments, EmptyUserAndKeyAddNothingAndHomeIsExpanded) {
    ExtraWords none(nullptr);
    SSHMaster bare("h", 22, "", "", "/p");
    const auto args = bare.arguments(false, 10);
    EXPECT_EQ(std::count(args.begin(), args.end(), "-l"), 0);
    EXPECT_EQ(std::count(args.begin(), args.end(), "-i"), 0);
    // The key keeps its separators when user and key file are empty: nothing before "@" and
    // nothing after "|".
    EXPECT_EQ(SSHMaster::registryKey("h", 22, "", ""), "@h:22|");

    // Gives "~" a known folder to expand to, so the expected path does not depend on who runs the
    // test.
    qarvo::test::TempHome home;
    SSHMaster keyed("h", 22, "u", "~/.ssh/id", "/p");
    EXPECT_TRUE(contains(keyed.arguments(false, 10), {"-i", (home.path() / ".ssh/id").string()}));
}

TEST(SSHMasterArguments, ExtraWordsFromTheEnvironment) {
    // Unset, empty and blank-padded values: runs of spaces separate words and never produce an
    // empty one.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {nullptr, {}},
        {"", {}},
        {"  -v   -o  Foo=bar ", {"-v", "-o", "Foo=bar"}},
    };
    for (const auto& [value, words] : cases) {
        SCOPED_TRACE(value ? value : "(unset)");
        ExtraWords extra(value);
        SSHMaster master("h", 22, "", "", "/p");
        auto args = master.arguments(true, 10);
        // User and key file are empty here, so the list starts "-p", "22" and then two "-o" pairs.
        // The first "-o" plus four words is where the extra words begin.
        const auto start = std::find(args.begin(), args.end(), "-o") + 4; // after the two fixed options
        const std::vector<std::string> got(start, start + static_cast<long>(words.size()));
        EXPECT_EQ(got, words);
        // ControlMaster has to follow directly, which proves that no word beyond the expected ones
        // was added.
        EXPECT_EQ(*(start + static_cast<long>(words.size())), "-o");
        EXPECT_EQ(*(start + static_cast<long>(words.size()) + 1), "ControlMaster=yes");
    }
}

TEST(SSHMasterNames, NamesOpenSSHRefusesInUserAtHostAreRefused) {
    struct Case {
        std::string name;
        bool hostOK, userOK;
    };
    // A space, "$" and a backslash are refused in a host but accepted in a user. "a -x" fails for
    // both, since there the dash follows the space.
    const Case cases[] = {
        {"-oProxyCommand=touch x", false, false},
        {"a -x", false, false}, // an option after white space
        {"a;b", false, false},
        {"a|b", false, false},
        {"`id`", false, false},
        {"(x)", false, false},
        {"a'b", false, false},
        {"line\nfeed", false, false},
        {"del\x7f", false, false},
        {"tab\there", false, false},
        {"a b", false, true}, // user names may hold spaces
        {"a$b", false, true},
        {"DOMAIN\\user", false, true},
        {"user@example.org", true, true},
        {"example.org", true, true},
        {"::1", true, true},
        {"user-name", true, true},
        {"名前", true, true},
        {"", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.hostOK)
            EXPECT_NO_THROW(SSHMaster::checkName(c.name, true));
        else
            EXPECT_THROW(SSHMaster::checkName(c.name, true), FTPError);
        if (c.userOK)
            EXPECT_NO_THROW(SSHMaster::checkName(c.name, false));
        else
            EXPECT_THROW(SSHMaster::checkName(c.name, false), FTPError);
    }
    // The check also guards the public entry point: the name is refused there with a message that
    // quotes it, so ssh never gets to read it as an option.
    try {
        SSHMaster::sharedMaster("-oProxyCommand=x", 22, "", "", 5, nullptr, nullptr);
        FAIL();
    } catch (const FTPError& e) {
        EXPECT_EQ(e.message(), "The host name \"-oProxyCommand=x\" cannot be used.");
    }
}

TEST(SSHMasterRegistry, RegistryWithoutDropsOnlyThatMaster) {
    auto a = std::make_shared<SSHMaster>("a", 22, "", "", "/a");
    auto b = std::make_shared<SSHMaster>("b", 22, "", "", "/b");
    // The same master stands under two keys. Entries are dropped by the master they hold and not
    // by key, so k1 and k3 both go and k2 stays.
    const SSHMaster::Registry registry{{"k1", a}, {"k2", b}, {"k3", a}};
    const auto rest = SSHMaster::registryWithout(registry, a);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest.at("k2"), b);
}

// A server that accepts the connection and then says nothing: the login ends at its limit.
TEST(SSHMasterLogin, AStalledLoginEndsAtItsLimit) {
    qarvo::test::TempHome home;
    qarvo::test::TempDir dir;
    const auto stalling = dir / "ssh";
    // exec turns the shell into the sleep, so ending this one process leaves no sleeping child
    // behind.
    qarvo::test::writeFile(stalling, "#!/bin/sh\nexec sleep 60\n");
    ::chmod(stalling.c_str(), 0755);
    SSHProcess::setSSHProgram(stalling);
    ExtraWords none(nullptr);
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    try {
        // The limit of 1 second asked for here is raised: the message below speaks of 10.
        SSHMaster::sharedMaster("stalled.example", 22, "", "", 1, nullptr, nullptr);
    } catch (const FTPError& e) {
        error = e.message();
    }
    // Put back before the expectations, as the setting outlives this test.
    SSHProcess::setSSHProgram(std::nullopt);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << "stalled ssh login ended after " << seconds << " s\n";
    EXPECT_EQ(error, "Cannot connect to host stalled.example. (The login did not finish within 10 seconds.)");
    // Leaves room above the 10 seconds for a slow machine, yet stays far below the script's 60, so
    // waiting for the script to end would fail.
    EXPECT_LT(seconds, 15);
}

namespace {
// Whether the process lives and is not a zombie waiting for a parent that does not reap.
bool alive(pid_t pid) {
    const std::string stat = qarvo::test::readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name may itself contain ")", so the last one is taken. In "42 (sleep) S 1" the
    // state letter stands two characters after it. Text without a ")" counts as not alive.
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}
} // namespace

// ssh's ProxyCommand (here a stand-in that holds on, as "ssh -W" holds its connection) ends with
// the login it served, whether the user cancels the login or it runs out of time.
TEST(SSHMasterLogin, TheProxyCommandEndsWithACancelledOrTimedOutLogin) {
    if (!std::filesystem::exists("/usr/bin/ssh")) GTEST_SKIP() << "no ssh";
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "timed out");
        qarvo::test::TempHome home;
        qarvo::test::TempDir dir;
        const auto proxy = dir / "proxy";
        const auto pidFile = dir / "proxy.pid";
        // The process id is written to a side file and renamed into place, so whoever sees the
        // file sees it complete. exec keeps that id valid for the sleep.
        qarvo::test::writeFile(proxy, "#!/bin/sh\necho $$ > " + pidFile.string() + ".tmp\nmv " +
                                          pidFile.string() + ".tmp " + pidFile.string() +
                                          "\nexec sleep 60\n");
        ::chmod(proxy.c_str(), 0755);
        // "-F /dev/null" keeps the user's own ssh configuration out. The words are split at
        // spaces, so the option and its value are joined into one word.
        const std::string extra = "-F /dev/null -oProxyCommand=" + proxy.string();
        ExtraWords words(extra.c_str());
        SSHLoginCancel login;
        std::thread canceller([&] {
            // Waits up to 5 seconds for the proxy to be running, so that the cancel hits a login
            // under way. In the second round the thread does nothing more and the time limit ends
            // the login.
            for (int wait = 0; wait < 500 && !std::filesystem::exists(pidFile); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (cancel) login.cancel();
        });
        EXPECT_THROW(login.run([](const SSHMaster::LoginWatch& watch) {
            return SSHMaster::sharedMaster("proxied.example", 22, "", "", 1, nullptr, nullptr, watch);
        }),
                     FTPError);
        // Has to come before the ASSERT below, which returns from the test on failure: destroying
        // a thread that was not joined would end the whole program.
        canceller.join();
        // Without a proxy that really started, the check that it is gone would prove nothing.
        ASSERT_TRUE(std::filesystem::exists(pidFile));
        const pid_t pid = std::stoi(qarvo::test::readFile(pidFile));
        // The proxy may end slightly after the login does, so it gets up to 2 seconds.
        for (int wait = 0; wait < 200 && alive(pid); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(alive(pid));
        // A failed run should not leave the script sleeping for the rest of its minute.
        if (alive(pid)) ::kill(pid, SIGKILL);
    }
}
