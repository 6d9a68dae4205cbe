/*
 * Queues lines under a mutex and tracks whether a drain is outstanding, so a burst of pushes
 * causes one scheduling.
 */
#include "Shell/TaskLogBuffer.h"

namespace qarvo {

bool TaskLogBuffer::push(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    if (drainPending_) return false;
    drainPending_ = true;
    return true;
}

std::vector<std::string> TaskLogBuffer::take(std::size_t count, bool& more) {
    std::vector<std::string> taken;
    std::lock_guard lock(mutex_);
    while (taken.size() < count && !lines_.empty()) {
        taken.push_back(std::move(lines_.front()));
        lines_.pop_front();
    }
    more = !lines_.empty();
    // While lines remain the flag stays set, so the caller must schedule the next drain itself.
    drainPending_ = more;
    return taken;
}

std::vector<std::string> TaskLogBuffer::takeAll() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> taken(std::make_move_iterator(lines_.begin()),
                                   std::make_move_iterator(lines_.end()));
    // drainPending_ is left alone; the scheduled take() clears it.
    lines_.clear();
    return taken;
}

} // namespace qarvo
