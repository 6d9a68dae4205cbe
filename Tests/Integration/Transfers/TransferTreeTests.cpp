// Trees uploaded and downloaded through the transfer engine, and mirrored both ways, against a
// real vsftpd (plain and explicit TLS) and a real sshd (SFTP), with one shared worker and with four
// workers of their own.
#include "FTPTestSession.h"
#include "FakeTransferWindow.h"
#include "MainThreadQueue.h"
#include "SSH/SSHMaster.h"
#include "SshdServer.h"
#include "TempHome.h"
#include "TestCertificates.h"
#include "Transfers/DownloadRequest.h"
#include "Transfers/DroppedItems.h"
#include "Transfers/LocalFileStamp.h"
#include "Transfers/MirrorComparison.h"
#include "Transfers/MirrorWalk.h"
#include "Transfers/TransferEngine.h"
#include "Transfers/UploadRequest.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace qarvo;
using namespace qarvo::test;
namespace fs = std::filesystem;

namespace {

// Decides which server SetUp starts and what expectTree wants: ftp and ftps both run on vsftpd and
// differ only in security(), while sftp runs on sshd and stores text with LF.
enum class Peer { ftp, ftps, sftp };

// One row of the parameter table at the end of the file; name becomes the test's suffix, so it
// must be unique and made of letters, digits or underscores.
struct Setup {
    const char* name;
    Peer peer;
    int workers; // 1: the shared worker on the window's connection
};

// The same size and seed give the same bytes on each call, so sampleFiles() can be called again
// after a transfer and still serve as the expected contents. The cast keeps the low eight bits of
// each 32-bit number.
std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"; // in UTF-8
const std::string japaneseSJIS = "\x93\xFA\x96\x7B\x8C\xEA";         // the same in Shift_JIS
const std::string japaneseName = japanese + ".bin";

// The local tree: nested and empty folders, empty and binary files, a text file, a Japanese name.
std::map<std::string, std::string> sampleFiles() {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += japanese + " line " + std::to_string(i) + "\n";
    // Built anew on each call, with paths relative to the tree's root. big.bin has 307207 bytes,
    // seven more than a whole number of KiB, so its end falls on no round block size.
    return {{"empty.bin", ""},
            {"one.bin", "\x01"},
            {"big.bin", randomBytes(300 * 1024 + 7, 1)},
            {"notes.txt", text},
            {japaneseName, randomBytes(5000, 2)},
            {"sub/deeper/data.bin", randomBytes(65536, 3)}};
}

// The text as the server stores it: Shift_JIS, with CR LF line ends over FTP and LF over SSH.
std::string serverText(const std::string& utf8Text, bool crlf) {
    std::string out;
    // Only the one Japanese word and line feeds are converted; other bytes are copied as they are,
    // so other non-ASCII text would need a case here. The first line of notes.txt, 9 + 7 + 1 = 17
    // bytes in UTF-8, becomes 6 + 7 + 2 = 15 with CR LF and 14 with LF.
    for (std::size_t at = 0; at < utf8Text.size();) {
        if (utf8Text.compare(at, japanese.size(), japanese) == 0) {
            out += japaneseSJIS;
            at += japanese.size();
        } else if (utf8Text[at] == '\n') {
            out += crlf ? "\r\n" : "\n";
            ++at;
        } else {
            out += utf8Text[at++];
        }
    }
    return out;
}

// Starts one server per test, connects the window's session to it and lays out the sample tree
// locally. The helpers then plan packets on that session and hand them to the engine, and the
// tests read the server's folder directly on disk.
class TransferTree : public ::testing::TestWithParam<Setup> {
protected:
    void SetUp() override {
        if (GetParam().peer == Peer::sftp) {
            sshd = std::make_unique<SshdServer>();
            // Set before the session connects below, and removed in TearDown so that it doesn't
            // reach later tests in the process.
            setenv("QARVO_SSH_EXTRA", sshd->clientOptions(sshd->knownHosts()).c_str(), 1);
            remoteRoot = remoteDir.path();
        } else {
            // The skip returns from SetUp at once, which leaves session null; TearDown has to cope
            // with that.
            if (!VsftpdServer::available()) GTEST_SKIP() << "vsftpd needs root";
            TestCertificates::trustTestAuthority();
            vsftpd = std::make_unique<VsftpdServer>(VsftpdServer::Config{.security = security()});
            remoteRoot = vsftpd->userRoot();
        }
        // host() reads the running server's port and settings, so a server must exist by now.
        window->host = host();
        window->password = GetParam().peer == Peer::sftp ? "" : VsftpdServer::password();
        window->settings = testOptions(30);
        // The session made below gets the same text codes directly; both must agree, or notes.txt
        // would be converted differently depending on the connection that carries it.
        window->configure = [](FTPClient& client) { useTextCodes(client); };
        session = std::make_shared<FTPClient>(*window->host);
        session->log = [](LogKind, const std::string&) {};
        session->setOptions(window->settings);
        useTextCodes(*session);
        session->connect(*window->password);
        // Moves the session into the temporary folder, because uploads and mirrors start from
        // currentDirectory() and the checks look under remoteRoot.
        if (GetParam().peer == Peer::sftp) session->changeDirectory(remoteRoot.string());
        window->session = session;
        for (const auto& [name, bytes] : sampleFiles())
            writeFile(local / "tree" / name, bytes);
        // No sample file lies in this folder, so it has to be made separately; it shows whether
        // empty folders are carried over.
        fs::create_directories(local / "tree/sub/empty-folder");
    }
    void TearDown() override {
        if (session) session->disconnect();
        main.run([] {});
        SSHMaster::stopAll();
        unsetenv("QARVO_SSH_EXTRA");
    }

