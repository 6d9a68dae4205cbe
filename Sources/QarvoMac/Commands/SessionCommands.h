#pragma once
// The session commands of the window (connect, quick connect, disconnect, the remote move) as the dispatcher,
// the host list and the start-up actions call them.
namespace qarvo {

struct CommandHandlers;
class MainWindowController;

struct SessionCommands {
    static void install(CommandHandlers& handlers, MainWindowController& main);
};

} // namespace qarvo
