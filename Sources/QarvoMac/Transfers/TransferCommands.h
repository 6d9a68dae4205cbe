#pragma once
// The download and upload requests of a window and the commands that start them: the chosen
// entries get their names (by the rules or asked one by one), the folders are walked, the exists
// rules ask about files already there, and the packets go to the window's transfer engine.
#include "Shell/CommandHandlers.h"

namespace qarvo {

class MainWindowController;

struct TransferCommands {
    // Installs download, upload, download by name and the transfer part of abort.
    static void install(CommandHandlers& handlers, MainWindowController& main);

    // Remote entries into `into` (the local folder when none).
    static void download(MainWindowController& main, const CommandHandlers::Items& items, bool askName,
                         const CommandHandlers::Folder& into);
    // Local entries of `from` (the local folder when none) into the current remote folder.
    static void upload(MainWindowController& main, const CommandHandlers::Items& items, bool askName,
                       const CommandHandlers::Folder& from);
    // Names typed into downname_dlg, fetched from the current remote folder.
    static void downloadByName(MainWindowController& main);
};

} // namespace qarvo
