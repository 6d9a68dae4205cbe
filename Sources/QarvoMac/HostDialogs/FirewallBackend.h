#pragma once
// What the firewall command does to the system: reads the firewall state of this program, builds
// the line that allows or blocks it, waits for the new state, runs a line with administrator rights
// and opens the firewall settings. Where the system has no per-application firewall there is no
// state and nothing is run. Tests replace single steps.
#include "Network/MacFirewall.h"
#include "Platform/PrivilegedRunner.h"

#include <optional>
#include <string>

namespace qarvo {

class FirewallBackend {
public:
    explicit FirewallBackend(PrivilegedRunner runner = PrivilegedRunner::polkit())
        : runner_(std::move(runner)) {}
    virtual ~FirewallBackend() = default;

    // None when the system has no per-application firewall.
    virtual std::optional<MacFirewall::Status> status(const std::string& app);
    virtual std::string command(bool allow, const std::string& app);
    // The last state read when it was reached or `timeoutSeconds` had passed.
    virtual MacFirewall::AppState waitFor(MacFirewall::AppState wanted, const std::string& app,
                                          double timeoutSeconds);
    // The error message when the line did not run (a refused password among the reasons).
    virtual std::optional<std::string> runPrivileged(const std::string& line);
    // Opens the system's firewall settings; false when there are none to open, as on the
    // desktops this runs on.
    virtual bool openSettings() { return false; }

private:
    PrivilegedRunner runner_;
};

} // namespace qarvo
