// Requests that keep to what they were made for, against real vsftpd servers: each file reaches
// the server it was queued for while the window has gone to another, each worker has a progress
// panel of its own, two remote names never write one local file, and an upload into a folder that
// could not be read asks before it replaces anything.
#include "FTPTestSession.h"
#include "FakeTransferWindow.h"
#include "MainThreadQueue.h"
#include "TempDir.h"
#include "Transfers/DownloadRequest.h"
#include "Transfers/DroppedItems.h"
#include "Transfers/TransferEngine.h"
#include "Transfers/UploadRequest.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;
using Command = TransPacket::Command;

namespace {

// Slow enough that a second request arrives while the first host's workers still send.
VsftpdServer::Config slowServer() {
    return {.extra = {{"local_max_rate", "200000"}}};
}

class TransferRequests : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
        window->password = VsftpdServer::password();
        window->settings = testOptions(30);
    }
    void TearDown() override {
        for (const auto& session : sessions)
            session->disconnect();
        main.run([] {});
    }

    // Makes the window's session one to this server, connected, as a connect command leaves it.
    void useServer(const VsftpdServer& server, int workers) {
        HostSetting host = vsftpdHost(server, VsftpdServer::Security::plain);
        host.maxThreadCount = workers;
        auto session = std::make_shared<FTPClient>(host);
        session->log = [](LogKind, const std::string&) {};
        session->setOptions(window->settings);
        session->connect(VsftpdServer::password());
        sessions.push_back(session);
        main.run([&] {
            window->host = host;
            window->session = session;
        });
    }
    void enqueue(std::vector<TransPacket> packets) {
        main.run([&] { engine->enqueue(std::move(packets)); });
    }
    TransPacket upload(const std::string& name) const {
        return {.command = Command::stor,
                .remote = "/" + name,
                .local = local / name,
                .size = static_cast<std::int64_t>(fs::file_size(local / name))};
    }
    // Until nothing is queued or running and every worker has been reported finished.
    bool waitUntilIdle() {
        for (int tries = 0; tries < 6000; ++tries) {
            bool idle = false;
            main.run([&] { idle = engine->outstanding() == 0 && !engine->hasWorkers(); });
            if (idle) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    MainThreadQueue main;
    TempDir local{"qarvo-local"};
    std::vector<std::shared_ptr<FTPClient>> sessions;
    std::shared_ptr<FakeTransferWindow> window = std::make_shared<FakeTransferWindow>();
    std::shared_ptr<TransferEngine> engine = TransferEngine::create(window);
};

// Panels as the events show them: a panel that shows a second file before the first one has
// finished is shared by two workers.
std::vector<std::string> sharedPanels(const std::vector<std::string>& events) {
    std::map<std::string, bool> busy;
    std::vector<std::string> shared;
    for (const std::string& event : events) {
        const std::size_t space = event.find(' ');
        const std::string kind = event.substr(0, space);
        const std::string rest = event.substr(space + 1);
        const std::string panel = rest.substr(0, rest.find(' '));
        if (kind == "show") {
            if (busy[panel]) shared.push_back(event);
            busy[panel] = true;
        } else {
            busy[panel] = false;
        }
    }
    return shared;
}

} // namespace

// The window connects to a second host while the first host's two workers still send: the upload
// queued there reaches the second server, and neither server gets the other's files.
TEST_F(TransferRequests, EachUploadReachesTheServerItWasQueuedFor) {
    VsftpdServer first(slowServer()), second;
    for (const char* name : {"a1.bin", "a2.bin"})
        writeFile(local / name, std::string(400 * 1024, 'a'));
    writeFile(local / "b.bin", "for the second server");
    useServer(first, 2);
    enqueue({upload("a1.bin"), upload("a2.bin")});
    useServer(second, 2);
    enqueue({upload("b.bin")});
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(readFile(second.userRoot() / "b.bin"), "for the second server");
    EXPECT_FALSE(fs::exists(first.userRoot() / "b.bin"));
    EXPECT_EQ(fs::file_size(first.userRoot() / "a1.bin"), 400u * 1024);
    EXPECT_EQ(fs::file_size(first.userRoot() / "a2.bin"), 400u * 1024);
    EXPECT_FALSE(fs::exists(second.userRoot() / "a1.bin"));
    EXPECT_FALSE(fs::exists(second.userRoot() / "a2.bin"));
    EXPECT_TRUE(sharedPanels(window->panelEvents()).empty())
        << ::testing::PrintToString(window->panelEvents());
}

// Workers of a second request started while one of the first still sends take panel numbers no
// live worker has. The first request's long upload may sit with any of its four workers, so the
// round runs three times.
TEST_F(TransferRequests, EveryLiveWorkerHasAPanelOfItsOwn) {
    VsftpdServer server(slowServer());
    writeFile(local / "big.bin", std::string(300 * 1024, 'b'));
    for (const char* name : {"t1", "t2", "t3", "t4", "t5", "t6"})
        writeFile(local / name, name);
    useServer(server, 4);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const auto before = window->panelEvents().size();
        enqueue({upload("big.bin"), upload("t1"), upload("t2"), upload("t3")});
        // Until the three workers without the long upload have ended.
        for (int tries = 0; tries < 1000; ++tries) {
            const auto events = window->panelEvents();
            if (std::count_if(events.begin() + static_cast<std::ptrdiff_t>(before), events.end(),
                              [](const std::string& e) { return e.rfind("hide", 0) == 0; }) >= 3)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        main.run([] {});
        enqueue({upload("t4"), upload("t5"), upload("t6")});
        ASSERT_TRUE(waitUntilIdle());
    }
    EXPECT_TRUE(sharedPanels(window->panelEvents()).empty())
        << ::testing::PrintToString(window->panelEvents());
    EXPECT_EQ(readFile(server.userRoot() / "t6"), "t6");
}

