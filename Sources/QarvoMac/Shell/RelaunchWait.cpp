/*
 * Reads a process id from the environment and polls until that process is gone.
 */
#include "Shell/RelaunchWait.h"

#include "Shell/LanguageMenu.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace qarvo {

bool RelaunchWait::isRunning(long pid) {
    // Signal 0 only checks; EPERM means it exists but belongs to someone else.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

void RelaunchWait::waitIfAsked(std::chrono::milliseconds poll) {
    const char* value = std::getenv(LanguageMenu::waitVariable.c_str());
    if (!value) return;
    // Copied first, because unsetenv may invalidate the pointer getenv returned.
    const std::string text = value;
    ::unsetenv(LanguageMenu::waitVariable.c_str());
    long pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    // The whole value must be a number: "12x" is ignored without waiting. Zero or a negative id
    // ends the loop at once.
    if (error != std::errc() || end != text.data() + text.size()) return;
    while (isRunning(pid))
        std::this_thread::sleep_for(poll);
}

} // namespace qarvo
