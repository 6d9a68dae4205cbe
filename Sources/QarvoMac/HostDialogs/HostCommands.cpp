/*
 * Fills the host and settings entries of the handler table with lambdas. Longer-lived command
 * objects are built once and shared by the lambdas that use them, while the host list dialog is
 * created anew for each call.
 */
#include "HostDialogs/HostCommands.h"

#include "HostDialogs/FirewallCommand.h"
#include "HostDialogs/HostListDialog.h"
#include "HostDialogs/OTPCalculator.h"
#include "HostDialogs/OptionsCommand.h"
#include "HostDialogs/SettingsCommands.h"
#include "Platform/AppPaths.h"
#include "Shell/CommandHandlers.h"

#include <memory>

namespace qarvo {

void HostCommands::install(CommandHandlers& handlers, MainWindowHooks& window,
                           const DialogEnvironment& environment, FirewallBackend& firewall,
                           const std::filesystem::path& iniFile) {
    // The lambdas hold these objects through shared_ptr, which keeps them alive after install
    // returns.
    const auto settings = std::make_shared<SettingsCommands>(window, environment);
    const auto options = std::make_shared<OptionsCommand>(window, environment, iniFile);
    // FirewallCommand stores references to the window, the alerts and the backend, so all three
    // must outlive the handlers.
    const auto firewallCommand = std::make_shared<FirewallCommand>(
        window, *environment.seams.alerts, firewall, AppPaths::executableFolder().string());
    // The environment is copied into the lambda, but its stores and network source are references,
    // so the copy works on the same objects and they must outlive the handler. The window is
    // captured by reference as well.
    handlers.runHostList = [environment, &window](bool settingsMode) {
        HostListDialog dialog(settingsMode, environment);
        return dialog.runModal(window.window());
    };
    handlers.showOptions = [options] { options->showOptions(); };
    handlers.showOTPCalculator = [environment, &window] {
        OTPCalculator::run(window.window(), *environment.seams.opener);
    };
    handlers.saveSettingsFile = [settings] { settings->saveSettingsFile(); };
    handlers.loadSettingsFile = [settings] { settings->loadSettingsFile(); };
    handlers.importWSFTPFile = [settings] { settings->importWSFTPFile(); };
    handlers.exportFileZillaFile = [settings] { settings->exportFileZillaFile(); };
    handlers.exportWinSCPFile = [settings] { settings->exportWinSCPFile(); };
    handlers.changeMasterPassword = [settings] { settings->changeMasterPassword(); };
    handlers.clearAllSettings = [settings] { settings->clearAllSettings(); };
    handlers.configureFirewall = [firewallCommand] { firewallCommand->configure(); };
}

} // namespace qarvo
