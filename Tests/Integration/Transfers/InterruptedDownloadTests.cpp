// A server that dies half-way through a download: the old local file stays as it was and no
// half file takes its place; the host's retry rule then fetches the whole file. A server that
// knows no SIZE and reports a short file as sent is measured by the listed size, a resume as a
// whole download. A server that ignores REST once, or whose file changed, does not spoil the file
// being resumed.
#include "FTPTestSession.h"
#include "FakeTransferWindow.h"
#include "MainThreadQueue.h"
#include "ScriptedServer.h"
#include "Transfers/TransferEngine.h"

#include <gtest/gtest.h>
#include <random>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;

namespace {

class InterruptedDownload : public ::testing::Test {
protected:
    explicit InterruptedDownload(std::vector<std::string> serverOptions = {}) {
        std::mt19937 generator(7);
        served.resize(3 << 20);
        for (auto& byte : served)
            byte = static_cast<char>(generator());
        writeFile(dir / "served.bin", served);
        writeFile(dir / "big.bin", "the old contents");
        serverOptions.insert(serverOptions.begin(), {"--file", (dir / "served.bin").string()});
        server = std::make_unique<ScriptedServer>("dropping_ftp_server.py", serverOptions);
        window->host = ftpHost("127.0.0.1", server->port(), "tester");
        window->host->maxThreadCount = 1;
        window->host->reuseCmdSkt = false;
        window->host->transferErrorReconnect = false;
        window->password = "secret";
        window->settings = testOptions(10);
        window->configure = [this](FTPClient& client) {
            client.log = [this](LogKind, const std::string& line) { window->appendTaskLog(line); };
        };
        window->session = std::make_shared<FTPClient>(*window->host);
    }
    ~InterruptedDownload() override {
        main.run([] {});
    }

    void download(std::int64_t errorRule, TransPacket::Mode mode = TransPacket::Mode::overwrite,
                  std::int64_t existSize = 0) {
        window->host->transferErrorMode = errorRule;
        const int before = window->ends();
        main.run([&] {
            engine->enqueue({{.command = TransPacket::Command::retr,
                              .remote = "/big.bin",
                              .local = dir / "big.bin",
                              .size = static_cast<std::int64_t>(served.size()),
                              .mode = mode,
                              .existSize = existSize}});
        });
        ASSERT_TRUE(window->waitUntilEnded(before + 1, std::chrono::seconds(60)));
    }

    MainThreadQueue main;
    TempDir dir;
    std::string served;
    std::unique_ptr<ScriptedServer> server;
    std::shared_ptr<FakeTransferWindow> window = std::make_shared<FakeTransferWindow>();
    std::shared_ptr<TransferEngine> engine = TransferEngine::create(window);
};

class ShortDownload : public InterruptedDownload {
protected:
    ShortDownload() : InterruptedDownload({"--short", "1048576"}) {}

    // Resumes a part of `partial` bytes by the host's rule, while the server's first RETR ends at
    // 1 MiB with a 226 and its later ones bring the rest.
    void resumeWithACut(std::size_t partial) {
        writeFile(dir / "big.bin", served.substr(0, partial));
        download(2, TransPacket::Mode::resume, static_cast<std::int64_t>(partial)); // failed files resume
    }
};

class RestIgnoredOnce : public InterruptedDownload {
protected:
    RestIgnoredOnce() : InterruptedDownload({"--ignore-rest-once"}) {}
};

} // namespace

TEST_F(InterruptedDownload, OldFileStaysAndNoHalfFileTakesItsPlace) {
    download(3); // failed files are skipped
    EXPECT_EQ(readFile(dir / "big.bin"), "the old contents");
    EXPECT_FALSE(holdsPartFile(dir.path()));
    const auto log = window->log();
    EXPECT_NE(std::find(log.begin(), log.end(), "Download cancelled."), log.end())
        << ::testing::PrintToString(log);
}

TEST_F(InterruptedDownload, TheRetryFetchesTheWholeFileFromTheStart) {
    download(1);                                      // failed files come back to be fetched again
    EXPECT_TRUE(readFile(dir / "big.bin") == served); // too long to print
    EXPECT_FALSE(holdsPartFile(dir.path()));
    const auto commands = server->commands();
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& c) { return c.rfind("RETR", 0) == 0; }),
              2);
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const std::string& c) { return c.rfind("REST", 0) == 0; }),
              0);
}

