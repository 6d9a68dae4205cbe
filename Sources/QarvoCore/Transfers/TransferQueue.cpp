#include "Transfers/TransferQueue.h"

#include <algorithm>

namespace qarvo {

int TransferQueue::workerCount(std::int64_t maxThreadCount) {
    return static_cast<int>(std::clamp<std::int64_t>(maxThreadCount, 1, 4));
}

TransferQueue::Added TransferQueue::add(std::vector<TransPacket> packets, const HostSetting& host,
                                        Options options) {
    Added added;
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
        const int wanted = workerCount(host.maxThreadCount);
        added.shared = wanted == 1 && host.reuseCmdSkt;
        added.workers = added.shared ? (live_ == 0 ? 1 : 0) : std::max(wanted - live_, 0);
        live_ += added.workers;
        added.pending = static_cast<std::int64_t>(queue_.size()) + running_;
    }
    changed_.notify_all();
    return added;
}

std::optional<TransferJob> TransferQueue::take() {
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

void TransferQueue::done(std::optional<TransferJob> retry) {
    {
        std::lock_guard guard(lock_);
        if (--running_ == 0) barrierRunning_ = false;
        if (retry && !clearAll_) queue_.push_back(std::move(*retry));
    }
    changed_.notify_all();
}

void TransferQueue::clear() {
    {
        std::lock_guard guard(lock_);
        queue_.clear();
    }
    changed_.notify_all();
}

void TransferQueue::stopAll() {
    {
        std::lock_guard guard(lock_);
        queue_.clear();
        clearAll_ = true;
    }
    changed_.notify_all();
}

std::int64_t TransferQueue::outstanding() const {
    std::lock_guard guard(lock_);
    return static_cast<std::int64_t>(queue_.size()) + running_;
}

Options TransferQueue::options() const {
    std::lock_guard guard(lock_);
    return options_;
}

std::optional<TransPacket::Mode> TransferQueue::errorModeForAll() const {
    std::lock_guard guard(lock_);
    return errorModeForAll_;
}

void TransferQueue::setErrorModeForAll(TransPacket::Mode mode) {
    std::lock_guard guard(lock_);
    errorModeForAll_ = mode;
}

bool TransferQueue::deleteAll() const {
    std::lock_guard guard(lock_);
    return deleteAll_;
}

void TransferQueue::setDeleteAll() {
    std::lock_guard guard(lock_);
    deleteAll_ = true;
}

} // namespace qarvo
