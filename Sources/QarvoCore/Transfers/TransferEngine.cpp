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

int TransferEngine::workerCount(std::int64_t maxThreadCount) {
    return static_cast<int>(std::clamp<std::int64_t>(maxThreadCount, 1, 4));
}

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
    bool shared = false;
    int count = 0;
    std::int64_t pending = 0;
    {
        std::lock_guard guard(lock_);
        if (queue_.empty() && running_ == 0) {
            errorModeForAll_.reset();
            deleteAll_ = false;
        }
        for (auto& packet : packets)
            queue_.push_back({std::move(packet), 0});
        clearAll_ = false;
        options_ = std::move(options);
        count = workersToStart(*host, shared);
        live_ += count;
        pending = static_cast<std::int64_t>(queue_.size()) + running_;
    }
    changed_.notify_all();
    window->setPendingTransfers(pending);
    startWorkers(count, shared, *window);
}

int TransferEngine::workersToStart(const HostSetting& host, bool& shared) const {
    const int wanted = workerCount(host.maxThreadCount);
    shared = wanted == 1 && host.reuseCmdSkt;
    if (shared) return live_ == 0 ? 1 : 0;
    return std::max(wanted - live_, 0);
}

void TransferEngine::startWorkers(int count, bool shared, TransferWindow& window) {
    for (int i = 0; i < count; ++i) {
        const int index = shared ? 0 : static_cast<int>(workers_.size());
        auto worker = std::make_shared<TransferWorker>(shared_from_this(), index,
                                                       shared ? window.client() : nullptr);
        workers_.push_back(worker);
        if (shared) {
            window.setTransferBusy(true);
            window.connectionQueue().async([worker] { worker->run(); });
        } else {
            worker->thread = std::thread([worker] { worker->run(); });
        }
    }
}

void TransferEngine::updatePending() {
    auto window = window_.lock();
    if (window) window->setPendingTransfers(outstanding());
}

void TransferEngine::clearQueue() {
    {
        std::lock_guard guard(lock_);
        queue_.clear();
    }
    changed_.notify_all();
    post([self = shared_from_this()](TransferWindow&) { self->updatePending(); });
}

void TransferEngine::stopAll() {
    {
        std::lock_guard guard(lock_);
        queue_.clear();
        clearAll_ = true;
    }
    changed_.notify_all();
    for (const auto& worker : workers_)
        worker->cancel();
}

void TransferEngine::skip(int workerIndex) {
    for (const auto& worker : workers_)
        if (worker->index() == workerIndex) worker->skipCurrent();
}

std::optional<TransferJob> TransferEngine::take() {
    std::unique_lock guard(lock_);
    for (;;) {
        if (clearAll_ || queue_.empty()) {
            --live_;
            return std::nullopt;
        }
        const bool transfer = queue_.front().packet.isTransfer();
        if (transfer ? !barrierRunning_ : running_ == 0) {
            TransferJob job = std::move(queue_.front());
            queue_.pop_front();
            ++running_;
            if (!transfer) barrierRunning_ = true;
            return job;
        }
        changed_.wait(guard);
    }
}

void TransferEngine::done(std::optional<TransferJob> retry) {
    {
        std::lock_guard guard(lock_);
        if (--running_ == 0) barrierRunning_ = false;
        if (retry && !clearAll_) queue_.push_back(std::move(*retry));
    }
    changed_.notify_all();
    post([self = shared_from_this()](TransferWindow&) { self->updatePending(); });
}

bool TransferEngine::confirmDelete(const TransPacket& packet) {
    auto window = window_.lock();
    if (!window) return false;
    {
        std::lock_guard guard(lock_);
        if (deleteAll_) return true;
        const bool local = packet.command == TransPacket::Command::deleteLocal ||
                           packet.command == TransPacket::Command::rmdLocal;
        if (!(local ? options_.mirDownDelNotify : options_.mirUpDelNotify)) return true;
    }
    bool confirmed = false;
    MainThread::runSync([&] {
        switch (window->askDelete(packet)) {
        case TransferWindow::DeleteAnswer::deleteAll: {
            std::lock_guard guard(lock_);
            deleteAll_ = true;
        }
            [[fallthrough]];
        case TransferWindow::DeleteAnswer::deleteThis: confirmed = true; break;
        case TransferWindow::DeleteAnswer::stopAll: stopAll(); break;
        case TransferWindow::DeleteAnswer::keep: break;
        }
    });
    return confirmed;
}

std::optional<TransPacket::Mode> TransferEngine::askOnError(TransferJob& job, const std::string& message) {
    using Choice = TransferWindow::ErrorAnswer::Choice;
    auto window = window_.lock();
    if (!window) return std::nullopt;
    std::optional<TransPacket::Mode> forAll;
    {
        std::lock_guard guard(lock_);
        forAll = errorModeForAll_;
    }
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
        } else if (host->transferErrorMode != 3) {
            automatic = false;
            const auto reply = window->askTransferError(job.packet, message);
            if (reply.choice == Choice::stopAll) {
                stopAll();
                return;
            }
            answer = reply.choice == Choice::resume      ? TransPacket::Mode::resume
                     : reply.choice == Choice::overwrite ? TransPacket::Mode::overwrite
                                                         : TransPacket::Mode::ignore;
            if (reply.forAll) {
                std::lock_guard guard(lock_);
                errorModeForAll_ = answer;
            }
        }
    });
    if (answer == TransPacket::Mode::ignore) return std::nullopt;
    if (answer && automatic && ++job.automaticRetries > maxAutomaticRetries) {
        post([path = job.packet.command == TransPacket::Command::retr ? job.packet.remote
                                                                       : job.packet.local.string(),
              message](TransferWindow& w) {
            w.appendTaskLog(L("再試行をあきらめました: ", "Gave up after three retries: ") + path + ": " +
                            message);
        });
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

Options TransferEngine::options() const {
    std::lock_guard guard(lock_);
    return options_;
}

std::int64_t TransferEngine::outstanding() const {
    std::lock_guard guard(lock_);
    return static_cast<std::int64_t>(queue_.size()) + running_;
}

void TransferEngine::post(std::function<void(TransferWindow&)> work) const {
    MainThread::runAsync([window = window_, work = std::move(work)] {
        if (auto alive = window.lock()) work(*alive);
    });
}

} // namespace qarvo
