#pragma once
// A clock for tests of polls and waits: time stands still until someone sleeps, and a sleep moves
// it on at once, so a wait of many seconds runs in no time and its steps fall on exact instants.
#include "Platform/WaitClock.h"

#include <atomic>

namespace qarvo::test {

class ManualWaitClock final : public WaitClock {
public:
    double now() override { return now_; }
    void sleep(double seconds) override {
        now_ = now_ + seconds;
        ++sleeps_;
    }
    int sleeps() const { return sleeps_; }

private:
    std::atomic<double> now_{1000.0};
    std::atomic<int> sleeps_{0};
};

} // namespace qarvo::test
