#include "Session/FTPError.h"
#include "SshdTest.h"

#include <filesystem>

using namespace qarvo;
using qarvo::test::SshdServer;
using qarvo::test::SshdTest;

namespace fs = std::filesystem;

namespace {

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
    EXPECT_EQ(SSHMaster::registered(SSHMaster::registryKey(
                  "127.0.0.1", server.port(), SshdServer::currentUser(), server.clientKey().string())),
              nullptr);
}

TEST_F(SshdTest, AnotherKeyOrPortGetsAMasterOfItsOwn) {
    auto byKey = keyMaster();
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
    const auto number = [](const std::string& path) { return std::stoi(path.substr(path.rfind('-') + 1)); };
    EXPECT_EQ(number(second->controlPath()), number(firstPath) + 1);
    EXPECT_EQ(first->refCount(), 1); // the dead master keeps its own user's count
    SSHMaster::release(second);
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
        EXPECT_EQ(e.message().rfind("Cannot connect to host 127.0.0.1. (", 0), 0u) << e.message();
        EXPECT_NE(e.message().find("Permission denied"), std::string::npos) << e.message();
    }
    EXPECT_EQ(SSHMaster::registered(SSHMaster::registryKey("127.0.0.1", server.port(), "nobody-here",
                                                           server.clientKey().string())),
              nullptr);
}

TEST_F(SshdTest, ForwardIsOpenedOnceSharedAndCancelledByItsLastUser) {
    auto master = keyMaster();
    const int port = master->openForward(10);
    EXPECT_GT(port, 0);
    EXPECT_EQ(master->openForward(10), port); // the stored port, no second forward
    EXPECT_TRUE(qarvo::test::waitForTcpPort("127.0.0.1", port, std::chrono::seconds(5)));
    master->releaseForward();
    EXPECT_EQ(master->forwardPort(), port);
    master->releaseForward();
    EXPECT_EQ(master->forwardPort(), std::nullopt);
    EXPECT_FALSE(qarvo::test::waitForTcpPort("127.0.0.1", port, std::chrono::milliseconds(300)));
    SSHMaster::release(master);
}
