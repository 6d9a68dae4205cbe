#include "Platform/MainThread.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace qarvo {

namespace {
std::mutex gMutex;
// Wakes the threads waiting in runSync: a call finished, or the hop closed.
std::condition_variable gCallEnded;
MainThread::Dispatcher gDispatcher;
std::thread::id gMainThread;
bool gClosed = false;
// Counts the closings, so that a call posted before one never runs after it, even when a later
// install opens the hop again.
std::uint64_t gClosings = 0;

// One blocking hop: the waiting thread and the posted work share it. Guarded by gMutex.
struct Call {
    bool finished = false;
    std::exception_ptr failure;
};

MainThread::Dispatcher openDispatcher() {
    std::lock_guard lock(gMutex);
    return gClosed ? MainThread::Dispatcher{} : gDispatcher;
}
} // namespace

void MainThread::install(Dispatcher dispatcher) {
    std::lock_guard lock(gMutex);
    gDispatcher = std::move(dispatcher);
    gMainThread = std::this_thread::get_id();
    gClosed = false;
}

bool MainThread::isMain() {
    std::lock_guard lock(gMutex);
    return !gDispatcher || std::this_thread::get_id() == gMainThread;
}

void MainThread::runSync(const std::function<void()>& work) {
    if (isMain()) {
        work();
        return;
    }
    Dispatcher dispatcher = openDispatcher();
    if (!dispatcher) return;
    auto call = std::make_shared<Call>();
    std::uint64_t postedAt = 0;
    {
        std::lock_guard lock(gMutex);
        postedAt = gClosings;
    }
    // The work runs on the main thread, where close() runs too: once closed, it is never started,
    // so it cannot touch the waiting thread's data after that thread has gone on.
    dispatcher([call, &work, postedAt] {
        {
            std::lock_guard lock(gMutex);
            if (gClosings != postedAt) return;
        }
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(gMutex);
        call->finished = true;
        call->failure = failure;
        gCallEnded.notify_all();
    });
    std::unique_lock lock(gMutex);
    gCallEnded.wait(lock, [&] { return call->finished || gClosings != postedAt; });
    if (call->failure) std::rethrow_exception(call->failure);
}

void MainThread::runAsync(std::function<void()> work) {
    bool closed = false;
    Dispatcher dispatcher;
    {
        std::lock_guard lock(gMutex);
        closed = gClosed;
        dispatcher = gDispatcher;
    }
    if (closed) return;
    if (dispatcher)
        dispatcher(std::move(work));
    else
        work();
}

void MainThread::close() {
    std::lock_guard lock(gMutex);
    gClosed = true;
    ++gClosings;
    gCallEnded.notify_all();
}

} // namespace qarvo