    VsftpdServer::Security security() const {
        return GetParam().peer == Peer::ftps ? VsftpdServer::Security::explicitTLS
                                             : VsftpdServer::Security::plain;
    }
    // Chooses by the server that was started, not by the parameter, so it is valid only after
    // SetUp has made sshd or vsftpd.
    HostSetting host() const {
        HostSetting setting;
        if (sshd) {
            setting.hostAdrs = "127.0.0.1";
            setting.port = sshd->port();
            setting.sshProtocol = HostSetting::protocolSFTP;
            setting.userName = SshdServer::currentUser();
            setting.sshKeyFile = sshd->clientKey().string();
        } else {
            setting = vsftpdHost(*vsftpd, security());
        }
        setting.maxThreadCount = GetParam().workers;
        // With a single worker the transfers run on the window's own connection; with four, each
        // opens its own.
        setting.reuseCmdSkt = GetParam().workers == 1;
        return setting;
    }
    // Affects the contents of text files. The Japanese file name is expected unchanged on the
    // server, as expectTree looks it up in UTF-8.
    static void useTextCodes(FTPClient& client) {
        client.localTextCode = KanjiCode::utf8n;
        client.hostTextCode = KanjiCode::sjis;
    }

    void runBatch(std::vector<TransPacket> packets) {
        // Without this return the wait below would be for an end that never comes, as when a
        // mirror has nothing to do.
        if (packets.empty()) return; // starts nothing
        // Read before the packets are queued, so that a batch that ends at once is still counted.
        // A failed ASSERT leaves only this method; the calling test goes on to its own checks.
        const int before = window->ends();
        main.run([&] { engine->enqueue(std::move(packets)); });
        ASSERT_TRUE(window->waitUntilEnded(before + 1));
    }
    void upload(const std::string& name) {
        const Options& options = window->settings;
        UploadRequest::Walk walk{.transMode = "X", .options = options};
        // walk fills this with the server folders the packets go to, and listTargets then lists
        // them for the existence check.
        std::vector<std::string> targets;
        const std::string start = session->currentDirectory();
        auto packets = UploadRequest::walk(
            UploadRequest::choose({DroppedItems::named(name, true)}, local.path(), options), start, walk,
            targets);
        UploadRequest::Listings listings;
        UploadRequest::listTargets(*session, targets, true, start, packets, listings);
        // No one is there to answer an exists question: the tests upload to a fresh server, where
        // none of these files exist yet.
        runBatch(UploadRequest::checkExistence(std::move(packets), listings, options, nullptr).packets);
    }
    void download(const std::string& name, const fs::path& into) {
        const Options& options = window->settings;
        DownloadRequest::Walk walk{.base = into, .options = options};
        walk.invalidName = [this](const std::string& bad) { invalid.push_back(bad); };
        auto packets = DownloadRequest::walk(
            *session, DownloadRequest::choose({DroppedItems::named(name, true)}, options), walk);
        runBatch(DownloadRequest::checkExistence(std::move(packets), options, nullptr).packets);
    }
    // Mirrors one way and returns the packets the comparison planned.
    std::vector<TransPacket> mirror(bool toServer, const fs::path& localDir) {
        // Both trees are read anew on each call, so a second mirror compares what the first one
        // really left behind.
        MirrorTree remote = MirrorWalk::remote(*session, true);
        MirrorTree localTree = MirrorWalk::local(localDir, window->settings);
        MirrorComparison::Settings settings{window->settings, session->currentDirectory(), localDir, false};
        auto plan = toServer ? MirrorComparison::upload(localTree, remote, settings)
                             : MirrorComparison::download(remote, localTree, settings);
        // Passes a copy, since the plan's packets are returned afterwards for the tests to count.
        runBatch(plan.packets);
        return plan.packets;
    }

