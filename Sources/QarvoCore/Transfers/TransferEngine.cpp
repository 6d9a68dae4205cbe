#include "Transfers/TransferEngine.h"

#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"
#include "Settings/AppLanguage.h"
#include "Transfers/TransferWorker.h"

#include <algorithm>
#include <thread>

namespace qarvo {

std::shared_ptr<TransferEngine> TransferEngine::create(std::weak_ptr<TransferWindow> window) {
    return std::shared_ptr<TransferEngine>(new TransferEngine(std::move(window)));
}

TransferEngine::TransferEngine(std::weak_ptr<TransferWindow> window) : window_(std::move(window)) {}

void TransferEngine::enqueue(std::vector<TransPacket> packets) {
    if (packets.empty()) return;
    auto window = window_.lock();
    if (!window) return;
    const std::optional<HostSetting> host = window->currentHost();
    if (!host || !window->client()) return;
    Options options = window->options();
    if (options.debugConsole)
        for (const auto& packet : packets)
            window->appendTaskLog("## " + packet.debugLine());
    const auto added = queue_.add(std::move(packets), *host, std::move(options));
    window->setPendingTransfers(added.pending);
    startWorkers(added, *window);
}

void TransferEngine::startWorkers(const TransferQueue::Added& added, TransferWindow& window) {
    for (int i = 0; i < added.workers; ++i) {
        const int index = added.shared ? 0 : static_cast<int>(workers_.size());
        auto worker = std::make_shared<TransferWorker>(shared_from_this(), index,
                                                       added.shared ? window.client() : nullptr);
        workers_.push_back(worker);
        if (added.shared) {
            window.setTransferBusy(true);
            window.connectionQueue().async([worker] { worker->run(); });
        } else {
            worker->thread = std::thread([worker] { worker->run(); });
        }
    }
}

void TransferEngine::updatePending() {
    auto window = window_.lock();
    if (window) window->setPendingTransfers(queue_.outstanding());
}

void TransferEngine::clearQueue() {
    queue_.clear();
    post([self = shared_from_this()](TransferWindow&) { self->updatePending(); });
}

void TransferEngine::stopAll() {
    queue_.stopAll();
    for (const auto& worker : workers_)
        worker->cancel();
}

void TransferEngine::skip(int workerIndex) {
    for (const auto& worker : workers_)
        if (worker->index() == workerIndex) worker->skipCurrent();
}

bool TransferEngine::confirmDelete(const TransPacket& packet) {
    auto window = window_.lock();
    if (!window) return false;
    if (queue_.deleteAll()) return true;
    const Options options = queue_.options();
    const bool local = packet.command == TransPacket::Command::deleteLocal ||
                       packet.command == TransPacket::Command::rmdLocal;
    if (!(local ? options.mirDownDelNotify : options.mirUpDelNotify)) return true;
    bool confirmed = false;
    MainThread::runSync([&] {
        switch (window->askDelete(packet)) {
        case TransferWindow::DeleteAnswer::deleteAll:
            queue_.setDeleteAll();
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

std::optional<TransPacket::Mode> TransferEngine::askOnError(TransferJob& job, const std::string& message) {
    using Choice = TransferWindow::ErrorAnswer::Choice;
    auto window = window_.lock();
    if (!window) return std::nullopt;
    const std::optional<TransPacket::Mode> forAll = queue_.errorModeForAll();
    std::optional<TransPacket::Mode> answer;
    bool automatic = true;
    MainThread::runSync([&] {
        const auto host = window->currentHost();
        if (!host) return;
        if (forAll) {
            answer = forAll;
        } else if (host->transferErrorMode == 1) {
            answer = TransPacket::Mode::overwrite;
        } else if (host->transferErrorMode == 2) {
            answer = TransPacket::Mode::resume;
        } else if (host->transferErrorMode == 3) {
            answer = TransPacket::Mode::ignore;
        } else {
            automatic = false;
            const auto reply = window->askTransferError(job.packet, message);
            if (reply.choice == Choice::stopAll) {
                stopAll();
                return;
            }
            answer = reply.choice == Choice::resume      ? TransPacket::Mode::resume
                     : reply.choice == Choice::overwrite ? TransPacket::Mode::overwrite
                                                         : TransPacket::Mode::ignore;
            if (reply.forAll) queue_.setErrorModeForAll(*answer);
        }
    });
    const std::string path =
        job.packet.command == TransPacket::Command::retr ? job.packet.remote : job.packet.local.string();
    // A skipped file says why it is missing, whoever skipped it.
    if (answer == TransPacket::Mode::ignore) {
        post([line = path + ": " + message](TransferWindow& w) { w.appendTaskLog(line); });
        return std::nullopt;
    }
    if (answer && automatic && ++job.automaticRetries > maxAutomaticRetries) {
        post([line = L("再試行をあきらめました: ", "Gave up after three retries: ") + path + ": " +
                     message](TransferWindow& w) { w.appendTaskLog(line); });
        return std::nullopt;
    }
    return answer;
}

void TransferEngine::workerFinished(const std::shared_ptr<TransferWorker>& worker) {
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
    const bool sharedLeft =
        std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return !w->ownsClient(); });
    if (!worker->ownsClient() && !sharedLeft) window->setTransferBusy(false);
    if (workers_.empty()) window->transfersEnded();
}

void TransferEngine::post(std::function<void(TransferWindow&)> work) const {
    MainThread::runAsync([window = window_, work = std::move(work)] {
        if (auto alive = window.lock()) work(*alive);
    });
}

} // namespace qarvo
