#pragma once
// A serial queue: one worker thread runs submitted closures one after another in FIFO order.
// Each connection owns one; the destructor runs what is already queued, then joins the thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace qarvo {

class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues the work and returns at once. An exception escaping the work terminates the process,
    // as it would on any thread: tasks catch their own errors and hand a value to the UI.
    void async(std::function<void()> work);
    // Queues the work and waits until it has run. Called from the queue's own thread it runs inline.
    void sync(const std::function<void()>& work);
    bool isCurrent() const;
    const std::string& label() const { return label_; }

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> pending_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace qarvo
