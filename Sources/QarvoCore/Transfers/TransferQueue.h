#pragma once
// The engine's queue and its start rules, behind one lock. Packets wait in the lane of their
// host, and a worker takes only from its own lane, so a batch for a second host never reaches the
// first host's connections. Within a lane a download or upload at the head may start unless a
// barrier runs; any other packet only when nothing of the lane runs. A worker that may not start
// waits on a condition variable that every change of the queue notifies.
#include "Settings/HostSetting.h"
#include "Transfers/TransferJob.h"
#include "Transfers/TransferRequest.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qarvo {

class TransferQueue {
public:
    // The packets of one host and the number of its workers; workers hold it while they live.
    class Lane;

    struct Added {
        std::shared_ptr<Lane> lane;
        // Workers to start on the lane: shared means the one worker on the window's own connection.
        int workers = 0;
        bool shared = false;
        std::int64_t pending = 0;
        // Downloads left out: another packet queued or running writes the same local file.
        std::vector<TransPacket> sameTarget{};
    };

    // The number of workers a host asks for: maxThreadCount clamped to 1...4.
    static int workerCount(std::int64_t maxThreadCount);

    // Appends the request's packets to the lane of its host (a new lane when none is live) and
    // ends a stop-all. The workers to start count as live from here.
    Added add(std::vector<TransPacket> packets, std::shared_ptr<TransferRequest> request);
    // The next packet of the lane that may start, waiting while the head may not; none when the
    // worker is to end (nothing left, or stopped), and the worker then no longer counts as live.
    std::optional<TransferJob> take(Lane& lane);
    // Ends the packet the worker took; a retry joins the end of its lane unless its job was stopped.
    void done(Lane& lane, const TransPacket& finished, std::optional<TransferJob> retry);
    // Stop after the running packets.
    void clear();
    // Whether a Stop All came after the job was taken, also when more was added since.
    bool stopped(const TransferJob& job) const;
    // Stop everything: every lane emptied, nothing more taken until the next add, and the running
    // jobs stopped for good.
    void stopAll();

    std::int64_t outstanding() const;
    std::optional<TransPacket::Mode> errorModeForAll(const TransferRequest& request) const;
    void setErrorModeForAll(TransferRequest& request, TransPacket::Mode mode);
    bool deleteAll(const TransferRequest& request) const;
    void setDeleteAll(TransferRequest& request);

private:
    std::shared_ptr<Lane> laneFor(const std::shared_ptr<TransferRequest>& request);
    bool claimTarget(const TransPacket& packet);
    void releaseTarget(const TransPacket& packet);
    void releaseQueued(Lane& lane);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Lane>> lanes_;
    // Local files that queued or running downloads write, as text: a path object keeps each of its
    // names apart, many times the text's size in a deep tree.
    std::multiset<std::string> downloadTargets_;
    // Set by a Stop All, cleared by the next add; while set, workers take nothing.
    bool clearAll_ = false;
    std::uint64_t stops_ = 0;
};

class TransferQueue::Lane {
    friend class TransferQueue;
    // The request that opened the lane: its host and password name the lane.
    std::shared_ptr<const TransferRequest> key;
    std::deque<TransferJob> queue;
    std::int64_t running = 0;
    int live = 0;
    bool barrierRunning = false;
};

} // namespace qarvo
