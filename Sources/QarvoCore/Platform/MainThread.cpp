#include "Platform/MainThread.h"

#include <mutex>
#include <thread>

namespace qarvo {

namespace {
std::mutex gMutex;
MainThread::Dispatcher gDispatcher;
std::thread::id gMainThread;

MainThread::Dispatcher currentDispatcher() {
    std::lock_guard lock(gMutex);
    return gDispatcher;
}
} // namespace

void MainThread::install(Dispatcher dispatcher) {
    std::lock_guard lock(gMutex);
    gDispatcher = std::move(dispatcher);
    gMainThread = std::this_thread::get_id();
}

bool MainThread::isMain() {
    std::lock_guard lock(gMutex);
    return !gDispatcher || std::this_thread::get_id() == gMainThread;
}

void MainThread::runSync(const std::function<void()>& work) {
    Dispatcher dispatcher = currentDispatcher();
    if (!dispatcher || isMain()) {
        work();
        return;
    }
    dispatcher(work, true);
}

void MainThread::runAsync(std::function<void()> work) {
    Dispatcher dispatcher = currentDispatcher();
    if (!dispatcher) {
        work();
        return;
    }
    dispatcher(std::move(work), false);
}

} // namespace qarvo
