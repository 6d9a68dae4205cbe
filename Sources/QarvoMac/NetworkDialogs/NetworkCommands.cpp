/*
 * Routes the shell's VPN disconnect handler to the main window, which is captured by reference and
 * must outlive it.
 */
#include "NetworkDialogs/NetworkCommands.h"

#include "Shell/CommandHandlers.h"
#include "Shell/MainWindowController.h"

namespace qarvo {

void NetworkCommands::install(CommandHandlers& handlers, MainWindowController& main) {
    handlers.disconnectVPN = [&main](const std::string& name) { main.disconnectVPN(name); };
}

} // namespace qarvo
