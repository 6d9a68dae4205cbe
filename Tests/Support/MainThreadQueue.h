#pragma once
// A stand-in for the application's UI thread: a serial queue installed as the main thread for
// the lifetime of the object, so hops from workers wait and post the way they do in the
// application. Tests run their main-thread steps through run().
#include "Platform/SerialQueue.h"

#include <functional>

namespace qarvo::test {

class MainThreadQueue {
public:
    MainThreadQueue();
    ~MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    void run(const std::function<void()>& work) { queue_.sync(work); }

private:
    SerialQueue queue_{"test.main"};
};

} // namespace qarvo::test
