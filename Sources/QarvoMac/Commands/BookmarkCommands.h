#pragma once
// The bookmarks of the connected host: adding the current folders, the bookmark list dialog, the
// entries of the bookmark menu, and jumping to a bookmark's folders. The list is read afresh from
// the host every time and written back at once.
#include "Commands/Bookmark.h"

#include <optional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace qarvo {

class MainWindowController;

struct BookmarkCommands {
    // The first menu tag of a bookmark entry; entries from it on are rebuilt at every opening.
    static constexpr int firstTag = 7701;

    static std::vector<Bookmark> bookmarks(const MainWindowController& main);
    // Into the current host and, when the host list holds it, into that stored host's bookmarks.
    static void saveBookmarks(MainWindowController& main, const std::vector<Bookmark>& list);
    static void addBookmark(MainWindowController& main, bool local, bool remote);
    static void editBookmarks(MainWindowController& main);
    // The one-entry dialog over `parent`: the entry typed, none when cancelled or left empty.
    static std::optional<Bookmark> editBookmarkEntry(QWidget* parent,
                                                     const std::optional<Bookmark>& bookmark);
    static void jumpToBookmark(MainWindowController& main, const std::string& local,
                               const std::string& remote);

    // Rebuilds the bookmark entries of the window's "bookmark" menu each time it opens.
    static void attachMenu(MainWindowController& main);
    static void fillMenu(MainWindowController& main, QMenu& menu);
    static void bookmarkItem(MainWindowController& main, int tag);
};

} // namespace qarvo
