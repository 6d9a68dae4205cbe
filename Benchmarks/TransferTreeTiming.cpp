// Moves one folder tree through the transfer engine, as the application's download and upload
// commands do (walk, exists rules, workers), and prints the seconds it took.
//   bench_TransferTreeTiming ftp|sftp PORT USER PASSWORD|KEYFILE WHAT REMOTE LOCAL WORKERS
// WHAT: down (the remote folder REMOTE arrives as LOCAL/<its name>), up (the local folder LOCAL
// arrives as REMOTE/<its name>), mirror-down (LOCAL becomes a copy of REMOTE), mirror-up (REMOTE
// becomes a copy of LOCAL). Prints the seconds and, for mirrors, the packets planned.
// SFTP takes its client options from QARVO_SSH_EXTRA.
#include "FTP/FTPClient.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"
#include "Transfers/DownloadRequest.h"
#include "Transfers/DroppedItems.h"
#include "Transfers/MirrorComparison.h"
#include "Transfers/MirrorWalk.h"
#include "Transfers/TransferEngine.h"
#include "Transfers/UploadRequest.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>

using namespace qarvo;
namespace fs = std::filesystem;

namespace {

// A window that shows nothing and only tells when the batch is over.
class QuietWindow : public TransferWindow {
public:
    // main fills these in before it creates the engine. lock_ doesn't cover them, so they must
    // stay unchanged while transfers run.
    HostSetting host;
    std::shared_ptr<FTPClient> session;
    std::string password;
    Options settings;

    std::optional<HostSetting> currentHost() const override { return host; }
    std::shared_ptr<FTPClient> client() const override { return session; }
    std::optional<std::string> lastPassword() const override { return password; }
    Options options() const override { return settings; }
    SerialQueue& connectionQueue() override { return queue_; }
    void configureWorkerClient(FTPClient& client) override { client.setOptions(settings); }
    void appendTaskLog(const std::string& line) override { std::cerr << line << "\n"; }
    void logLocalCommand(const std::string&) override {}
    void setPendingTransfers(std::int64_t) override {}
    void setTransferBusy(bool) override {}
    // The flag is set under the lock, so a waiter can't miss the wake-up between testing it and
    // going to sleep.
    void transfersEnded() override {
        std::lock_guard guard(lock_);
        ended_ = true;
        wake_.notify_all();
    }
    void showPacket(int, std::int64_t, const TransPacket&) override {}
    void showProgress(int, std::int64_t, const TransPacket&, std::chrono::steady_clock::time_point) override {
    }
    void showFinished(int) override {}
    void hidePanel(int) override {}
    void alertInvalidPath(const TransPacket& packet) override {
        std::cerr << "invalid " << packet.remote << "\n";
    }
    // Nobody is there to answer, so deletions planned by a mirror are confirmed at once.
    DeleteAnswer askDelete(const TransPacket&) override { return DeleteAnswer::deleteThis; }
    // A failed packet is reported on stderr and skipped, and the rest of the batch goes on. The
    // printed seconds then cover fewer files than planned, so stderr has to be read along with
    // them.
    ErrorAnswer askTransferError(const TransPacket& packet, const std::string& message) override {
        std::cerr << "failed " << packet.remote << ": " << message << "\n";
        return {ErrorAnswer::Choice::skip, false};
    }
    RestartAnswer askRestartWithoutResume(const TransPacket&) override { return RestartAnswer::skip; }

