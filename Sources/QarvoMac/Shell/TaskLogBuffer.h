#pragma once
// Lines for the task log written by any thread, kept in order under a lock until the UI thread
// takes them. The writer learns whether a drain must be scheduled, so one is pending at a time.
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace qarvo {

class TaskLogBuffer {
public:
    // Whether debug lines are kept: the option as the UI thread last published it.
    std::atomic<bool> debugLines = false;

    // Adds a line; true when the caller must schedule a drain (none is pending yet).
    bool push(std::string line);
    // Takes up to `count` lines; `more` tells whether lines are left, in which case the drain
    // stays pending.
    std::vector<std::string> take(std::size_t count, bool& more);
    // Takes every line; a drain already scheduled still runs and finds nothing.
    std::vector<std::string> takeAll();

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
    bool drainPending_ = false;
};

} // namespace qarvo
