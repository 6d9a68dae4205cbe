#pragma once
// The main window's state as the self-tests poll it: they learn that a command's work has ended
// only from the window (its busy flag, pending transfers, its session), never from the work.
#include "SelfTests/StepSchedule.h"

namespace qarvo {

class MainWindowController;

struct WindowWaits {
    // No remote work and no transfer runs.
    static bool idle(const MainWindowController& main);
    // The window holds a session that reports itself connected, and is idle.
    static bool connected(const MainWindowController& main);
    // Runs `next` 0.5 s after the first check that finds the window idle, checking every 0.5 s;
    // after 121 checks (about a minute) it goes on all the same.
    static void untilIdle(Clock& clock, const MainWindowController& main, StepSchedule::Next next);
};

} // namespace qarvo
