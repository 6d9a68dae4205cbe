#pragma once
// The waiting half of a relaunch: a process started with LanguageMenu::waitVariable waits, before
// anything else, until the process named there has exited, then starts normally.
#include <chrono>
#include <string>

namespace qarvo {

struct RelaunchWait {
    // Removes the variable (so children do not inherit it) and waits when it names a process.
    static void waitIfAsked(std::chrono::milliseconds poll = std::chrono::milliseconds(200));
    // Whether the process with this id still exists.
    static bool isRunning(long pid);
};

} // namespace qarvo
