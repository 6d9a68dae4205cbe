/*
 * Holds the jobs in one lane per host and decides when each may start. add fills a lane and tells
 * the engine how many workers to start; a worker then alternates between take and done until take
 * returns nothing. One lock guards the lanes, the claimed download targets, the stop count and the
 * requests' answers for all files, and a condition variable wakes waiting workers when any of this
 * may let them go on.
 */
#include "Transfers/TransferQueue.h"

#include <algorithm>

namespace qarvo {

using Command = TransPacket::Command;

int TransferQueue::workerCount(std::int64_t maxThreadCount) {
    // A setting of 0 gives one worker and 9 gives four.
    return static_cast<int>(std::clamp<std::int64_t>(maxThreadCount, 1, 4));
}

TransferQueue::Added TransferQueue::add(std::vector<TransPacket> packets,
                                        std::shared_ptr<TransferRequest> request) {
    Added added;
    {
        std::lock_guard guard(lock_);
        auto lane = laneFor(request);
        for (auto& packet : packets) {
            if (!claimTarget(packet)) {
                added.sameTarget.push_back(std::move(packet));
                continue;
            }
            lane->queue.push_back({std::move(packet), request, 0});
        }
        // Ends an earlier Stop All for new work. Jobs taken before that stop still differ in their
        // stop count, so they stay stopped.
        clearAll_ = false;
        const HostSetting& host = request->host;
        const int wanted = workerCount(host.maxThreadCount);
        added.shared = wanted == 1 && host.reuseCmdSkt;
        // Tops the lane up to the wanted number: with 3 wanted and 1 live, 2 are started. A shared
        // lane gets a worker just when it has none.
        added.workers = added.shared ? (lane->live == 0 ? 1 : 0) : std::max(wanted - lane->live, 0);
        if (lane->queue.empty()) added.workers = 0;
        // Counted under the lock before the threads exist, so a second add does not ask for the
        // same workers again.
        lane->live += added.workers;
        added.lane = std::move(lane);
        for (const auto& each : lanes_)
            added.pending += static_cast<std::int64_t>(each->queue.size()) + each->running;
    }
    changed_.notify_all();
    return added;
}

std::shared_ptr<TransferQueue::Lane> TransferQueue::laneFor(const std::shared_ptr<TransferRequest>& request) {
    // A lane whose workers all ended is done with; its host may come back in a lane of its own.
    std::erase_if(lanes_, [](const auto& lane) { return lane->live == 0 && lane->running == 0; });
    for (const auto& lane : lanes_)
        if (lane->key->sameHost(*request)) return lane;
    auto lane = std::make_shared<Lane>();
    lane->key = request;
    lanes_.push_back(lane);
    return lane;
}

// One local file, one writer: a later download to a target already taken is left out.
bool TransferQueue::claimTarget(const TransPacket& packet) {
    if (packet.command != Command::retr) return true;
    // Normalised so that two spellings of one path meet: "/tmp/x/../a.txt" and "/tmp/a.txt" are
    // the same target.
    const auto target = packet.local.path().lexically_normal().string();
    if (downloadTargets_.contains(target)) return false;
    downloadTargets_.insert(target);
    return true;
}

void TransferQueue::releaseTarget(const TransPacket& packet) {
    if (packet.command != Command::retr) return;
    if (auto found = downloadTargets_.find(packet.local.path().lexically_normal().string());
        found != downloadTargets_.end())
        downloadTargets_.erase(found);
}

// The caller holds the lock. Targets of running downloads stay claimed until done releases them.
void TransferQueue::releaseQueued(Lane& lane) {
    for (const auto& job : lane.queue)
        releaseTarget(job.packet);
    lane.queue.clear();
}

std::optional<TransferJob> TransferQueue::take(Lane& lane) {
    std::unique_lock guard(lock_);
    for (;;) {
        if (clearAll_ || lane.queue.empty()) {
            // Leaving is counted under the same lock that saw the empty queue, so add either finds
            // this worker still live or starts another. After an empty result the worker must not
            // call take again.
            --lane.live;
            return std::nullopt;
        }
        const bool transfer = lane.queue.front().packet.isTransfer();
        // Only the front job is looked at, which keeps the order. With two downloads followed by a
        // delete, the downloads run side by side, the delete waits until both are done, and jobs
        // behind it wait for the delete.
        if (transfer ? !lane.barrierRunning : lane.running == 0) {
            TransferJob job = std::move(lane.queue.front());
            lane.queue.pop_front();
            job.stopsWhenTaken = stops_;
            ++lane.running;
            if (!transfer) lane.barrierRunning = true;
            return job;
        }
        changed_.wait(guard);
    }
}

void TransferQueue::done(Lane& lane, const TransPacket& finished, std::optional<TransferJob> retry) {
    {
        std::lock_guard guard(lock_);
        // A job that is no transfer runs alone, so its end brings the count to zero and lifts the
        // barrier.
        if (--lane.running == 0) lane.barrierRunning = false;
        releaseTarget(finished);
        // The finished packet's target was released just above, so a retry of the same download
        // can claim it again. A Stop All since the job was taken drops the retry; otherwise it
        // goes to the back of the lane.
        if (retry && retry->stopsWhenTaken == stops_ && claimTarget(retry->packet))
            lane.queue.push_back(std::move(*retry));
    }
    changed_.notify_all();
}

void TransferQueue::clear() {
    {
        std::lock_guard guard(lock_);
        for (const auto& lane : lanes_)
            releaseQueued(*lane);
    }
    changed_.notify_all();
}

void TransferQueue::stopAll() {
    {
        std::lock_guard guard(lock_);
        for (const auto& lane : lanes_)
            releaseQueued(*lane);
        clearAll_ = true;
        // A count, unlike the flag, is not undone by the next add, so a job taken before this
        // point is recognised as stopped however late it ends.
        ++stops_;
    }
    changed_.notify_all();
}

bool TransferQueue::stopped(const TransferJob& job) const {
    std::lock_guard guard(lock_);
    return job.stopsWhenTaken != stops_;
}

std::int64_t TransferQueue::outstanding() const {
    std::lock_guard guard(lock_);
    std::int64_t count = 0;
    for (const auto& lane : lanes_)
        count += static_cast<std::int64_t>(lane->queue.size()) + lane->running;
    return count;
}

std::optional<TransPacket::Mode> TransferQueue::errorModeForAll(const TransferRequest& request) const {
    std::lock_guard guard(lock_);
    return request.errorModeForAll;
}

void TransferQueue::setErrorModeForAll(TransferRequest& request, TransPacket::Mode mode) {
    std::lock_guard guard(lock_);
    request.errorModeForAll = mode;
}

bool TransferQueue::deleteAll(const TransferRequest& request) const {
    std::lock_guard guard(lock_);
    return request.deleteAll;
}

void TransferQueue::setDeleteAll(TransferRequest& request) {
    std::lock_guard guard(lock_);
    request.deleteAll = true;
}

} // namespace qarvo
