/*
 * Turns packets into running transfers. On the main thread, enqueue copies the window's session
 * into a request, adds packets and request to the queue and starts as many workers as the queue
 * asks for. Workers come back here to have a delete confirmed or to learn what to do after an
 * error; if the user must decide, the question runs on the main thread while the worker waits. Log
 * lines are posted and run later. The worker list belongs to the main thread, while answers given
 * for a whole request are kept behind the queue's lock.
 */
#include "Transfers/TransferEngine.h"

#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"
#include "Settings/AppLanguage.h"
#include "Settings/Keychain.h"
#include "Transfers/TransferWorker.h"

#include <algorithm>
#include <thread>

namespace qarvo {

std::shared_ptr<TransferEngine> TransferEngine::create(std::weak_ptr<TransferWindow> window) {
    // The constructor is private, which rules out make_shared. The engine must be held by a
    // shared_ptr because startWorkers and clearQueue call shared_from_this.
    return std::shared_ptr<TransferEngine>(new TransferEngine(std::move(window)));
}

TransferEngine::TransferEngine(std::weak_ptr<TransferWindow> window) : window_(std::move(window)) {}

void TransferEngine::enqueue(std::vector<TransPacket> packets) {
    if (packets.empty()) return;
    auto window = window_.lock();
    if (!window) return;
    // One request serves the whole batch, so an answer for all files reaches every packet of this
    // call and none of another call. Without a host or a client there is no request and the
    // packets are dropped.
    auto request = makeRequest(*window);
    if (!request) return;
    if (request->options.debugConsole)
        for (const auto& packet : packets)
            window->appendTaskLog("## " + packet.debugLine());
    const auto added = queue_.add(std::move(packets), std::move(request));
    for (const auto& packet : added.sameTarget)
        window->appendTaskLog(L("同じファイルへの受信が先にあるので飛ばします: ",
                                "Skipped, another download of the batch writes the same file: ") +
                              packet.remote.string() + " -> " + packet.local.string());
    // The count was taken under the lock that added the packets, before the new workers could take
    // one.
    window->setPendingTransfers(added.pending);
    startWorkers(added, *window);
}

// The window's session as it is now: a worker that connects later, perhaps after the window has
// gone to another host, still reaches this one.
std::shared_ptr<TransferRequest> TransferEngine::makeRequest(TransferWindow& window) const {
    const std::optional<HostSetting> host = window.currentHost();
    if (!host || !window.client()) return nullptr;
    auto request = std::make_shared<TransferRequest>();
    request->host = *host;
    // Straight to the protocol the window's connection settled on after the automatic choice.
    request->host.sshProtocol = window.activeProtocol();
    request->folder = window.folderWay();
    request->options = window.options();
    request->configureClient = window.workerClientSetup();
    // The same test as in TransferQueue::add, and the two must agree: a shared worker uses the
    // window's own client and needs no password here, while a worker with its own session has to
    // log in. The password last used in the window comes before the stored one, and an empty one
    // stands for neither.
    const bool shared = TransferQueue::workerCount(host->maxThreadCount) == 1 && host->reuseCmdSkt;
    if (!shared) {
        auto known = window.lastPassword();
        if (!known) known = Keychain::password(host->id);
        request->password = known.value_or("");
    }
    return request;
}

// The queue has already counted these workers as live, so each of them has to be started. With a
// shared lane the count is at most one.
void TransferEngine::startWorkers(const TransferQueue::Added& added, TransferWindow& window) {
    for (int i = 0; i < added.workers; ++i) {
        auto worker = std::make_shared<TransferWorker>(shared_from_this(), added.lane, freeIndex(),
                                                       added.shared ? window.client() : nullptr);
        // The worker is listed before the next call of freeIndex, otherwise two workers of one
        // batch would get the same index.
        workers_.push_back(worker);
        if (added.shared) {
            window.setTransferBusy(true);
            // Running on the connection queue keeps the worker in line with the window's other
            // work on that session. The captured pointer keeps the worker alive until run returns.
            window.connectionQueue().async([worker] { worker->run(); });
        } else {
            worker->thread = std::thread([worker] { worker->run(); });
        }
    }
}

int TransferEngine::freeIndex() const {
    // With indexes 0 and 2 in use this returns 1. The loop ends because the list is finite.
    for (int index = 0;; ++index)
        if (std::none_of(workers_.begin(), workers_.end(),
                         [&](const auto& w) { return w->index() == index; }))
            return index;
}

void TransferEngine::updatePending() {
    auto window = window_.lock();
    if (window) window->setPendingTransfers(queue_.outstanding());
}

void TransferEngine::clearQueue() {
    queue_.clear();
    // The new count is shown by a later main-thread step, and the captured pointer keeps the
    // engine alive until then.
    post([self = shared_from_this()](TransferWindow&) { self->updatePending(); });
}

void TransferEngine::stopAll() {
    // The queue is stopped before the workers are cancelled. A transfer that ends through the
    // cancel then finds no further job, and its own job already counts as stopped, so askOnError
    // puts no question.
    queue_.stopAll();
    for (const auto& worker : workers_)
        worker->cancel();
}

void TransferEngine::stopForQuit() {
    // Set before the cancels, so that a transfer failing because of them already sees it in
    // askOnError.
    quitting_ = true;
    stopAll();
}

void TransferEngine::skip(int workerIndex) {
    for (const auto& worker : workers_)
        if (worker->index() == workerIndex) worker->skipCurrent();
}

// Called by a worker before a delete; false means the file or folder stays. An earlier "delete
// all" for this request settles it first, then the option for the side concerned, which can switch
// the question off. Only after that is the user asked.
bool TransferEngine::confirmDelete(const TransferJob& job) {
    auto window = window_.lock();
    if (!window || quitting_) return false;
    TransferRequest& request = *job.request;
    if (queue_.deleteAll(request)) return true;
    const TransPacket& packet = job.packet;
    const bool local = packet.command == TransPacket::Command::deleteLocal ||
                       packet.command == TransPacket::Command::rmdLocal;
    if (!(local ? request.options.mirDownDelNotify : request.options.mirUpDelNotify)) return true;
    bool confirmed = false;
    // The lambda writes to locals by reference, which works because runSync returns after the
    // lambda has run.
    MainThread::runSync([&] {
        switch (window->askDelete(packet)) {
        case TransferWindow::DeleteAnswer::deleteAll:
            // Stored for the request, so later deletes of the same batch return early above; this
            // one is confirmed by falling through.
            queue_.setDeleteAll(request);
            [[fallthrough]];
        case TransferWindow::DeleteAnswer::deleteThis:
            confirmed = true;
            break;
        case TransferWindow::DeleteAnswer::stopAll:
            stopAll();
            break;
        case TransferWindow::DeleteAnswer::keep:
            break;
        }
    });
    return confirmed;
}

// The order of the checks matters: quitting and Stop All come before any rule, so a host set to
// retry cannot bring a cancelled file back. Then errorRule decides, and its answer is logged,
// counted or passed on. The job is changed here: its retry count goes up.
std::optional<TransPacket::Mode> TransferEngine::askOnError(TransferJob& job, const std::string& message) {
    if (!window_.lock()) return std::nullopt;
    if (quitting_) {
        // Nobody is left to answer: the file stays as it was and the log says why.
        logFailure(job, L("終了のため中止しました: ", "Cancelled at quit: "), message);
        return std::nullopt;
    }
    if (queue_.stopped(job)) {
        // The user stopped everything: a question about one of the stopped files would undo that.
        logFailure(job, L("すべて中止: ", "Stopped with the rest (Stop All): "), message);
        return std::nullopt;
    }
    bool automatic = true;
    const std::optional<TransPacket::Mode> answer = errorRule(job, message, automatic);
    // A skipped file says why it is missing, whoever skipped it.
    if (answer == TransPacket::Mode::ignore) {
        logFailure(job, "", message);
        return std::nullopt;
    }
    // The count rises just for automatic answers, as an answer given in person stops the test
    // before the increment. Automatic answers one to three send the job back; the fourth makes the
    // count 4, which is above 3, and the job is dropped.
    if (answer && automatic && ++job.automaticRetries > maxAutomaticRetries) {
        logFailure(job, L("再試行をあきらめました: ", "Gave up after three retries: "), message);
        return std::nullopt;
    }
    // Nobody was asked: the log is the only place that tells why the file comes again.
    if (answer && automatic) logFailure(job, "", message);
    return answer;
}

// The request's answer for all files, else its host's rule, else the user's answer.
std::optional<TransPacket::Mode> TransferEngine::errorRule(const TransferJob& job, const std::string& message,
                                                           bool& automatic) {
    using Choice = TransferWindow::ErrorAnswer::Choice;
    TransferRequest& request = *job.request;
    // An answer for all files outranks the host's rule and leaves automatic true, so retries it
    // causes are counted as well.
    if (const auto forAll = queue_.errorModeForAll(request)) return forAll;
    switch (request.host.transferErrorMode) {
    case 1:
        return TransPacket::Mode::overwrite;
    case 2:
        return TransPacket::Mode::resume;
    case 3:
        return TransPacket::Mode::ignore;
    default:
        break;
    }
    // From here on a person decides, so the answer must not use up one of the automatic retries.
    automatic = false;
    auto window = window_.lock();
    if (!window) return std::nullopt;
    std::optional<TransPacket::Mode> answer;
    MainThread::runSync([&] {
        const auto reply = window->askTransferError(job.packet, message);
        if (reply.choice == Choice::stopAll) {
            // The answer stays empty, so askOnError drops the job without a log line of its own.
            stopAll();
            return;
        }
        // Whatever is neither resume nor overwrite becomes ignore, and with forAll that too is
        // kept for the rest of the request.
        answer = reply.choice == Choice::resume      ? TransPacket::Mode::resume
                 : reply.choice == Choice::overwrite ? TransPacket::Mode::overwrite
                                                     : TransPacket::Mode::ignore;
        if (reply.forAll) queue_.setErrorModeForAll(request, *answer);
    });
    return answer;
}

void TransferEngine::logFailure(const TransferJob& job, const std::string& prefix,
                                const std::string& message) const {
    const TransPacket& packet = job.packet;
    // The log names the source of the transfer: the remote path for a download, the local path for
    // an upload.
    const std::string path =
        packet.command == TransPacket::Command::retr ? packet.remote.string() : packet.local.string();
    // The line is built now and captured by value, since the job may be gone when the main thread
    // gets to it.
    post([line = prefix + path + ": " + message](TransferWindow& w) { w.appendTaskLog(line); });
}

void TransferEngine::workerFinished(const std::shared_ptr<TransferWorker>& worker) {
    // The worker leaves the list first, so the checks below see just the others and its index is
    // free again.
    std::erase(workers_, worker);
    if (worker->thread.joinable()) {
        // Without a UI thread the report runs on the worker's own thread, which cannot join itself.
        if (worker->thread.get_id() == std::this_thread::get_id())
            worker->thread.detach();
        else
            worker->thread.join();
    }
    auto window = window_.lock();
    if (!window) return;
    // The session stays busy while another worker still shares the window's client, for instance
    // one started by a new batch before this report arrived.
    const bool sharedLeft =
        std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return !w->ownsClient(); });
    if (!worker->ownsClient() && !sharedLeft) window->setTransferBusy(false);
    // Comes after the busy flag is cleared, so the window hears of the end with its session
    // already released.
    if (workers_.empty()) window->transfersEnded();
}

void TransferEngine::post(std::function<void(TransferWindow&)> work) const {
    // The weak pointer is captured and locked when the work runs, so a window closed in between is
    // neither kept alive nor touched.
    MainThread::runAsync([window = window_, work = std::move(work)] {
        if (auto alive = window.lock()) work(*alive);
    });
}

} // namespace qarvo
