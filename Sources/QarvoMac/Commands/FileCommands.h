#pragma once
// The file and list commands the shell reaches through its command handlers: delete, rename,
// make folder, attributes, raw command, URL copy, total size, bookmarks, filter and sort, select
// and find, the listing file and the viewers.
namespace qarvo {

struct CommandHandlers;
class MainWindowController;

struct FileCommands {
    // The window must outlive the handlers.
    static void install(CommandHandlers& handlers, MainWindowController& main);
    // The menu entries these commands keep up to date (bookmarks), once the menu bar is built.
    static void attachMenus(MainWindowController& main);
};

} // namespace qarvo
