/*
 * Parses the current host's stored lines anew for each operation and sends changes back through
 * saveBookmarks, to that host and to its entry in the host store. The list dialog works on a copy
 * in ListEditor, whose buttons arrive as ids in press; the copy is saved once the dialog has
 * closed, before a chosen jump is made. Menu entries carry just a number, which bookmarkItem turns
 * back into a place in the freshly read list. Jumps from the dialog and the menu both end in
 * jumpToBookmark.
 */
#include "Commands/BookmarkCommands.h"

#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/StringList.h"
#include "Settings/AppLanguage.h"
#include "Settings/HostStore.h"
#include "Shell/MainWindowController.h"
#include "Shell/MenuBuilder.h"
#include "Shell/WebLinks.h"

#include <QMenu>
#include <QMenuBar>
#include <QTreeView>

namespace qarvo {

namespace {

// What the list dialog works on while it is open.
struct ListEditor {
    MainWindowController& main;
    RCDialogController& dialog;
    StringList& rows;
    // The working copy; show fills the rows from it in order, so a row number is also an index
    // here.
    std::vector<Bookmark> list;
    std::optional<Bookmark> jumpTarget{};

    std::optional<std::size_t> selection() const {
        const QModelIndex current = rows.view()->selectionModel()->currentIndex();
        // A view can keep a current row that is not selected, so both are asked for; with no
        // current row, row() is -1.
        const bool selected = rows.view()->selectionModel()->isSelected(current);
        if (!selected || current.row() < 0 || static_cast<std::size_t>(current.row()) >= list.size())
            return std::nullopt;
        return static_cast<std::size_t>(current.row());
    }

    void show(std::optional<std::size_t> selected) {
        std::vector<StringList::Row> lines;
        for (const Bookmark& bookmark : list)
            lines.push_back({bookmark.line()});
        rows.setRows(std::move(lines));
        // Deleting the last of three rows passes 2 with two rows left, so nothing is selected;
        // deleting the first passes 0 and selects the row that moved up.
        if (!selected || *selected >= list.size()) return;
        const QModelIndex index = rows.index(static_cast<int>(*selected), 0);
        rows.view()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
    }

    // Each button works on the selected row; the selection follows a row that moved.
    void press(const std::string& id) {
        std::optional<std::size_t> at = selection();
        if (id == "BMARK_JUMP" && at) {
            jumpTarget = list[*at];
            // Ends the dialog by way of its OK button; the jump itself waits until editBookmarks
            // has saved the list.
            dialog.handleButton("IDOK");
            return;
        }
        if (id == "BMARK_NEW") {
            if (auto entry = BookmarkCommands::editBookmarkEntry(dialog.window(), std::nullopt))
                list.push_back(std::move(*entry));
        } else if (id == "BMARK_SET" && at) {
            if (auto entry = BookmarkCommands::editBookmarkEntry(dialog.window(), list[*at]))
                list[*at] = *entry;
        } else if (id == "BMARK_DEL" && at) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(*at));
        } else if (id == "BMARK_UP" && at && *at > 0) {
            std::swap(list[*at], list[*at - 1]);
            --*at;
        } else if (id == "BMARK_DOWN" && at && *at + 1 < list.size()) {
            std::swap(list[*at], list[*at + 1]);
            ++*at;
        } else if (id == "9") {
            main.seams.opener->openURL(WebLinks::documentationURL());
        }
        show(at);
    }
};

} // namespace

std::vector<Bookmark> BookmarkCommands::bookmarks(const MainWindowController& main) {
    return main.currentHost ? Bookmark::readAll(main.currentHost->bookMark) : std::vector<Bookmark>{};
}

void BookmarkCommands::saveBookmarks(MainWindowController& main, const std::vector<Bookmark>& list) {
    if (!main.currentHost) return;
    main.currentHost->bookMark = Bookmark::lines(list);
    // Only the bookmarks are written: the stored host may have been edited since the connection.
    HostStore& store = HostStore::shared();
    for (HostSetting stored : store.allHosts()) {
        if (stored.id != main.currentHost->id) continue;
        stored.bookMark = main.currentHost->bookMark;
        // The loop variable is a copy, so it takes update to put the change into the store.
        // Returning at once avoids going on through a list that the update may have changed.
        store.update(stored);
        return;
    }
}

void BookmarkCommands::addBookmark(MainWindowController& main, bool local, bool remote) {
    if (!main.isConnected()) return;
    // A folder the server would not name has no path that a later jump could go back to, and one
    // the session could not return to may be gone.
    const FolderWay& way = main.sessionState.folderWay;
    if (remote && !way.isNamed()) {
        main.appendTaskLog(way.isLost()
                               ? L("再接続後にこのフォルダに戻れなかったため、ブックマークに加えられません",
                                   "The session could not return to this folder after reconnecting, so it "
                                   "cannot be bookmarked")
                               : L("サーバーがこのフォルダの名前を示さないため、ブックマークに加えられません",
                                   "The server does not name this folder, so it cannot be bookmarked"));
        // Drops the remote half alone: a local folder asked for as well is still added.
        remote = false;
    }
    if (!local && !remote) return;
    std::vector<Bookmark> list = bookmarks(main);
    // Goes to the end of the list without a check for duplicates; a side not asked for stays
    // empty, which jumpToBookmark skips.
    list.push_back({local ? main.localDir.string() : "", remote ? main.sessionState.currentDirectory : ""});
    saveBookmarks(main, list);
}

