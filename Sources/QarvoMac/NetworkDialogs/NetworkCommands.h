#pragma once
// The network operations the shell reaches through its command handlers: stopping the VPN that the
// window started when the application quits.
namespace qarvo {

struct CommandHandlers;
class MainWindowController;

struct NetworkCommands {
    static void install(CommandHandlers& handlers, MainWindowController& main);
};

} // namespace qarvo
