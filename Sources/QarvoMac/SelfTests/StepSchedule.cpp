/*
 * Runs lists of steps by re-arming a single-shot timer from inside its own callback, with an index
 * that moves on by one. The callbacks share ownership of the list, so it lives until the last one
 * is gone, but they hold the clock by reference, so the clock must outlive them.
 */
#include "SelfTests/StepSchedule.h"

#include <memory>

namespace qarvo {

namespace {
// An empty list arms no timer. The next delay starts when the action returns, so a slow step moves
// all later ones back.
void delayedFrom(Clock& clock, std::shared_ptr<std::vector<StepSchedule::Step>> steps, std::size_t index) {
    if (index >= steps->size()) return;
    clock.after((*steps)[index].delay, [&clock, steps, index] {
        (*steps)[index].action();
        delayedFrom(clock, steps, index + 1);
    });
}

void tickFrom(Clock& clock, std::chrono::milliseconds interval,
              std::shared_ptr<std::vector<StepSchedule::Action>> steps, std::size_t index) {
    if (index >= steps->size()) return;
    clock.after(interval, [&clock, interval, steps, index] {
        // Armed before the action, so a modal loop inside the action still lets the next step
        // start.
        tickFrom(clock, interval, steps, index + 1);
        (*steps)[index]();
    });
}

void chainFrom(Clock& clock, std::shared_ptr<std::vector<StepSchedule::ChainStep>> steps,
               std::shared_ptr<StepSchedule::Action> finish, std::size_t index) {
    if (index >= steps->size()) {
        (*finish)();
        return;
    }
    (*steps)[index]([&clock, steps, finish, index] {
        // The zero delay leaves the current call stack first, so steps that continue at once do
        // not nest.
        clock.after(std::chrono::milliseconds(0),
                    [&clock, steps, finish, index] { chainFrom(clock, steps, finish, index + 1); });
    });
}

// With 3 checks at 100 ms it looks at 0, 100 and 200 ms. A count of zero or less still gives one
// check.
void pollFrom(Clock& clock, std::function<bool()> reached, std::chrono::milliseconds interval, int checksLeft,
              std::chrono::milliseconds after, std::function<void(bool)> then) {
    const bool done = reached();
    if (done || checksLeft <= 1) {
        clock.after(after, [then = std::move(then), done] { then(done); });
        return;
    }
    clock.after(interval, [&clock, reached = std::move(reached), interval, checksLeft, after,
                           then = std::move(then)]() mutable {
        pollFrom(clock, std::move(reached), interval, checksLeft - 1, after, std::move(then));
    });
}
} // namespace

void StepSchedule::delayed(Clock& clock, std::vector<Step> steps) {
    delayedFrom(clock, std::make_shared<std::vector<Step>>(std::move(steps)), 0);
}

void StepSchedule::ticker(Clock& clock, std::chrono::milliseconds interval, std::vector<Action> steps) {
    tickFrom(clock, interval, std::make_shared<std::vector<Action>>(std::move(steps)), 0);
}

void StepSchedule::chain(Clock& clock, std::chrono::milliseconds first, std::vector<ChainStep> steps,
                         Action finish) {
    auto shared = std::make_shared<std::vector<ChainStep>>(std::move(steps));
    auto last = std::make_shared<Action>(std::move(finish));
    clock.after(first, [&clock, shared, last] { chainFrom(clock, shared, last, 0); });
}

void StepSchedule::poll(Clock& clock, std::function<bool()> reached, std::chrono::milliseconds interval,
                        int checks, std::chrono::milliseconds after, std::function<void(bool)> then) {
    pollFrom(clock, std::move(reached), interval, checks, after, std::move(then));
}

} // namespace qarvo
