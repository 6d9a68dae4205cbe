#include "MainThreadQueue.h"

#include "Platform/MainThread.h"

namespace qarvo::test {

MainThreadQueue::MainThreadQueue() {
    queue_.sync([this] {
        MainThread::install([this](std::function<void()> work) { queue_.async(std::move(work)); });
    });
}

MainThreadQueue::~MainThreadQueue() {
    // What is still queued runs inline from here on; the queue drains before it goes.
    MainThread::install(nullptr);
}

} // namespace qarvo::test
