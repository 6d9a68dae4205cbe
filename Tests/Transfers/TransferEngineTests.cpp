// The engine with its shared worker on local packets and on failing transfers: the deletion and
// error questions, the host's error rule, bounded retries, refused paths and the reports.
#include "FakeTransferWindow.h"
#include "MainThreadQueue.h"
#include "Platform/MainThread.h"
#include "ScriptedSession.h"
#include "TempDir.h"
#include "Transfers/LocalFileStamp.h"
#include "Transfers/TransferEngine.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <utility>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;
using Command = TransPacket::Command;
using Mode = TransPacket::Mode;

namespace {

class EngineTest : public ::testing::Test {
protected:
    EngineTest() { reset(); }
    ~EngineTest() override {
        main.run([] {});
    }

    // A new window and engine: nothing remembered from an earlier batch.
    void reset() {
        window = std::make_shared<FakeTransferWindow>();
        engine = TransferEngine::create(window);
        HostSetting setting;
        setting.hostAdrs = "127.0.0.1";
        setting.port = 1; // nothing listens: a transfer fails at once
        setting.maxThreadCount = 1;
        setting.reuseCmdSkt = true;
        window->host = setting;
        window->session = std::make_shared<FTPClient>(setting);
        window->settings.timeOut = 2;
    }

    void run(std::vector<TransPacket> packets) {
        const int before = window->ends();
        main.run([&] { engine->enqueue(std::move(packets)); });
        ASSERT_TRUE(window->waitUntilEnded(before + 1, std::chrono::seconds(60)));
    }

    MainThreadQueue main;
    TempDir dir;
    std::shared_ptr<FakeTransferWindow> window;
    std::shared_ptr<TransferEngine> engine;
};

// The origin a download records, or none where the file system keeps no user attributes.
std::optional<std::string> originOf(const fs::path& file) {
    std::string origin(256, '\0');
    const ssize_t length =
        ::getxattr(file.c_str(), LocalFileStamp::originAttribute.c_str(), origin.data(), origin.size());
    if (length < 0 && errno == ENOTSUP) return std::nullopt;
    if (length < 0) return std::strerror(errno);
    return origin.substr(0, static_cast<std::size_t>(length));
}

} // namespace

TEST_F(EngineTest, LocalFoldersAndDeletionsFollowTheAnswers) {
    using Answer = TransferWindow::DeleteAnswer;
    writeFile(dir / "keep.txt", "k");
    writeFile(dir / "gone.txt", "g");
    writeFile(dir / "full/inside.txt", "i");
    fs::create_directories(dir / "empty");
    window->settings.debugConsole = true;
    window->deleteAnswers = {Answer::keep, Answer::deleteThis, Answer::deleteAll};
    run({{.command = Command::mkdLocal, .local = dir / "new/deeper"},
         {.command = Command::deleteLocal, .local = dir / "keep.txt"},
         {.command = Command::deleteLocal, .local = dir / "gone.txt"},
         {.command = Command::rmdLocal, .local = dir / "full"},
         {.command = Command::rmdLocal, .local = dir / "empty"}});
    EXPECT_TRUE(fs::is_directory(dir / "new/deeper"));
    EXPECT_TRUE(fs::exists(dir / "keep.txt"));
    EXPECT_FALSE(fs::exists(dir / "gone.txt"));
    // Removal of a folder never takes what is still inside it.
    EXPECT_TRUE(fs::exists(dir / "full/inside.txt"));
    EXPECT_FALSE(fs::exists(dir / "empty"));
    // Asked for the first three; "delete all" answers the rest.
    EXPECT_EQ(window->questions(), (std::vector<std::string>{"delete " + (dir / "keep.txt").string(),
                                                             "delete " + (dir / "gone.txt").string(),
                                                             "delete " + (dir / "full").string()}));
    const auto log = window->log();
    EXPECT_EQ(log.front(), "## TransList Cmd=mkdLocal :  : " + (dir / "new/deeper").string());
    EXPECT_NE(std::find(log.begin(), log.end(), "local: MKD " + (dir / "new/deeper").string()), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "local: DELE " + (dir / "gone.txt").string()), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "local: RMD " + (dir / "empty").string()), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Cannot remove folder " + (dir / "full").string() + ": Directory not empty"),
              log.end());
    // The shared worker made the window busy while it ran.
    EXPECT_EQ(window->busyChanges(), (std::vector<bool>{true, false}));
}

