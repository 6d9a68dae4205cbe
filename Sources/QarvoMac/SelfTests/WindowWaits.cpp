/*
 * Reads the main window's busy flag, pending transfers and connection state, and polls them on the
 * given clock.
 */
#include "SelfTests/WindowWaits.h"

#include "Shell/MainWindowController.h"

namespace qarvo {

bool WindowWaits::idle(const MainWindowController& main) {
    return !main.busy && main.pendingTransfers == 0;
}

bool WindowWaits::connected(const MainWindowController& main) {
    return main.isConnected() && idle(main);
}

void WindowWaits::untilIdle(Clock& clock, const MainWindowController& main, StepSchedule::Next next) {
    using namespace std::chrono_literals;
    // The poll's verdict is dropped, so a timeout continues like a success; `main` is captured by
    // reference and must outlive the polling.
    StepSchedule::poll(
        clock, [&main] { return idle(main); }, 500ms, 121, 500ms, [next = std::move(next)](bool) { next(); });
}

} // namespace qarvo
