#pragma once
// The time source of core code that polls or sleeps until a deadline (the UI has its own timers). Production
// code uses the system clock; a test hands in a clock of its own so that waits of many seconds run in no
// time.
namespace qarvo {

class WaitClock {
public:
    virtual ~WaitClock() = default;
    // Seconds since an arbitrary fixed point; never goes back.
    virtual double now() = 0;
    // Blocks the calling thread for the given seconds.
    virtual void sleep(double seconds) = 0;

    // The steady system clock, shared by every caller (it has no state).
    static WaitClock& system();
};

} // namespace qarvo