void BookmarkCommands::editBookmarks(MainWindowController& main) {
    RCDialogController dialog("bmark_dlg");
    auto* view = dialog.view()->control<QTreeView>("BMARK_LIST");
    if (!view) return;
    auto* rows = new StringList(view, {});
    ListEditor editor{main, dialog, *rows, bookmarks(main)};
    editor.show(std::nullopt);
    // The lambda refers to a local variable; this holds because the buttons are pressed while
    // runModal runs, before the editor goes out of scope.
    QObject::connect(&dialog, &RCDialogController::otherButtonPressed, &dialog,
                     [&editor](const std::string& id) { editor.press(id); });
    dialog.runModal(&main);
    // Whatever closed the list, its changes are kept.
    saveBookmarks(main, editor.list);
    if (editor.jumpTarget) jumpToBookmark(main, editor.jumpTarget->local, editor.jumpTarget->remote);
}

std::optional<Bookmark> BookmarkCommands::editBookmarkEntry(QWidget* parent,
                                                            const std::optional<Bookmark>& bookmark) {
    RCDialogController dialog("bmark_edit_dlg");
    RCDialogView& view = *dialog.view();
    const Bookmark shown = bookmark.value_or(Bookmark{});
    view.setText("BEDIT_LOCAL", shown.local);
    view.setText("BEDIT_REMOTE", shown.remote);
    // A new entry starts in the remote field, as does one without a local folder.
    if (QWidget* field = view.control(bookmark && !bookmark->local.empty() ? "BEDIT_LOCAL" : "BEDIT_REMOTE"))
        field->setFocus();
    if (dialog.runModal(parent) != "IDOK") return std::nullopt;
    Bookmark entry{view.text("BEDIT_LOCAL"), view.text("BEDIT_REMOTE")};
    // Two empty fields count as a cancel, which keeps a bookmark without any folder out of the
    // list.
    if (entry.local.empty() && entry.remote.empty()) return std::nullopt;
    return entry;
}

void BookmarkCommands::jumpToBookmark(MainWindowController& main, const std::string& local,
                                      const std::string& remote) {
    // An empty side leaves its pane where it is. The local half works without a connection, the
    // remote half is skipped without one.
    if (!local.empty()) main.setLocalDirectory(MainWindowController::expandHome(local));
    if (!remote.empty() && main.isConnected()) main.changeRemoteDirectory(remote);
}

void BookmarkCommands::attachMenu(MainWindowController& main) {
    QMenu* menu = main.menuBar()->findChild<QMenu*>("bookmark");
    if (!menu) return;
    // The window is the connection's context object, so Qt drops the handler with it and the
    // captured reference is not used afterwards.
    QObject::connect(menu, &QMenu::aboutToShow, &main, [&main, menu] { fillMenu(main, *menu); });
}

void BookmarkCommands::fillMenu(MainWindowController& main, QMenu& menu) {
    // Every entry a former opening added goes; the menu's own items carry command ids instead.
    for (QAction* action : menu.actions()) {
        // Removes actions whose data is an int of 7701 - 1 = 7700 or more; an item with no data or
        // data of another type stays. The loop runs over the list that actions() returned, so
        // removals do not disturb it.
        if (action->data().typeId() != QMetaType::Int || action->data().toInt() < firstTag - 1) continue;
        menu.removeAction(action);
        action->deleteLater();
    }
    const std::vector<Bookmark> list = bookmarks(main);
    for (std::size_t i = 0; i < list.size(); ++i) {
        QAction* action = menu.addAction(MenuBuilder::literalTitle(list[i].line()));
        // The third bookmark, i = 2, gets tag 7703, from which bookmarkItem subtracts 7701 to
        // reach 2 again.
        const int tag = firstTag + static_cast<int>(i);
        action->setData(tag);
        QObject::connect(action, &QAction::triggered, &main, [&main, tag] { bookmarkItem(main, tag); });
    }
}

void BookmarkCommands::bookmarkItem(MainWindowController& main, int tag) {
    // The list may have changed since the menu was built.
    const std::vector<Bookmark> list = bookmarks(main);
    const auto index = static_cast<std::size_t>(tag - firstTag);
    // A tag below firstTag would become a huge unsigned index, hence the test of the tag itself.
    // An index past the end of a list that has grown shorter does nothing.
    if (tag < firstTag || index >= list.size()) return;
    jumpToBookmark(main, list[index].local, list[index].remote);
}

} // namespace qarvo
