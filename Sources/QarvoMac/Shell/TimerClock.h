#pragma once
// Delayed work on the Qt event loop through single-shot timers.
#include "Shell/Clock.h"

namespace qarvo {

class TimerClock : public Clock {
public:
    void after(std::chrono::milliseconds delay, std::function<void()> work) override;
};

} // namespace qarvo