// "Delete all" answers for the request that asked it: a second mirror queued while the first
// still runs is asked again, and its own "delete all" is its own.
TEST_F(EngineTest, DeleteAllHoldsForItsOwnRequestOnly) {
    using Answer = TransferWindow::DeleteAnswer;
    for (const char* name : {"a1", "a2", "b1", "b2"})
        writeFile(dir / name, name);
    window->deleteAnswers = {Answer::deleteAll, Answer::keep};
    bool queued = false;
    window->onQuestion = [&] {
        if (std::exchange(queued, true)) return;
        engine->enqueue({{.command = Command::deleteLocal, .local = dir / "b1"},
                         {.command = Command::deleteLocal, .local = dir / "b2"}});
    };
    run({{.command = Command::deleteLocal, .local = dir / "a1"},
         {.command = Command::deleteLocal, .local = dir / "a2"}});
    EXPECT_FALSE(fs::exists(dir / "a1"));
    EXPECT_FALSE(fs::exists(dir / "a2"));
    EXPECT_TRUE(fs::exists(dir / "b1"));
    EXPECT_TRUE(fs::exists(dir / "b2"));
    EXPECT_EQ(window->questions(),
              (std::vector<std::string>{"delete " + (dir / "a1").string(), "delete " + (dir / "b1").string(),
                                        "delete " + (dir / "b2").string()}));
}

TEST_F(EngineTest, StopAllFromTheDeletionQuestionEndsTheBatch) {
    writeFile(dir / "a", "a");
    writeFile(dir / "b", "b");
    window->deleteAnswers = {TransferWindow::DeleteAnswer::stopAll};
    run({{.command = Command::deleteLocal, .local = dir / "a"},
         {.command = Command::deleteLocal, .local = dir / "b"}});
    EXPECT_TRUE(fs::exists(dir / "a"));
    EXPECT_TRUE(fs::exists(dir / "b"));
    EXPECT_EQ(window->questions().size(), 1u);
    // Without the question, local deletions just happen.
    window->settings.mirDownDelNotify = false;
    run({{.command = Command::deleteLocal, .local = dir / "b"}});
    EXPECT_FALSE(fs::exists(dir / "b"));
    EXPECT_EQ(window->questions().size(), 1u);
}

// Stop All silences the files it stopped for good: a download queued after it (which lets the
// workers go on) does not bring back a question or a retry for a stopped file whose failure comes
// late.
TEST_F(EngineTest, AStoppedDownloadFailingAfterMoreWasQueuedAsksNothing) {
    const TransPacket later{.command = Command::retr, .remote = "/pub/later.txt", .local = dir / "later.txt"};
    for (const std::int64_t rule : {0, 1}) {
        SCOPED_TRACE(rule);
        reset();
        window->host->transferErrorMode = rule; // the user's answer, or a retry by the host's rule
        auto made = std::make_unique<ScriptedSession>();
        made->addFile("/pub/later.txt", "later");
        made->failOn("get /pub/stopped.txt", FTPError("426 Transfer aborted", FTPError::Kind::refused, 426));
        made->whileGetting("/pub/stopped.txt", [this, later, once = std::make_shared<bool>(false)] {
            if (std::exchange(*once, true)) return;
            MainThread::runSync([&] {
                engine->stopAll();
                engine->enqueue({later});
            });
        });
        ScriptedSession& scripted = *made;
        window->session = std::make_shared<FTPClient>(*window->host, std::move(made));
        window->session->connect("");
        fs::remove(dir / "later.txt");
        run({{.command = Command::retr, .remote = "/pub/stopped.txt", .local = dir / "stopped.txt"},
             {.command = Command::retr, .remote = "/pub/dropped.txt", .local = dir / "dropped.txt"}});
        EXPECT_TRUE(window->questions().empty()) << window->questions().front();
        EXPECT_EQ(readFile(dir / "later.txt"), "later");
        const auto calls = scripted.calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "get /pub/stopped.txt"), 1) << "no retry";
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "get /pub/dropped.txt"), 0);
        const auto log = window->log();
        EXPECT_NE(std::find(log.begin(), log.end(),
                            "Stopped with the rest (Stop All): /pub/stopped.txt: 426 Transfer aborted"),
                  log.end());
    }
}

