/*
 * Fills the dispatcher's handlers with lambdas that pass each command on to the window. They hold
 * the window by reference, so it has to outlive any call made through the handlers.
 */
#include "Commands/SessionCommands.h"

#include "Shell/CommandHandlers.h"
#include "Shell/MainWindowController.h"

namespace qarvo {

void SessionCommands::install(CommandHandlers& handlers, MainWindowController& main) {
    handlers.connect = [&main](const HostSetting& host, const std::optional<std::string>& password,
                               CommandHandlers::Completion done) {
        main.connect(host, password, std::move(done));
    };
    handlers.disconnect = [&main] { main.disconnect(); };
    handlers.quickConnect = [&main] { main.quickConnect(); };
    handlers.moveToParent = [&main](const std::string& destination) { main.moveRemoteItems(destination); };
}

} // namespace qarvo
