#pragma once
// The per-application firewall the firewall command works with: its state for this program, the
// command line that allows or blocks it, the wait for a new state, running a command with
// administrator rights and opening the firewall settings. The null backend stands for systems
// without a per-application firewall: it has no state and runs nothing.
#include <optional>
#include <string>

namespace qarvo {

class FirewallBackend {
public:
    enum class AppState { allowed, blocked, notListed };
    struct Status {
        bool enabled = false;
        bool blockAll = false;
        bool allowSigned = false;
        AppState app = AppState::notListed;
    };

    virtual ~FirewallBackend() = default;
    // None when the system has no per-application firewall.
    virtual std::optional<Status> status(const std::string&) { return std::nullopt; }
    virtual std::string command(bool, const std::string&) { return {}; }
    // Polls until the state is reached or `timeoutSeconds` have passed; the last state read.
    virtual AppState waitFor(AppState, const std::string&, double) { return AppState::notListed; }
    // The error message when running failed (a refused password among them), none on success.
    virtual std::optional<std::string> runPrivileged(const std::string&) { return "not supported"; }
    virtual void openSettings() {}

    static FirewallBackend& null() {
        static FirewallBackend backend;
        return backend;
    }
};

} // namespace qarvo
