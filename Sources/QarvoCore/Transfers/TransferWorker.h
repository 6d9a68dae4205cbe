#pragma once
// One transfer connection of the engine: takes packets until none is left and performs them, on
// its own thread with a session of its own, or (the shared worker) on the window's connection
// queue with the window's session.
#include "Transfers/TransferJob.h"
#include "Transfers/TransferQueue.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace qarvo {

class FTPClient;
class TransferEngine;

class TransferWorker : public std::enable_shared_from_this<TransferWorker> {
public:
    // Takes packets of its lane only. With a client: the shared worker, which never connects or
    // disconnects it.
    TransferWorker(std::shared_ptr<TransferEngine> engine, std::shared_ptr<TransferQueue::Lane> lane,
                   int index, std::shared_ptr<FTPClient> shared);

    void run();
    // Main thread: cancels whatever the worker's session runs.
    void cancel();
    // Main thread: drops the running file without a question.
    void skipCurrent();
    int index() const { return index_; }
    bool ownsClient() const { return ownClient_; }

    // The thread of a worker with its own session; joined when the engine hears it ended.
    std::thread thread;

private:
    void end();
    void ensureConnected(const TransferRequest& request);
    // Whether the own session still stands where it was connected to for an unnamed request.
    bool standsFor(const TransferRequest& request, const FTPClient& client) const;
    std::optional<TransferJob> process(TransferJob job);
    std::optional<TransferJob> download(TransferJob job, FTPClient& client);
    std::optional<TransferJob> upload(TransferJob job, FTPClient& client);
    void makeRemoteFolder(const TransPacket& packet, FTPClient& client);
    void makeLocalFolder(const TransPacket& packet);
    void deleteRemote(const TransferJob& job, FTPClient& client);
    void deleteLocal(const TransferJob& job);
    void showStatus(const TransPacket& packet);
    void reportProgress(const TransPacket& packet, std::int64_t done,
                        std::chrono::steady_clock::time_point start);
    std::shared_ptr<FTPClient> currentClient() const;

    std::shared_ptr<TransferEngine> engine_;
    const std::shared_ptr<TransferQueue::Lane> lane_;
    const int index_;
    const bool ownClient_;
    mutable std::mutex clientLock_;
    std::shared_ptr<FTPClient> client_;
    // The folder an own session was connected to stand in, and where it then stood (its way, or the
    // name the server gave it); only the worker's thread uses them.
    FolderWay connectedFor_;
    FolderWay reached_;
    std::atomic<bool> skipThis_ = false;
    // Only the worker's own thread reads and writes it.
    std::chrono::steady_clock::time_point lastShown_;
};

} // namespace qarvo