TEST_F(EngineTest, DownloadsThatNeedNoServer) {
    writeFile(dir / "old.txt", "old");
    const auto stamp = std::chrono::sys_seconds(std::chrono::seconds(1'600'000'000));
    run({
        {.command = Command::retr, .remote = "/pub/../etc/passwd", .local = dir / "passwd"},
        {.command = Command::retr, .remote = "/pub/..", .local = dir / "up"},
        {.command = Command::retr, .remote = "/x", .local = dir / "skipped", .mode = Mode::ignore},
        {.command = Command::retr,
         .remote = "/old.txt",
         .local = dir / "old.txt",
         .time = stamp,
         .noTransfer = true},
        {.command = Command::retr,
         .remote = "/none.txt",
         .local = dir / "none.txt",
         .time = stamp,
         .noTransfer = true},
    });
    EXPECT_EQ(window->questions(),
              (std::vector<std::string>{"invalid path /pub/../etc/passwd", "invalid path /pub/.."}));
    EXPECT_TRUE(window->shown().empty());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "old.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'600'000'000);
    EXPECT_FALSE(fs::exists(dir / "none.txt"));
    EXPECT_FALSE(fs::exists(dir / "passwd"));
}

TEST_F(EngineTest, FailedTransfersFollowTheHostRuleAndTheAnswers) {
    using Choice = TransferWindow::ErrorAnswer::Choice;
    const TransPacket a{.command = Command::retr, .remote = "/a", .local = dir / "a"};
    const TransPacket b{.command = Command::retr, .remote = "/b", .local = dir / "b"};
    struct Case {
        std::int64_t rule;
        std::deque<TransferWindow::ErrorAnswer> answers;
        std::size_t questions;
        std::size_t attempts; // packets shown
        bool gaveUp;
        std::size_t told; // lines that say why a file was left out or comes again unasked
    } cases[] = {
        {3, {}, 0, 2, false, 2},
        // Retried by the rule at the end of the queue, three times each, each failure logged, then
        // given up.
        {1, {}, 0, 8, true, 6},
        {2, {}, 0, 8, true, 6},
        {0, {{Choice::skip, true}}, 1, 2, false, 2},
        {0, {{Choice::skip, false}, {Choice::skip, false}}, 2, 2, false, 2},
        // A user's answer for one file asks again at its next failure.
        {0, {{Choice::overwrite, false}, {Choice::skip, false}, {Choice::skip, false}}, 3, 3, false, 2},
        {0, {{Choice::stopAll, false}}, 1, 1, false, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rule " << c.rule << ", " << c.answers.size() << " answers");
        reset();
        window->host->transferErrorMode = c.rule;
        window->errorAnswers = c.answers;
        run({a, b});
        EXPECT_EQ(window->questions().size(), c.questions);
        EXPECT_EQ(window->shown().size(), c.attempts);
        const auto log = window->log();
        const bool gaveUp = std::any_of(log.begin(), log.end(), [](const std::string& line) {
            return line.rfind("Gave up after three retries: /a: ", 0) == 0;
        });
        EXPECT_EQ(gaveUp, c.gaveUp);
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& line) {
                                    return line.rfind("/a: ", 0) == 0 || line.rfind("/b: ", 0) == 0;
                                }),
                  c.told);
    }
}

TEST_F(EngineTest, AScriptedSessionCarriesRemoteFoldersTransfersAndARefusal) {
    auto made = std::make_unique<ScriptedSession>();
    made->addFile("/pub/b.txt", "remote b");
    made->addFile("/pub/refused.txt", "never read");
    made->failOn("get /pub/refused.txt", FTPError("550 Permission denied", FTPError::Kind::refused, 550));
    ScriptedSession& scripted = *made;
    window->session = std::make_shared<FTPClient>(*window->host, std::move(made));
    window->session->connect("");
    writeFile(dir / "a.txt", "local a");
    run({{.command = Command::mkdRemote, .remote = "/up", .attr = 0755},
         {.command = Command::stor, .remote = "/up/a.txt", .local = dir / "a.txt", .attr = 0640},
         {.command = Command::retr, .remote = "/pub/b.txt", .local = dir / "b.txt"},
         {.command = Command::retr, .remote = "/pub/refused.txt", .local = dir / "refused.txt"}});
    EXPECT_EQ(scripted.contents("/up/a.txt"), "local a");
    EXPECT_EQ(readFile(dir / "b.txt"), "remote b");
    // The download records where it came from, as the desktop's browsers do, without the user.
    if (const auto origin = originOf(dir / "b.txt")) {
        EXPECT_EQ(*origin, "ftp://127.0.0.1:1/pub/b.txt");
    }
    EXPECT_FALSE(fs::exists(dir / "refused.txt"));
    std::vector<std::string> changes;
    for (const std::string& call : scripted.calls())
        if (!call.starts_with("size ") && call != "connect") changes.push_back(call);
    EXPECT_EQ(changes,
              (std::vector<std::string>{"mkdir /up", "chmod 755 /up", "put /up/a.txt", "chmod 640 /up/a.txt",
                                        "get /pub/b.txt", "get /pub/refused.txt"}));
    // The refusal is the user's to answer (skip), and the batch ends after it.
    EXPECT_EQ(window->questions(), (std::vector<std::string>{"error /pub/refused.txt"}));
}

// A host on Automatic whose connect settled on SFTP: the origin names the protocol the files came
// by, as Copy URL does, not the host's setting.
TEST_F(EngineTest, TheOriginNamesTheProtocolTheSessionSettledOn) {
    auto made = std::make_unique<ScriptedSession>(static_cast<int>(HostSetting::protocolSFTP));
    made->addFile("/pub/b.txt", "remote b");
    ASSERT_EQ(window->host->sshProtocol, HostSetting::protocolAuto);
    window->session = std::make_shared<FTPClient>(*window->host, std::move(made));
    window->session->connect("");
    run({{.command = Command::retr, .remote = "/pub/b.txt", .local = dir / "b.txt"}});
    EXPECT_EQ(readFile(dir / "b.txt"), "remote b");
    if (const auto origin = originOf(dir / "b.txt")) {
        EXPECT_EQ(*origin, "sftp://127.0.0.1:1/pub/b.txt");
    }
}
