#pragma once
// Puts the host list, the options command, the settings-file commands and the two tool commands
// into the main window's command handlers, where the dispatcher and the start-up actions find them.
#include "HostDialogs/DialogEnvironment.h"
#include "HostDialogs/FirewallBackend.h"
#include "HostDialogs/MainWindowHooks.h"

#include <filesystem>

namespace qarvo {

struct CommandHandlers;

struct HostCommands {
    // `window` and `firewall` must outlive the handlers; `iniFile` is where a switch to the portable
    // settings writes them.
    static void install(CommandHandlers& handlers, MainWindowHooks& window,
                        const DialogEnvironment& environment, FirewallBackend& firewall,
                        const std::filesystem::path& iniFile);
};

} // namespace qarvo
