#pragma once
// The window's transfer queue and its one to four workers: workers with their own sessions on
// threads of their own, or one shared worker on the window's connection queue. Reports and
// questions reach the window on the main thread; the engine refers to the window weakly and does
// nothing for a window that is gone.
#include "Transfers/TransferJob.h"
#include "Transfers/TransferQueue.h"
#include "Transfers/TransferWindow.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class TransferWorker;

class TransferEngine : public std::enable_shared_from_this<TransferEngine> {
public:
    // A failed transfer comes back by itself (host rule, an answer for all files) at most this often.
    static constexpr int maxAutomaticRetries = 3;

    static std::shared_ptr<TransferEngine> create(std::weak_ptr<TransferWindow> window);
    TransferEngine(const TransferEngine&) = delete;
    TransferEngine& operator=(const TransferEngine&) = delete;

    // Main thread.
    void enqueue(std::vector<TransPacket> packets);
    void updatePending();
    // Stop after the running files (the panel's TRANS_STOP_NEXT).
    void clearQueue();
    // Stop everything now: nothing more starts, no retry is queued, running transfers are cancelled.
    void stopAll();
    // Skip the file a worker transfers (its panel's cancel button): no question follows.
    void skip(int workerIndex);
    // The application quits: everything stops as with stopAll, and the transfers it cancels
    // ask nothing (each logs one line), since no question could be answered any more.
    void stopForQuit();
    void workerFinished(const std::shared_ptr<TransferWorker>& worker);
    // A batch is under way: some worker has not been reported finished yet.
    bool hasWorkers() const { return !workers_.empty(); }
    // Packets queued or running, of any worker.
    std::int64_t outstanding() const { return queue_.outstanding(); }

    // Workers.
    TransferQueue& queue() { return queue_; }
    bool confirmDelete(const TransferJob& job);
    // The mode to retry a failed transfer in, or none to drop it.
    std::optional<TransPacket::Mode> askOnError(TransferJob& job, const std::string& message);
    bool quitting() const { return quitting_; }
    std::shared_ptr<TransferWindow> window() const { return window_.lock(); }
    // Runs the work on the main thread later, with the window when it still exists.
    void post(std::function<void(TransferWindow&)> work) const;

private:
    explicit TransferEngine(std::weak_ptr<TransferWindow> window);
    std::shared_ptr<TransferRequest> makeRequest(TransferWindow& window) const;
    void startWorkers(const TransferQueue::Added& added, TransferWindow& window);
    // The lowest number no live worker has: its panel is this worker's alone.
    int freeIndex() const;
    std::optional<TransPacket::Mode> errorRule(const TransferJob& job, const std::string& message,
                                               bool& automatic);
    void logFailure(const TransferJob& job, const std::string& prefix, const std::string& message) const;

    std::weak_ptr<TransferWindow> window_;
    TransferQueue queue_;
    std::atomic<bool> quitting_ = false;
    // Main thread only.
    std::vector<std::shared_ptr<TransferWorker>> workers_;
};

} // namespace qarvo