TEST_F(ShortDownload, WithoutSIZETheListedSizeShowsItEndedEarly) {
    download(3);
    EXPECT_EQ(readFile(dir / "big.bin"), "the old contents");
    EXPECT_FALSE(holdsPartFile(dir.path()));
    const auto log = window->log();
    EXPECT_NE(std::find(log.begin(), log.end(), "Download cancelled."), log.end())
        << ::testing::PrintToString(log);
}

namespace {

// The commands of one word the server received.
std::vector<std::string> commandsOf(const ScriptedServer& server, const std::string& word) {
    const auto commands = server.commands();
    std::vector<std::string> found;
    std::copy_if(commands.begin(), commands.end(), std::back_inserter(found),
                 [&](const std::string& c) { return c.rfind(word, 0) == 0; });
    return found;
}

std::vector<std::string> restarts(const ScriptedServer& server) {
    return commandsOf(server, "REST");
}

bool holds(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

} // namespace

// A resume is held to the listed size where the server tells none: cut short of it, the part keeps
// what came, the failure is logged though nobody was asked, and the host's rule resumes from there.
TEST_F(ShortDownload, AResumeCutShortOfTheListedSizeKeepsItsBytesAndGoesOn) {
    resumeWithACut(512 << 10);
    EXPECT_TRUE(readFile(dir / "big.bin") == served); // too long to print
    EXPECT_EQ(restarts(*server), (std::vector<std::string>{"REST 458752", "REST 983040"}));
    EXPECT_TRUE(holds(window->log(), "/big.bin: The data connection ended early (1048576 of 3145728 bytes)"))
        << ::testing::PrintToString(window->log());
}

// A resume that ends inside its overlap says how much the file here holds, not where the server
// was asked to start, and goes on from the same part.
TEST_F(ShortDownload, AResumeCutInsideItsOverlapSaysWhatTheFileHolds) {
    resumeWithACut((1 << 20) + 1000);
    EXPECT_TRUE(readFile(dir / "big.bin") == served); // too long to print
    EXPECT_EQ(restarts(*server), (std::vector<std::string>{"REST 984040", "REST 984040"}));
    EXPECT_TRUE(holds(window->log(), "/big.bin: The data connection ended early (1049576 of 3145728 bytes)"))
        << ::testing::PrintToString(window->log());
}

// The first resume gets the whole file from its start again: its first bytes are not the part's
// last ones, so nothing is appended, and a resume chosen in the question starts the file from its
// beginning, since the part cannot be continued.
TEST_F(RestIgnoredOnce, AResumeChosenAfterwardsStartsTheFileFromItsBeginning) {
    const std::size_t partial = 1 << 20;
    writeFile(dir / "big.bin", served.substr(0, partial));
    window->errorAnswers.push_back({TransferWindow::ErrorAnswer::Choice::resume, false});
    download(0, TransPacket::Mode::resume,
             static_cast<std::int64_t>(partial));     // failed files are asked about
    EXPECT_TRUE(readFile(dir / "big.bin") == served); // too long to print
    EXPECT_EQ(window->questions(), (std::vector<std::string>{"error /big.bin"}));
    EXPECT_EQ(restarts(*server), (std::vector<std::string>{"REST 983040"})) << "the part's last 64 KiB again";
    EXPECT_EQ(commandsOf(*server, "USER").size(), 1u) << "the session stays in step after the mismatch";
}

// The server's file changed since the part was fetched: the host's retry rule (resume) fetches the
// new file whole instead of adding its tail to the old part.
TEST_F(RestIgnoredOnce, TheRetryOfAChangedFileFetchesItWhole) {
    const std::size_t partial = 1 << 20;
    std::string old = served.substr(0, partial);
    std::reverse(old.begin(), old.end());
    writeFile(dir / "big.bin", old);
    download(2, TransPacket::Mode::resume, static_cast<std::int64_t>(partial)); // failed files resume
    EXPECT_TRUE(readFile(dir / "big.bin") == served);                           // too long to print
    EXPECT_EQ(restarts(*server), (std::vector<std::string>{"REST 983040"}));
    EXPECT_EQ(commandsOf(*server, "USER").size(), 1u) << "the session stays in step after the mismatch";
}