    void expectTree(const fs::path& root, bool convertedText) {
        for (const auto& [name, bytes] : sampleFiles()) {
            SCOPED_TRACE(name);
            // Only notes.txt differs on the server, and only where convertedText is true; after a
            // download it must be back in UTF-8 with LF.
            EXPECT_EQ(readFile(root / name), convertedText && name == "notes.txt"
                                                 ? serverText(bytes, GetParam().peer != Peer::sftp)
                                                 : bytes);
        }
        EXPECT_TRUE(fs::is_directory(root / "sub/empty-folder"));
    }

    // Members are destroyed in reverse order: the engine and window go before the session, the
    // session before its server, and the temporary folders and the main queue last.
    MainThreadQueue main;
    TempHome home;
    TempDir local{"qarvo-local"}, remoteDir{"qarvo-remote"};
    fs::path remoteRoot;
    std::unique_ptr<SshdServer> sshd;
    std::unique_ptr<VsftpdServer> vsftpd;
    std::shared_ptr<FTPClient> session;
    std::shared_ptr<FakeTransferWindow> window = std::make_shared<FakeTransferWindow>();
    std::shared_ptr<TransferEngine> engine = TransferEngine::create(window);
    std::vector<std::string> invalid;
};

} // namespace

TEST_P(TransferTree, UploadAndDownloadKeepEveryByte) {
    upload("tree");
    expectTree(remoteRoot / "tree", true);
    download("tree", local / "back");
    expectTree(local / "back/tree", false);
    EXPECT_TRUE(invalid.empty());
    const auto log = window->log();
    // rfind with position 0 matches only at the start, so this demands that every log line begins
    // with "local:"; a line about a skipped or failed file would break it.
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind("local:", 0) != 0;
    })) << ::testing::PrintToString(log);
    // One shared worker must have changed the window's busy state at least once, four workers not
    // at all.
    EXPECT_EQ(window->busyChanges().empty(), GetParam().workers != 1);
}

TEST_P(TransferTree, MirrorBothWaysThenNothingLeftToDo) {
    fs::path mirrorLocal = local / "tree";
    auto planned = mirror(true, mirrorLocal);
    EXPECT_FALSE(planned.empty());
    // A mirror puts the contents of local/tree straight into the remote folder, so there is no
    // "tree" level here as there is after upload().
    expectTree(remoteRoot, true);
    // Fails if the first mirror left a size or time that the comparison takes for a change, for
    // instance in the converted text file.
    EXPECT_TRUE(mirror(true, mirrorLocal).empty());
    // Down into an empty folder, then nothing more to fetch. A listing never shows the future, and
    // in minutes a change within the minute does not show: the file is an hour old beforehand.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    LocalFileStamp::setModificationTime(remoteRoot / "sub/deeper/data.bin", now - std::chrono::hours(1));
    fs::create_directories(local / "copy");
    mirror(false, local / "copy");
    for (const auto& [name, bytes] : sampleFiles())
        if (name != "notes.txt") {
            EXPECT_EQ(readFile(local / "copy" / name), bytes) << name;
        }
    EXPECT_EQ(readFile(local / "copy/notes.txt"), sampleFiles()["notes.txt"]);
    EXPECT_TRUE(mirror(false, local / "copy").empty());
    // New contents of the same size with a later time come down again.
    const std::string changed = randomBytes(65536, 9);
    writeFile(remoteRoot / "sub/deeper/data.bin", changed);
    // The size stays 65536, so only the time can give the change away: two minutes ago against an
    // hour ago is 58 minutes later, visible even in a listing that shows minutes.
    LocalFileStamp::setModificationTime(remoteRoot / "sub/deeper/data.bin", now - std::chrono::minutes(2));
    EXPECT_EQ(mirror(false, local / "copy").size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure doesn't print 64 KiB of binary data twice.
    EXPECT_TRUE(readFile(local / "copy/sub/deeper/data.bin") == changed);
}

INSTANTIATE_TEST_SUITE_P(Peers, TransferTree,
                         ::testing::Values(Setup{"FTPShared", Peer::ftp, 1}, Setup{"FTPFour", Peer::ftp, 4},
                                           Setup{"FTPSFour", Peer::ftps, 4},
                                           Setup{"SFTPShared", Peer::sftp, 1},
                                           Setup{"SFTPFour", Peer::sftp, 4}),
                         [](const auto& info) { return std::string(info.param.name); });
