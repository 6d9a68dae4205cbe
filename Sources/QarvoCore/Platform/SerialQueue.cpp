/*
 * Hands closures from any thread to one worker through a deque guarded by a mutex, with a
 * condition variable to wake it.
 */
#include "Platform/SerialQueue.h"

#include <future>

namespace qarvo {

// The worker starts during construction and uses the other members at once, so it is declared
// last.
SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), worker_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work) {
    // Waiting here for the queue's own thread would never end.
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    async([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

void SerialQueue::run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
            // Stopping alone does not end the loop; the queue must be empty too.
            if (pending_.empty()) return;
            work = std::move(pending_.front());
            pending_.pop_front();
        }
        // The lock is released by now, so the work may queue more.
        work();
    }
}

} // namespace qarvo