// README and readme under the lower-case option both become the local "readme": the first listed
// is fetched, the other left out with a line in the log, with two workers as with one.
TEST_F(TransferRequests, TwoRemoteNamesNeverWriteOneLocalFile) {
    VsftpdServer server;
    server.putUserFile("README", "the upper-case one");
    server.putUserFile("readme", "the lower-case one");
    useServer(server, 2);
    window->settings.fnameCnv = 1;
    DownloadRequest::Walk walk{.base = local.path(), .options = window->settings};
    const auto chosen = DownloadRequest::choose(
        {DroppedItems::named("README", false), DroppedItems::named("readme", false)}, window->settings);
    auto packets = DownloadRequest::walk(*sessions.back(), chosen, walk);
    ASSERT_EQ(packets.size(), 2u);
    enqueue(std::move(packets));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(readFile(local / "readme"), "the upper-case one");
    const auto log = window->log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Skipped, another download of the batch writes the same file: /readme -> " +
                            (local / "readme").string()),
              log.end())
        << ::testing::PrintToString(log);
    EXPECT_FALSE(holdsPartFile(local.path()));
}

// A folder the server lists but will not enter might hold any file: each upload into it is asked
// about. A folder the parent's listing lacks is new, and nothing in it is asked about.
TEST_F(TransferRequests, UploadsIntoAFolderThatCannotBeReadAreAsked) {
    VsftpdServer server;
    server.putUserFile("locked/x.txt", "on the server");
    ASSERT_EQ(::chmod((server.userRoot() / "locked").c_str(), 0600), 0);
    writeFile(local / "locked/x.txt", "from here");
    writeFile(local / "fresh/y.txt", "new");
    useServer(server, 1);
    FTPClient& session = *sessions.back();
    const Options& options = window->settings;
    UploadRequest::Walk walk{.options = options};
    std::vector<std::string> targets;
    const std::string start = session.currentDirectory();
    auto packets = UploadRequest::walk(
        UploadRequest::choose({DroppedItems::named("locked", true), DroppedItems::named("fresh", true)},
                              local.path(), options),
        start, walk, targets);
    UploadRequest::Listings listings;
    UploadRequest::listTargets(session, targets, true, start, packets, listings);
    EXPECT_EQ(listings.unknown, std::set<std::string>{"/locked"});
    std::vector<std::string> asked;
    const auto outcome = UploadRequest::checkExistence(
        std::move(packets), listings, options, [&](const ExistsRule::Question& q) {
            asked.push_back(q.path);
            return std::optional<ExistsRule::Answer>({TransPacket::Mode::ignore, false, q.path});
        });
    EXPECT_EQ(asked, std::vector<std::string>{"/locked/x.txt"});
    EXPECT_EQ(outcome.skipped, std::vector<std::string>{"x.txt"});
    ::chmod((server.userRoot() / "locked").c_str(), 0700);
    EXPECT_EQ(readFile(server.userRoot() / "locked/x.txt"), "on the server");
}

// vsftpd lists a folder it lets the user write but not read as empty: each file going there is asked
// for by name, so one that exists gets the exists question; one that does not goes without it.
TEST_F(TransferRequests, UploadsIntoAFolderListedEmptyAreCheckedByName) {
    VsftpdServer server;
    server.putUserFile("drop/x.txt", "on the server");
    ASSERT_EQ(::chmod((server.userRoot() / "drop").c_str(), 0300), 0);
    writeFile(local / "drop/x.txt", "from here");
    writeFile(local / "drop/y.txt", "new");
    useServer(server, 1);
    FTPClient& session = *sessions.back();
    const Options& options = window->settings;
    std::vector<std::string> targets;
    const std::string start = session.currentDirectory();
    auto packets =
        UploadRequest::walk(UploadRequest::choose({DroppedItems::named("drop", true)}, local.path(), options),
                            start, UploadRequest::Walk{.options = options}, targets);
    UploadRequest::Listings listings;
    UploadRequest::listTargets(session, targets, true, start, packets, listings);
    std::vector<std::string> asked;
    const auto outcome = UploadRequest::checkExistence(
        std::move(packets), listings, options, [&](const ExistsRule::Question& q) {
            asked.push_back(q.path);
            return std::optional<ExistsRule::Answer>({TransPacket::Mode::ignore, false, q.path});
        });
    ::chmod((server.userRoot() / "drop").c_str(), 0700);
    EXPECT_EQ(asked, std::vector<std::string>{"/drop/x.txt"});
    EXPECT_EQ(outcome.skipped, std::vector<std::string>{"x.txt"});
    EXPECT_EQ(session.currentDirectory(), start);
}
