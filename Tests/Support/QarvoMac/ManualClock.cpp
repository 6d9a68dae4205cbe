/*
 * Keeps delayed calls unsorted and, as time advances, runs the due ones earliest first, with now_
 * set to each call's due time.
 */
#include "QarvoMac/ManualClock.h"

#include <algorithm>

namespace qarvo::test {

void ManualClock::after(std::chrono::milliseconds delay, std::function<void()> work) {
    calls_.push_back({now_ + delay, std::move(work)});
}

void ManualClock::advance(std::chrono::milliseconds step) {
    const std::chrono::milliseconds end = now_ + step;
    for (;;) {
        const auto next = std::min_element(calls_.begin(), calls_.end(),
                                           [](const Call& a, const Call& b) { return a.due < b.due; });
        if (next == calls_.end() || next->due > end) break;
        now_ = next->due;
        std::function<void()> work = std::move(next->work);
        // Moved out and erased before running, because the work may call after(), which can
        // reallocate calls_ and invalidate next.
        calls_.erase(next);
        work();
    }
    now_ = end;
}

} // namespace qarvo::test
