#pragma once
// The hop to the UI thread. The application installs a dispatcher (a queued call on its event
// loop); the core only calls through it and never includes the UI toolkit. Without a dispatcher
// (the core's own tests) work runs inline on the calling thread.
#include <functional>

namespace qarvo {

struct MainThread {
    // Posts the work to the UI thread's event loop without waiting.
    using Dispatcher = std::function<void(std::function<void()> work)>;

    // Installs the dispatcher and records the calling thread as the main thread; the hop is open.
    static void install(Dispatcher dispatcher);
    static bool isMain();
    // Runs the work on the main thread and waits for it (inline when already there). After
    // close() it runs nothing and returns at once, also to a thread already waiting.
    static void runSync(const std::function<void()>& work);
    // Posts the work to the main thread without waiting; after close() the work is dropped.
    static void runAsync(std::function<void()> work);
    // Main thread, once its event loop has ended: nothing posted will run any more, so no thread
    // may be left waiting for it (a worker's question at quit would otherwise hang the shutdown).
    static void close();
};

} // namespace qarvo
