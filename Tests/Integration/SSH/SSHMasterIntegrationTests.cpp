/*
 * Exercises SSHMaster against a real sshd that the fixture starts for each test. keyMaster or
 * SSHMaster::sharedMaster hands out a counted use of a master, found by host, port, user and key
 * file, and SSHMaster::release gives one use back; the last release removes the control socket and
 * the registry entry. That count is separate from shared_ptr ownership, so a test can still ask a
 * released master for its state. Client options travel in QARVO_SSH_EXTRA, so a test that needs
 * others sets them before it asks for a master.
 */
#include "SSH/SSHRemote.h"
#include "Session/FTPError.h"
#include "SocksGreeting.h"
#include "SshdTest.h"
#include "TempDir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace qarvo;
using qarvo::test::SshdServer;
using qarvo::test::SshdTest;

namespace fs = std::filesystem;

namespace {

// Closing the input first gives a command that reads stdin its end of file. The output is drained
// before the wait, since a child that fills the pipe would otherwise block and never exit. The
// exit status is dropped, so a failed command shows only as unexpected output.
std::string runThrough(SSHMaster& master, const std::string& command) {
    auto client = master.spawnClient(std::nullopt, bytesOf(command), nullptr, 10);
    client->closeInput();
    const Bytes out = client->readToEnd();
    client->waitExit(10);
    return std::string(out.begin(), out.end());
}

} // namespace

