#pragma once
// The hop to the UI thread. The application installs a dispatcher (a queued call on its event
// loop); the core only calls through it and never includes the UI toolkit. Without a dispatcher
// (the core's own tests) work runs inline on the calling thread.
#include <functional>

namespace qarvo {

struct MainThread {
    using Dispatcher = std::function<void(std::function<void()> work, bool wait)>;

    // Installs the dispatcher and records the calling thread as the main thread.
    static void install(Dispatcher dispatcher);
    static bool isMain();
    // Runs the work on the main thread and waits for it (inline when already there).
    static void runSync(const std::function<void()>& work);
    // Posts the work to the main thread without waiting.
    static void runAsync(std::function<void()> work);
};

} // namespace qarvo
