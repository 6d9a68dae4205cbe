/*
 * Runs one worker's loop: it takes a job from its lane, makes sure a session stands where the
 * job's request needs it, performs the packet and hands the job back to the queue, with a retry
 * when the file is to be tried again. Retries come only from download and upload, which turn the
 * user's answer to a failure into a new mode and size on the same job. Window calls are posted to
 * the main thread; only questions and session set-up make the worker wait for it. The session
 * pointer is shared with the main thread, which may cancel at any time, so it is copied and
 * replaced under its own lock.
 */
#include "Transfers/TransferWorker.h"

#include "FTP/FTPClient.h"
#include "FTP/Tandem.h"
#include "Platform/MainThread.h"
#include "Session/FTPError.h"
#include "Settings/AppLanguage.h"
#include "Settings/RemoteURL.h"
#include "Transfers/LocalFileStamp.h"
#include "Transfers/TransferEngine.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace qarvo {
namespace fs = std::filesystem;
using Command = TransPacket::Command;
using Mode = TransPacket::Mode;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto progressInterval = std::chrono::milliseconds(250);

// A component that is exactly "..": such a download would climb out of its folder on the server.
bool climbsOut(const std::string& remote) {
    // Compares whole components, the last one running to the end of the text: "a/../b" and "a/.."
    // match, while "a..b" and ".../b" do not.
    for (std::size_t start = 0;;) {
        const std::size_t slash = remote.find('/', start);
        if (remote.compare(start, slash == std::string::npos ? std::string::npos : slash - start, "..") == 0)
            return true;
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
}

FTPError notTransferred() {
    return FTPError(L("再接続後に元のフォルダに戻れなかったため, 転送しません.",
                      "Not transferred: the session could not return to its folder after reconnecting."),
                    FTPError::Kind::folderLost);
}

// Prefers the FTPError's own text, which download() also compares with the text for a refused
// resume.
std::string messageOf(const std::exception& error) {
    if (const auto* ftp = dynamic_cast<const FTPError*>(&error)) return ftp->message();
    return error.what();
}

// A file that is missing or cannot be read counts as 0 bytes, so a resume based on it starts from
// the beginning.
std::int64_t localSize(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

std::string localFailure(const std::string& what, const fs::path& path, int error) {
    return what + " " + path.string() + ": " + std::generic_category().message(error);
}

} // namespace

// ownClient_ is declared before client_, so it is set from `shared` before the pointer is moved
// away. Swapping the two members would make every worker look like an owner.
TransferWorker::TransferWorker(std::shared_ptr<TransferEngine> engine,
                               std::shared_ptr<TransferQueue::Lane> lane, int index,
                               std::shared_ptr<FTPClient> shared)
    : engine_(std::move(engine)), lane_(std::move(lane)), index_(index), ownClient_(shared == nullptr),
      client_(std::move(shared)) {}

void TransferWorker::run() {
    while (auto job = engine_->queue().take(*lane_)) {
        // The job is moved into process(), so the queue gets this copy to know which packet ended.
        const TransPacket taken = job->packet;
        std::optional<TransferJob> retry;
        try {
            ensureConnected(*job->request);
            retry = process(std::move(*job));
        } catch (const std::exception& error) {
            // A failed connection or an unexpected error costs only this packet: it is logged,
            // retry stays empty, and the loop goes on with the next one.
            engine_->post([message = messageOf(error)](TransferWindow& w) { w.appendTaskLog(message); });
        }
        // Reached on success and failure alike, so each taken packet is ended once. The pending
        // count is refreshed afterwards, when a retry has already rejoined the lane.
        engine_->queue().done(*lane_, taken, std::move(retry));
        engine_->post([engine = engine_](TransferWindow&) { engine->updatePending(); });
    }
    end();
}

void TransferWorker::end() {
    engine_->post([index = index_](TransferWindow& w) { w.hidePanel(index); });
    if (ownClient_)
        if (auto client = currentClient()) client->disconnect();
    // The posted call holds the worker itself, so it outlives run() until the engine has handled
    // its end on the main thread.
    MainThread::runAsync([self = shared_from_this()] { self->engine_->workerFinished(self); });
}

void TransferWorker::cancel() {
    if (auto client = currentClient()) client->cancel();
}

void TransferWorker::skipCurrent() {
    // Set before the cancel, so that the failure the cancel causes already finds the flag and asks
    // no question.
    skipThis_ = true;
    cancel();
}

std::shared_ptr<FTPClient> TransferWorker::currentClient() const {
    // Handing out a copy keeps the session alive for the caller even if the worker replaces it
    // meanwhile, and the lock is not held during network calls.
    std::lock_guard guard(clientLock_);
    return client_;
}

// Every packet of the lane is for the same host, so a connection made for one serves the next,
// unless the next one's names are relative to another unnamed folder, or its own reconnection
// could not come back to the folder.
void TransferWorker::ensureConnected(const TransferRequest& request) {
    if (request.folder.isLost()) throw notTransferred();
    const bool unnamed = request.folder.isUnnamed();
    auto client = currentClient();
    if (!ownClient_) {
        // The window's own session: it must still stand where the request was made.
        if (client && unnamed && client->folderWay() != request.folder)
            throw FTPError(L("フォルダが変わったため, 転送しません.",
                             "Not transferred: the session no longer stands in the folder of the request."),
                           FTPError::Kind::folderLost);
        return;
    }
    // For a named folder any connected session will do, since paths are full. For an unnamed one,
    // a session opened for folder A is not reused for folder B.
    if (client && client->isConnected() && (!unnamed || standsFor(request, *client))) return;
    // With the window gone no connection is opened; process() makes the same check and drops the
    // packet.
    if (!engine_->window()) return;
    auto fresh = std::make_shared<FTPClient>(request.host);
    // Runs synchronously because the lambda refers to locals, and before connect() so that its
    // callbacks are in place during login.
    if (request.configureClient) MainThread::runSync([&] { request.configureClient(*fresh); });
    try {
        fresh->connect(request.password, unnamed ? std::optional(request.folder) : std::nullopt);
    } catch (const FTPError& error) {
        // A login that cannot reach the folder is reported as a file not transferred; other
        // failures keep their own message.
        if (error.kind() == FTPError::Kind::folderLost) throw notTransferred();
        throw;
    }
    // Recorded together and only after a successful connect, so standsFor() compares with a
    // session that really exists.
    connectedFor_ = request.folder;
    reached_ = fresh->folderWay();
    {
        // Until this swap cancel() reaches the previous session, not the one being connected. If
        // connect() throws, client_ stays as it was.
        std::lock_guard guard(clientLock_);
        client_ = std::move(fresh);
    }
    if (client) client->disconnect();
}

bool TransferWorker::standsFor(const TransferRequest& request, const FTPClient& client) const {
    // The first test asks whether the session was opened for this folder, the second whether it
    // has since moved, for instance by reconnecting.
    return connectedFor_ == request.folder && client.folderWay() == reached_;
}

std::optional<TransferJob> TransferWorker::process(TransferJob job) {
    auto client = currentClient();
    if (!client || !engine_->window()) return std::nullopt;
    // Cleared for each packet; otherwise a skip of one file would silently drop a later one that
    // fails.
    skipThis_ = false;
    const TransPacket& packet = job.packet;
    switch (packet.command) {
    case Command::retr:
        return download(std::move(job), *client);
    case Command::stor:
        return upload(std::move(job), *client);
    case Command::mkdLocal:
        makeLocalFolder(packet);
        break;
    case Command::mkdRemote:
        makeRemoteFolder(packet, *client);
        break;
    case Command::deleteRemote:
    case Command::rmdRemote:
        deleteRemote(job, *client);
        break;
    case Command::deleteLocal:
    case Command::rmdLocal:
        deleteLocal(job);
        break;
    }
    return std::nullopt;
}

std::optional<TransferJob> TransferWorker::download(TransferJob job, FTPClient& client) {
    TransPacket& packet = job.packet;
    if (packet.mode == Mode::ignore) return std::nullopt;
    if (climbsOut(packet.remote)) {
        engine_->post([packet](TransferWindow& w) { w.alertInvalidPath(packet); });
        return std::nullopt;
    }
    const Options& options = job.request->options;
    if (packet.noTransfer) {
        // symlink_status looks at the entry itself, so a link counts as present even when its
        // target is missing.
        if (options.saveTimeStamp && packet.time && fs::exists(fs::symlink_status(packet.local)))
            LocalFileStamp::setModificationTime(packet.local, *packet.time);
        return std::nullopt;
    }
    showStatus(packet);
    // A resume with existSize 500 starts at byte 500; one with a negative size, or another mode,
    // starts at 0.
    const std::int64_t offset = packet.mode == Mode::resume ? std::max<std::int64_t>(packet.existSize, 0) : 0;
    const auto start = Clock::now();
    try {
        client.download(
            packet.remote, packet.local, packet.ascii, offset,
            [&](std::int64_t done) { reportProgress(packet, done, start); },
            packet.sizeInBytes && packet.size >= 0 ? std::optional(packet.size) : std::nullopt);
    } catch (const std::exception& error) {
        const std::string message = messageOf(error);
        const auto* ftpError = dynamic_cast<const FTPError*>(&error);
        if (ftpError && message == FTPError::resumeUnsupported()) {
            // Skip stands when nobody can be asked: no window, the engine quitting, or a Stop All
            // since the job was taken.
            TransferWindow::RestartAnswer answer = TransferWindow::RestartAnswer::skip;
            if (auto window = engine_->window();
                window && !engine_->quitting() && !engine_->queue().stopped(job)) {
                MainThread::runSync([&] {
                    answer = window->askRestartWithoutResume(packet);
                    if (answer == TransferWindow::RestartAnswer::stopAll) engine_->stopAll();
                });
            }
            if (answer != TransferWindow::RestartAnswer::restart) return std::nullopt;
            packet.mode = Mode::overwrite;
            packet.existSize = 0;
            return job;
        }
        // A skip by the user ends here without a question; the file is not retried.
        if (skipThis_) return std::nullopt;
        const bool wasResuming = packet.mode == Mode::resume;
        const bool notTheFile = ftpError && ftpError->kind() == FTPError::Kind::notTheFile;
        const auto mode = engine_->askOnError(job, message);
        if (!mode) return std::nullopt;
        // Only a resume cut short goes on, from the size it has grown to. A failed overwrite left
        // the old file untouched (its part file is gone), and a part that the server's file does
        // not continue can only be fetched again from the beginning.
        if (*mode == Mode::resume && wasResuming && !notTheFile) {
            // A resume from 500 that broke off at 800 goes on from 800 at the next try.
            packet.existSize = localSize(packet.local);
        } else {
            // Any other answer is kept as it is; an ignore is dropped when the job is taken again.
            packet.mode = *mode == Mode::resume ? Mode::overwrite : *mode;
            packet.existSize = 0;
        }
        return job;
    }
    if (options.saveTimeStamp && packet.time) LocalFileStamp::setModificationTime(packet.local, *packet.time);
    // A file of a folder the server would not name has no address: none is written.
    if (options.markAsInternet && job.request->folder.isNamed()) {
        const HostSetting& host = job.request->host;
        LocalFileStamp::markDownloaded(packet.local,
                                       RemoteURL::encoded(host, client.activeProtocol(), packet.remote));
    }
    engine_->post([index = index_](TransferWindow& w) { w.showFinished(index); });
    return std::nullopt;
}

std::optional<TransferJob> TransferWorker::upload(TransferJob job, FTPClient& client) {
    TransPacket& packet = job.packet;
    if (packet.mode == Mode::ignore || packet.noTransfer) return std::nullopt;
    showStatus(packet);
    const std::int64_t offset = packet.mode == Mode::resume ? packet.existSize : 0;
    const auto start = Clock::now();
    const std::string suffix =
        packet.tandemFileCode ? Tandem::storSuffix(*packet.tandemFileCode, packet.size, packet.ascii) : "";
    try {
        client.upload(packet.local, packet.remote, packet.ascii, offset, packet.mode == Mode::unique, suffix,
                      [&](std::int64_t done) { reportProgress(packet, done, start); });
    } catch (const std::exception& error) {
        if (skipThis_) return std::nullopt;
        const auto mode = engine_->askOnError(job, messageOf(error));
        if (!mode) return std::nullopt;
        packet.mode = *mode;
        // Zero first, so a size query that throws leaves 0. If the server holds 300 bytes and the
        // answer was resume, the next try starts at 300.
        packet.existSize = 0;
        try {
            packet.existSize = client.size(packet.remote).value_or(0);
        } catch (const std::exception&) {
        }
        return job;
    }
    const Options& options = job.request->options;
    // The stamp and the chmod are caught separately, so a refused date does not keep the
    // attributes from being set, and neither causes a second upload.
    try {
        if (options.saveTimeStamp && packet.time) client.stampModificationTime(packet.remote, *packet.time);
    } catch (const std::exception&) {
        // The server's reply stands in the task log; the file itself arrived.
    }
    try {
        if (packet.attr && packet.mode != Mode::unique) client.chmod(packet.remote, *packet.attr);
    } catch (const std::exception&) {
    }
    engine_->post([index = index_](TransferWindow& w) { w.showFinished(index); });
    return std::nullopt;
}

void TransferWorker::makeRemoteFolder(const TransPacket& packet, FTPClient& client) {
    showStatus(packet);
    // Failures stand in the task log through the session's own log; the folder may exist already.
    try {
        client.makeDirectory(packet.remote);
    } catch (const std::exception&) {
    }
    // Tried even when the creation failed, since a folder that already exists still gets its
    // attributes.
    try {
        if (packet.attr) client.chmod(packet.remote, *packet.attr);
    } catch (const std::exception&) {
    }
}

void TransferWorker::makeLocalFolder(const TransPacket& packet) {
    showStatus(packet);
    std::error_code error;
    // Creates missing parents too, and an existing folder is no error.
    fs::create_directories(packet.local, error);
    engine_->post(
        [command = "MKD " + packet.local.string()](TransferWindow& w) { w.logLocalCommand(command); });
    if (error)
        engine_->post(
            [message = localFailure(L("フォルダを作れません:", "Cannot create folder"), packet.local,
                                    error.value())](TransferWindow& w) { w.appendTaskLog(message); });
}

void TransferWorker::deleteRemote(const TransferJob& job, FTPClient& client) {
    // Asked before the status is shown; a refusal leaves the entry alone and counts as done.
    if (!engine_->confirmDelete(job)) return;
    const TransPacket& packet = job.packet;
    showStatus(packet);
    try {
        if (packet.command == Command::deleteRemote)
            client.deleteFile(packet.remote);
        else
            client.removeDirectory(packet.remote);
    } catch (const std::exception&) {
    }
}

void TransferWorker::deleteLocal(const TransferJob& job) {
    if (!engine_->confirmDelete(job)) return;
    const TransPacket& packet = job.packet;
    showStatus(packet);
    const bool file = packet.command == Command::deleteLocal;
    // A folder goes only when empty: whatever is still in it was never compared.
    const int result =
        file ? ::unlink(packet.local.string().c_str()) : ::rmdir(packet.local.string().c_str());
    if (result == 0) {
        engine_->post([command = (file ? "DELE " : "RMD ") + packet.local.string()](TransferWindow& w) {
            w.logLocalCommand(command);
        });
        return;
    }
    const std::string message = localFailure(file ? L("ファイルを削除できません:", "Cannot delete file")
                                                  : L("フォルダを削除できません:", "Cannot remove folder"),
                                             packet.local, errno);
    engine_->post([message](TransferWindow& w) { w.appendTaskLog(message); });
}

void TransferWorker::showStatus(const TransPacket& packet) {
    // Count, packet and code are captured by value, because the job may be over by the time the
    // main thread shows them.
    const std::int64_t outstanding = engine_->queue().outstanding();
    // The code this worker's session converts with, read where the session runs.
    const auto client = currentClient();
    const KanjiCode textCode = packet.ascii && client ? client->hostTextCode : KanjiCode::noConversion;
    engine_->post([index = index_, outstanding, packet, textCode](TransferWindow& w) {
        w.showPacket(index, outstanding, packet, textCode);
    });
}

void TransferWorker::reportProgress(const TransPacket& packet, std::int64_t done, Clock::time_point start) {
    const auto now = Clock::now();
    // After a report at 0 ms, those at 100 and 250 ms are dropped and one at 251 ms is shown,
    // which keeps the main thread from being flooded.
    if (now - lastShown_ <= progressInterval) return;
    lastShown_ = now;
    engine_->post([index = index_, done, packet, start](TransferWindow& w) {
        w.showProgress(index, done, packet, start);
    });
}

} // namespace qarvo
