#pragma once
// The engine's queue and its start rules, behind one lock: a download or upload at the head may
// start unless a barrier runs; any other packet only when nothing runs. A worker that may not
// start waits on a condition variable that every change of the queue notifies. The answers given
// for a whole batch live here too, since a batch begins when the queue is found idle.
#include "Settings/HostSetting.h"
#include "Settings/Options.h"
#include "Transfers/TransferJob.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace qarvo {

class TransferQueue {
public:
    struct Added {
        // Workers to start: shared means the one worker on the window's own connection.
        int workers = 0;
        bool shared = false;
        std::int64_t pending = 0;
    };

    // The number of workers a host asks for: maxThreadCount clamped to 1...4.
    static int workerCount(std::int64_t maxThreadCount);

    // Appends the packets; an idle queue starts a new batch (the answers for all files are
    // forgotten) and a stop-all ends. The workers to start count as live from here.
    Added add(std::vector<TransPacket> packets, const HostSetting& host, Options options);
    // The next packet that may start, waiting while the head may not; none when the worker is to
    // end (nothing left, or stopped), and the worker then no longer counts as live.
    std::optional<TransferJob> take();
    // Ends a packet; a retry joins the end of the queue unless everything was stopped.
    void done(std::optional<TransferJob> retry);
    // Stop after the running packets.
    void clear();
    // Stop everything: the queue emptied, nothing more taken, no retry queued until the next add.
    void stopAll();

    std::int64_t outstanding() const;
    Options options() const;
    std::optional<TransPacket::Mode> errorModeForAll() const;
    void setErrorModeForAll(TransPacket::Mode mode);
    bool deleteAll() const;
    void setDeleteAll();

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<TransferJob> queue_;
    std::int64_t running_ = 0;
    int live_ = 0;
    bool clearAll_ = false;
    bool barrierRunning_ = false;
    std::optional<TransPacket::Mode> errorModeForAll_;
    bool deleteAll_ = false;
    Options options_;
};

} // namespace qarvo
