#pragma once
// The ways a mode's scenario runs as steps on the UI thread, never inside its launch hook:
// a fixed list with a delay before each step, a ticker whose steps start at fixed intervals
// (a step held in a modal loop does not hold up the next), a chain of steps that each call
// their continuation, and a bounded poll.
#include "Shell/Clock.h"

#include <chrono>
#include <functional>
#include <vector>

namespace qarvo {

struct StepSchedule {
    using Action = std::function<void()>;
    using Next = std::function<void()>;
    using ChainStep = std::function<void(Next)>;

    struct Step {
        std::chrono::milliseconds delay;
        Action action;
    };

    // Each step runs its delay after the previous step returned (the first, after now).
    static void delayed(Clock& clock, std::vector<Step> steps);
    // Step i starts (i + 1) intervals from now: the next timer is armed before a step runs.
    static void ticker(Clock& clock, std::chrono::milliseconds interval, std::vector<Action> steps);
    // The first step runs `first` from now; each step gets a continuation that starts the next on
    // a later turn; `finish` runs after the last.
    static void chain(Clock& clock, std::chrono::milliseconds first, std::vector<ChainStep> steps,
                      Action finish);
    // Checks `reached` now and then every `interval`, at most `checks` times in all; `then` gets
    // whether it was reached and runs `after` the last check.
    static void poll(Clock& clock, std::function<bool()> reached, std::chrono::milliseconds interval,
                     int checks, std::chrono::milliseconds after, std::function<void(bool)> then);
};

} // namespace qarvo
