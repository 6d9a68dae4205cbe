#pragma once
// Registers every command id of the main window with the dispatcher: the commands the window
// carries out itself (refresh, views, transfer mode, text codes, select all, task log, open,
// abort, About, help) and, with the operands taken from the panes, those of the session, transfer
// and settings subsystems through their handlers.
#include "Shell/AppSeams.h"
#include "Shell/CommandHandlers.h"

#include <functional>

namespace qarvo {

class CommandDispatcher;
class MainWindowController;

struct ShellCommands {
    // The task log's copy for the viewer, in the private temporary folder.
    static inline const std::string taskLogFileName = "_qarvo.tsk";

    // `quit` takes the application's quit road. The window and handlers must outlive the dispatcher.
    static void install(CommandDispatcher& dispatcher, MainWindowController& main, CommandHandlers& handlers,
                        AppSeams seams, std::function<void()> quit);

    // Lists the current remote folder again on the connection queue.
    static void relistRemote(MainWindowController& main);
    // Cancels the main session and every transfer, queued or running.
    static void abort(MainWindowController& main, CommandHandlers& handlers);
};

} // namespace qarvo
