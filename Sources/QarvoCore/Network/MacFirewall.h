#pragma once
// The firewall state of this application for active-mode data connections: read from the firewall
// tool's four queries, the shell line that registers and allows (or blocks) the application, and a
// wait for the wanted state. Linux has no per-application firewall: release builds have no tool and
// report it as not available; test builds take a stand-in tool from QARVO_FIREWALL_TOOL.
#include "Platform/WaitClock.h"

#include <string>

namespace qarvo {

class MacFirewall {
public:
    enum class AppState { allowed, blocked, notListed };

    struct Status {
        bool enabled = false;
        bool blockAll = false;
        bool allowSigned = false;
        AppState app = AppState::notListed;
        bool operator==(const Status&) const = default;
    };

    // The firewall tool's path; empty when this system has none.
    static std::string tool();
    static bool isAvailable() { return !tool().empty(); }

    static Status status(const std::string& app);
    // The shell line that adds the application and then unblocks (allow) or blocks it.
    static std::string command(bool allow, const std::string& app);
    static std::string removeCommand(const std::string& app);
    // Polls every 0.3 s until the application's entry is `wanted` or the time-out has passed;
    // the last state seen.
    static AppState waitFor(AppState wanted, const std::string& app, double timeout,
                            WaitClock& clock = WaitClock::system());

    // The application's entry in the tool's "--listapps" output.
    static AppState appStateFromList(const std::string& listing, const std::string& app);
    // A value between single quotes for the shell, every single quote written as '\''.
    static std::string shellQuoted(const std::string& value);
    // Home tilde expanded, "." and ".." resolved, no trailing slash.
    static std::string standardPath(const std::string& path);

private:
    static std::string runTool(const std::string& argument);
};

} // namespace qarvo
