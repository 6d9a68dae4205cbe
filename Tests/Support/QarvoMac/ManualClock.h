#pragma once
// A clock the test moves: delayed work waits until advance() passes its time, then runs in order.
#include "Shell/Clock.h"

#include <vector>

namespace qarvo::test {

class ManualClock : public Clock {
public:
    void after(std::chrono::milliseconds delay, std::function<void()> work) override;
    // Moves time forward, running every call that falls due (also those they schedule) in time order.
    void advance(std::chrono::milliseconds step);
    std::size_t pending() const { return calls_.size(); }
    std::chrono::milliseconds now() const { return now_; }

private:
    struct Call {
        std::chrono::milliseconds due;
        std::function<void()> work;
    };
    std::chrono::milliseconds now_{0};
    std::vector<Call> calls_;
};

} // namespace qarvo::test
