/*
 * Implements the clock on steady_clock, so changes to the system's date do not move deadlines.
 */
#include "Platform/WaitClock.h"

#include <chrono>
#include <thread>

namespace qarvo {

namespace {
class SystemClock final : public WaitClock {
public:
    double now() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void sleep(double seconds) override {
        // A wait already past its deadline may come out negative and returns at once.
        if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};
} // namespace

WaitClock& WaitClock::system() {
    static SystemClock clock;
    return clock;
}

} // namespace qarvo
