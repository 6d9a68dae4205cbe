/*
 * Connects the shell's command handlers to the classes that carry the commands out. Each handler
 * is a small lambda that keeps a reference to the window and passes it on, along with the
 * arguments the shell supplies. Menu entries are attached in a separate call, as they need a menu
 * bar to exist.
 */
#include "Commands/FileCommands.h"

#include "Commands/AttributeCommands.h"
#include "Commands/BookmarkCommands.h"
#include "Commands/DisplayDialogs.h"
#include "Commands/ItemCommands.h"
#include "Commands/ListSearch.h"
#include "Commands/ViewerCommands.h"
#include "Shell/CommandHandlers.h"

namespace qarvo {

// Nothing is read from the window here. ItemCommands, for instance, looks up the active pane when
// its handler runs, so installing once is enough however often the user changes panes.
void FileCommands::install(CommandHandlers& handlers, MainWindowController& main) {
    handlers.deleteItems = [&main] { ItemCommands::deleteItems(main); };
    handlers.renameItems = [&main] { ItemCommands::renameItems(main); };
    handlers.makeDirectory = [&main] { ItemCommands::makeDirectory(main); };
    handlers.changePermissions = [&main] { AttributeCommands::changePermissions(main); };
    handlers.sendCustomCommand = [&main] { AttributeCommands::sendCustomCommand(main); };
    handlers.copyURLs = [&main] { AttributeCommands::copyURLs(main); };
    handlers.showTotalSize = [&main] { AttributeCommands::showTotalSize(main); };
    // The two flags come from the caller and are passed through unchanged, as are the find
    // direction and the viewer number below.
    handlers.addBookmark = [&main](bool local, bool remote) {
        BookmarkCommands::addBookmark(main, local, remote);
    };
    handlers.editBookmarks = [&main] { BookmarkCommands::editBookmarks(main); };
    handlers.showFilter = [&main] { DisplayDialogs::showFilter(main); };
    handlers.showSort = [&main] { DisplayDialogs::showSort(main); };
    handlers.selectByPattern = [&main] { ListSearch::selectByPattern(main); };
    handlers.findInList = [&main](bool next) { ListSearch::findInList(main, next); };
    handlers.showDirInfo = [&main] { ViewerCommands::showDirInfo(main); };
    handlers.openInViewer = [&main](const std::filesystem::path& file, int viewer) {
        ViewerCommands::openInViewer(main, file, viewer);
    };
}

void FileCommands::attachMenus(MainWindowController& main) {
    BookmarkCommands::attachMenu(main);
}

} // namespace qarvo
