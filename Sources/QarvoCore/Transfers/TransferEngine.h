#pragma once
// The window's queue of transfer packets and its one to four workers. Downloads and uploads run
// side by side; any other packet waits until nothing runs, runs alone and holds back what follows.
// Queue, counters and the answers given for a whole batch are guarded by one lock; a waiting
// worker sleeps on a condition variable that done, enqueue and the stop steps notify.
#include "Transfers/TransferJob.h"
#include "Transfers/TransferWindow.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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

    // The number of workers a host asks for: maxThreadCount clamped to 1...4.
    static int workerCount(std::int64_t maxThreadCount);

    // Main thread.
    void enqueue(std::vector<TransPacket> packets);
    void updatePending();
    // Stop after the running files (the panel's TRANS_STOP_NEXT).
    void clearQueue();
    // Stop everything now: nothing more starts, no retry is queued, running transfers are cancelled.
    void stopAll();
    // Skip the file a worker transfers (its panel's cancel button): no question follows.
    void skip(int workerIndex);

    // Workers.
    std::optional<TransferJob> take();
    void done(std::optional<TransferJob> retry);
    bool confirmDelete(const TransPacket& packet);
    // The mode to retry a failed transfer in, or none to drop it.
    std::optional<TransPacket::Mode> askOnError(TransferJob& job, const std::string& message);
    void workerFinished(const std::shared_ptr<TransferWorker>& worker);
    std::shared_ptr<TransferWindow> window() const { return window_.lock(); }
    // The options as they stood when the batch's last packets were queued.
    Options options() const;
    // Packets queued plus running.
    std::int64_t outstanding() const;
    // Runs the work on the main thread later, with the window when it still exists.
    void post(std::function<void(TransferWindow&)> work) const;

private:
    explicit TransferEngine(std::weak_ptr<TransferWindow> window);
    int workersToStart(const HostSetting& host, bool& shared) const;
    void startWorkers(int count, bool shared, TransferWindow& window);

    std::weak_ptr<TransferWindow> window_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<TransferJob> queue_;
    std::int64_t running_ = 0;
    int live_ = 0;
    bool clearAll_ = false;
    std::optional<TransPacket::Mode> errorModeForAll_;
    bool deleteAll_ = false;
    bool barrierRunning_ = false;
    Options options_;
    // Main thread only.
    std::vector<std::shared_ptr<TransferWorker>> workers_;
};

} // namespace qarvo