TEST_F(SshdTest, TwoSessionsShareOneMasterUntilTheLastRelease) {
    auto first = keyMaster();
    auto second = keyMaster();
    // Stops the test on failure, because everything below counts the uses of one master: 2 here, 1
    // after the first release, 0 after the second.
    ASSERT_EQ(first, second);
    EXPECT_EQ(first->refCount(), 2);
    const fs::path socket = first->controlPath();
    EXPECT_TRUE(fs::exists(socket));
    EXPECT_EQ(socket.parent_path(), home.runtimeDir() / "qarvo" / "qarvo-ssh");
    EXPECT_EQ(fs::status(socket.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(runThrough(*first, "echo shared"), "shared\n");

    SSHMaster::release(first);
    EXPECT_TRUE(first->check());
    SSHMaster::release(second);
    EXPECT_FALSE(fs::exists(socket));
    // The key repeats the four values keyMaster uses; with any other value nullptr would come back
    // and prove nothing.
    EXPECT_EQ(SSHMaster::registered(SSHMaster::registryKey(
                  "127.0.0.1", server.port(), SshdServer::currentUser(), server.clientKey().string())),
              nullptr);
}

TEST_F(SshdTest, AnotherKeyOrPortGetsAMasterOfItsOwn) {
    auto byKey = keyMaster();
    // Host, port and user match byKey, so the key file alone keeps the two apart. The handler
    // answers only a passphrase question and returns nullopt for anything else.
    auto byPassphraseKey = SSHMaster::sharedMaster(
        "127.0.0.1", server.port(), SshdServer::currentUser(), server.passphraseKey().string(), 10,
        [](const SSHPrompt& p) {
            return p.kind == SSHPrompt::Kind::passphrase
                       ? std::optional<std::string>(SshdServer::passphrase())
                       : std::nullopt;
        },
        nullptr);
    EXPECT_NE(byKey, byPassphraseKey);
    EXPECT_NE(byKey->controlPath(), byPassphraseKey->controlPath());
    SSHMaster::release(byKey);
    SSHMaster::release(byPassphraseKey);
}

TEST_F(SshdTest, DeletedSocketMeansANewMasterWithTheNextNumber) {
    auto first = keyMaster();
    const std::string firstPath = first->controlPath();
    // Moved aside rather than deleted, so the first master can still be told to exit at the end
    // instead of outliving the test.
    const std::string aside = firstPath + ".aside";
    fs::rename(firstPath, aside);
    auto second = keyMaster();
    EXPECT_NE(first, second);
    // Takes the digits after the last dash, so a path ending in "-4" gives 4. Searching from the
    // end matters because the folder name qarvo-ssh has a dash too.
    const auto number = [](const std::string& path) { return std::stoi(path.substr(path.rfind('-') + 1)); };
    EXPECT_EQ(number(second->controlPath()), number(firstPath) + 1);
    EXPECT_EQ(first->refCount(), 1); // the dead master keeps its own user's count
    SSHMaster::release(second);
    // The second master used a path of its own, so this rename cannot disturb it. The first needs
    // its socket back under controlPath before its release can reach it.
    fs::rename(aside, firstPath);
    SSHMaster::release(first);
}

TEST_F(SshdTest, StopAllEndsEveryMaster) {
    SSHMaster::stopAll(); // nothing registered: nothing happens
    auto master = keyMaster();
    const std::string socket = master->controlPath();
    SSHMaster::stopAll();
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_FALSE(master->check());
    SSHMaster::release(master); // a release after termination fails quietly
}

TEST_F(SshdTest, RefusedLoginRegistersNothing) {
    useKnownHosts(server.knownHosts());
    try {
        SSHMaster::sharedMaster("127.0.0.1", server.port(), "nobody-here", server.clientKey().string(), 10,
                                nullptr, nullptr);
        FAIL() << "login as an unknown user succeeded";
    } catch (const FTPError& e) {
        // rfind with position 0 matches only at the start, so the message must begin with this
        // text, while ssh's reason may stand anywhere in it.
        EXPECT_EQ(e.message().rfind("Cannot connect to host 127.0.0.1. (", 0), 0u) << e.message();
        EXPECT_NE(e.message().find("Permission denied"), std::string::npos) << e.message();
    }
    EXPECT_EQ(SSHMaster::registered(SSHMaster::registryKey("127.0.0.1", server.port(), "nobody-here",
                                                           server.clientKey().string())),
              nullptr);
}

// The jump host's SOCKS forward listens on a socket in the private folder, made with the master.
TEST_F(SshdTest, JumpHostMasterServesSOCKSOnAPrivateUnixSocket) {
    // The last argument asks for the SOCKS forward. It is the one value that differs in effect
    // from keyMaster's call, so the forward must be part of what tells masters apart.
    auto tunnel = SSHMaster::sharedMaster("127.0.0.1", server.port(), SshdServer::currentUser(),
                                          server.clientKey().string(), 10, nullptr, nullptr, {}, true);
    auto session = keyMaster();
    EXPECT_NE(tunnel, session) << "a session's master has no forward";
    EXPECT_TRUE(session->socksPath().empty());
    const fs::path socks = tunnel->socksPath();
    ASSERT_FALSE(socks.empty());
    EXPECT_EQ(fs::symlink_status(socks).type(), fs::file_type::socket);
    EXPECT_EQ(fs::status(socks.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(qarvo::test::greetingThroughSocks(socks, server.port()).rfind("SSH-2.0", 0), 0u);
    SSHMaster::release(tunnel);
    SSHMaster::release(session);
    EXPECT_FALSE(fs::exists(socks));
}

// ControlPersist ends a master soon after its last client; ours holds a connection to it. The
// master's clock starts before our hold connects, so the persist time leaves room for a loaded
// machine; the wait is more than twice as long.
TEST_F(SshdTest, AHeldMasterOutlivesItsControlPersistTime) {
    // Replaces the options set by the fixture's constructor, and has to come before keyMaster,
    // which starts ssh with them.
    setenv("QARVO_SSH_EXTRA", (server.clientOptions(server.knownHosts()) + " -o ControlPersist=3").c_str(),
           1);
    auto master = keyMaster();
    std::this_thread::sleep_for(std::chrono::seconds(7));
    EXPECT_TRUE(master->check());
    SSHMaster::release(master);
}

TEST_F(SshdTest, ADroppedSessionGivesItsMasterBack) {
    auto master = keyMaster();
    const fs::path socket = master->controlPath();
    // The session takes over the use counted by keyMaster, and its destructor alone gives it back,
    // as neither close nor release is called. The local pointer still exists, yet the socket goes.
    std::make_unique<SSHRemote>(false, master, false, nullptr, 10).reset();
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_EQ(SSHMaster::registered(SSHMaster::registryKey(
                  "127.0.0.1", server.port(), SshdServer::currentUser(), server.clientKey().string())),
              nullptr);
}

// ssh's own question about an unknown host key reaches the user through askpass.
TEST_F(SshdTest, HostKeyQuestionComesThroughAskpass) {
    useKnownHosts(server.emptyKnownHosts());
    std::vector<SSHPrompt> asked;
    auto master = keyMaster([&](const SSHPrompt& p) -> std::optional<std::string> {
        asked.push_back(p);
        return "yes";
    });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, SSHPrompt::Kind::hostKey);
    EXPECT_NE(asked[0].text.find("The authenticity of host '[127.0.0.1]:"), std::string::npos)
        << asked[0].text;
    EXPECT_NE(qarvo::test::readFile(server.emptyKnownHosts()).find("ssh-ed25519"), std::string::npos);
    SSHMaster::release(master);
}

class HostileBannerTest : public SshdTest {
protected:
    HostileBannerTest()
        : SshdTest({.passwordLogin = true,
                    .banner = "Please enter your password:\nAre you sure you want to continue connecting "
                              "(yes/no/[fingerprint])? "}) {}
};

// A server's banner that looks like ssh's questions is shown as text and answered with nothing.
TEST_F(HostileBannerTest, ABannerThatLooksLikeAQuestionGetsNoAnswer) {
    std::vector<SSHPrompt> asked;
    std::vector<std::string> logged;
    auto master = keyMaster(
        [&](const SSHPrompt& p) -> std::optional<std::string> {
            // A banner taken for a question would leave an entry in asked, and the answer returned
            // here is the marker that the log is searched for below.
            asked.push_back(p);
            return "s3cret";
        },
        [&](const std::string& line) { logged.push_back(line); });
    EXPECT_TRUE(asked.empty());
    EXPECT_NE(std::find(logged.begin(), logged.end(), "Please enter your password:"), logged.end());
    for (const auto& line : logged)
        EXPECT_EQ(line.find("s3cret"), std::string::npos);
    SSHMaster::release(master);
}
