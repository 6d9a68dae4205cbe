#pragma once
// The firewall command: shows whether the firewall lets the server's active-mode data connections
// in and offers to allow or block this program. Where the system has no per-application firewall
// it says how to open the data ports instead and changes nothing.
#include "HostDialogs/FirewallBackend.h"
#include "HostDialogs/MainWindowHooks.h"
#include "Shell/Alerts.h"

#include <string>
#include <vector>

namespace qarvo {

class FirewallCommand {
public:
    static constexpr double waitSeconds = 5.0;

    struct Alert {
        std::string message;
        std::string informative;
        std::vector<std::string> buttons; // allow, block, cancel
    };

    FirewallCommand(MainWindowHooks& window, Alerts& alerts, FirewallBackend& backend, std::string app);

    void configure();
    static Alert makeFirewallAlert(const MacFirewall::Status& status);

private:
    void allow();
    void openFirewallSettings(const std::string& instruction);

    MainWindowHooks& window_;
    Alerts& alerts_;
    FirewallBackend& backend_;
    std::string app_;
};

} // namespace qarvo