    // Returns at once if the batch is already over. ended_ is never set back, so one window serves
    // one batch.
    void waitUntilEnded() {
        std::unique_lock guard(lock_);
        wake_.wait(guard, [&] { return ended_; });
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool ended_ = false;
    SerialQueue queue_{"bench.ftp"};
};

// Plans the download in the application's order: choose the folder, walk it into packets, then
// apply the exists rules to the packets. Nothing is transferred yet.
std::vector<TransPacket> downloadPackets(FTPClient& session, const std::string& remote, const fs::path& local,
                                         const Options& options) {
    DownloadRequest::Walk walk{.base = local, .options = options};
    auto packets = DownloadRequest::walk(
        session, DownloadRequest::choose({DroppedItems::named(remote, true)}, options), walk);
    return DownloadRequest::checkExistence(std::move(packets), options, nullptr).packets;
}

std::vector<TransPacket> uploadPackets(FTPClient& session, const fs::path& local, const Options& options) {
    UploadRequest::Walk walk{.options = options};
    std::vector<std::string> targets;
    // The walk and the listing of the targets both get this same starting folder.
    const std::string start = session.currentDirectory();
    auto packets =
        UploadRequest::walk(UploadRequest::choose({DroppedItems::named(local.filename().string(), true)},
                                                  local.parent_path(), options),
                            start, walk, targets);
    UploadRequest::Listings listings;
    // Has to follow the walk, which collects the target folders. Their listings then tell
    // checkExistence what is already on the server.
    UploadRequest::listTargets(session, targets, true, start, listings);
    return UploadRequest::checkExistence(std::move(packets), listings, options, nullptr).packets;
}

// Takes no remote path: the session must already be in the folder to be mirrored, because its
// current directory goes into the settings as the remote side.
std::vector<TransPacket> mirrorPackets(FTPClient& session, const fs::path& local, bool upload,
                                       const Options& options) {
    MirrorTree remoteTree = MirrorWalk::remote(session, options.dotFile);
    MirrorTree localTree = MirrorWalk::local(local, options);
    const MirrorComparison::Settings settings{options, session.currentDirectory(), local, false};
    // The source tree goes first and the target second. Swapping them would plan the mirror the
    // wrong way round.
    return (upload ? MirrorComparison::upload(localTree, remoteTree, settings)
                   : MirrorComparison::download(remoteTree, localTree, settings))
        .packets;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 9) {
        std::cerr << "usage: " << argv[0]
                  << " ftp|sftp PORT USER PASSWORD|KEYFILE down|up REMOTE LOCAL WORKERS\n";
        return 2;
    }
    const bool sftp = std::string(argv[1]) == "sftp";
    const std::string what = argv[5];
    const std::string remote = argv[6];
    const fs::path local = argv[7];
    // Plays the part of the application's main thread. As work meant for that thread goes to this
    // queue, the thread running main() is free to block in waitUntilEnded.
    SerialQueue mainQueue("bench.main");
    mainQueue.sync([&] {
        MainThread::install([&](std::function<void()> work, bool wait) {
            // With wait set, the caller goes on only after the work is done; otherwise the work is
            // queued and the caller continues.
            if (wait)
                mainQueue.sync(work);
            else
                mainQueue.async(std::move(work));
        });
    });
    auto window = std::make_shared<QuietWindow>();
    window->host.hostAdrs = "127.0.0.1";
    window->host.port = std::stoi(argv[2]);
    window->host.userName = argv[3];
    window->host.sshProtocol = sftp ? HostSetting::protocolSFTP : HostSetting::protocolFTP;
    // Both off, so that an ftp run speaks plain FTP.
    window->host.useFTPES = window->host.useFTPIS = false;
    window->host.maxThreadCount = std::stoi(argv[8]);
    window->host.reuseCmdSkt = false;
    // The fourth argument is a key file for SFTP and the password for FTP.
    if (sftp)
        window->host.sshKeyFile = argv[4];
    else
        window->password = argv[4];
    window->settings.transMode = "I";
    try {
        // Starts before the login, so the printed seconds include connecting and walking as well
        // as the transfers.
        const auto start = std::chrono::steady_clock::now();
        window->session = std::make_shared<FTPClient>(window->host);
        window->session->setOptions(window->settings);
        window->session->connect(window->password);
        const auto connected = std::chrono::steady_clock::now();
        std::vector<TransPacket> packets;
        if (what == "down") {
            packets = downloadPackets(*window->session, remote, local, window->settings);
        } else {
            // Uploads and mirrors work from the session's current directory, so it is changed
            // before planning. A download passes the remote path itself instead.
            window->session->changeDirectory(remote);
            packets = what == "up"
                          ? uploadPackets(*window->session, local, window->settings)
                          : mirrorPackets(*window->session, local, what == "mirror-up", window->settings);
        }
        // Both this count and the test for an empty plan are taken before the packets are moved
        // into the engine, after which the vector can't be relied on.
        const std::size_t planned = packets.size();
        const auto walked = std::chrono::steady_clock::now();
        auto engine = TransferEngine::create(window);
        const bool any = !packets.empty();
        // Hands the packets over on the queue that stands for the main thread. The call is
        // synchronous, so the captured locals stay valid throughout.
        mainQueue.sync([&] { engine->enqueue(std::move(packets)); });
        // With an empty plan there is no batch to wait for, and the time is that of connecting and
        // walking.
        if (any) window->waitUntilEnded();
        // Read before disconnecting, so the logout isn't counted.
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        window->session->disconnect();
        std::printf("%.3f\n", elapsed.count());
        const auto seconds = [](auto from, auto to) {
            return std::chrono::duration<double>(to - from).count();
        };
        // The breakdown goes to stderr for every WHAT, which leaves the seconds alone on stdout.
        // With 3.0 s in all, 0.2 s to connect and 0.5 s to walk, the transfers get 3.0 - 0.7 = 2.3
        // s.
        std::fprintf(stderr, "%zu packets; connect %.3f s, walk %.3f s, transfers %.3f s\n", planned,
                     seconds(start, connected), seconds(connected, walked),
                     elapsed.count() - seconds(start, walked));
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    // The installed handler refers to mainQueue, so it is taken out before the queue goes out of
    // scope.
    mainQueue.sync([] { MainThread::install(nullptr); });
    return 0;
}
