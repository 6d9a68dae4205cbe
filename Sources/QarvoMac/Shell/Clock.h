#pragma once
// The seam for waiting: work to run on the UI thread after a delay. Production uses a single-shot
// QTimer (TimerClock); tests advance time by hand.
#include <chrono>
#include <functional>

namespace qarvo {

class Clock {
public:
    virtual ~Clock() = default;
    // Runs the work on the UI thread's event loop once the delay has passed.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

} // namespace qarvo
