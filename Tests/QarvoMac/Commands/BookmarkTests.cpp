// Bookmarks: the line grammar, adding the current folders, the list dialog (whose changes are kept
// however it closes), the bookmark menu, jumps, and writing back only the stored host's bookmarks.
#include "CommandTestSupport.h"
#include "Commands/BookmarkCommands.h"
#include "FTP/FTPClient.h"
#include "Settings/HostStore.h"
#include "Shell/PathComboBox.h"

#include <QMenu>
#include <QMenuBar>
#include <QTreeView>

using namespace qarvo;
using namespace qarvo::test;

// Each case is read, compared, then written again, so the third column is the normalised form: it
// differs from the input where a line has no valid prefix or an empty local side.
TEST(BookmarkLine, ReadsAndWritesEveryForm) {
    struct Case {
        std::string line;
        std::optional<Bookmark> read;
        std::string written;
    };
    // Only one blank after the letter belongs to the prefix, so "H  /lead blank " keeps its second
    // and its last blank. A W line splits at its first separator: "W /a <> /b <> c" gives "/a" and
    // "/b <> c". With an empty local side it is written as H. A line that fits no form, such as "W
    // no separator" or a lone "L", becomes a remote path as a whole, letter included, while "L "
    // with its blank is a bookmark with both sides empty.
    const std::vector<Case> cases = {
        {"W /home/me <> /pub", Bookmark{"/home/me", "/pub"}, "W /home/me <> /pub"},
        {"W /a <> /b <> c", Bookmark{"/a", "/b <> c"}, "W /a <> /b <> c"},
        {"W no separator", Bookmark{"", "W no separator"}, "H W no separator"},
        {"W  <> /only/remote", Bookmark{"", "/only/remote"}, "H /only/remote"},
        {"W <> /x", Bookmark{"", "/x"}, "H /x"},
        {"L ~/Documents", Bookmark{"~/Documents", ""}, "L ~/Documents"},
        {"H /pub", Bookmark{"", "/pub"}, "H /pub"},
        {"H  /lead blank ", Bookmark{"", " /lead blank "}, "H  /lead blank "},
        {"/bare/path", Bookmark{"", "/bare/path"}, "H /bare/path"},
        {"L", Bookmark{"", "L"}, "H L"},
        {"L ", Bookmark{"", ""}, "L "},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto read = Bookmark::read(c.line);
        EXPECT_EQ(read, c.read);
        // The empty line reads as no bookmark, so there is nothing to write and its third column
        // is not compared.
        if (read) {
            EXPECT_EQ(read->line(), c.written);
        }
    }
    EXPECT_EQ(Bookmark::readAll({"H /a", "", "L /b"}).size(), 2u) << "empty lines are dropped";
    // The written line is "W /x <> y <> /r", and reading splits it at the first separator, which
    // moves "y" to the remote side.
    EXPECT_EQ(Bookmark::read(Bookmark{"/x <> y", "/r"}.line()), (Bookmark{"/x", "y <> /r"}))
        << "a local part holding the separator does not survive";
}

namespace {

class BookmarkTest : public CommandTest {
protected:
    // The stored host and the window's current host share an id but differ in name. A command that
    // wrote the whole current host back would therefore undo the new name, which the tests can
    // detect.
    BookmarkTest() {
        host.id = "A1B2C3D4-0000-4000-8000-000000000001";
        host.hostName = "Stored";
        host.bookMark = {"H /first"};
        stored = host;
        stored.hostName = "Renamed meanwhile";
        HostStore::shared().nodes = {HostNode::host(stored)};
        window.client = std::make_shared<FTPClient>(host);
        window.currentHost = host;
        window.sessionState = {true, false, "/pub/日本", FolderWay::named("/pub/日本")};
        showLocal();
    }
    // The store is shared by the whole process, so it is emptied and saved here to keep this host
    // from reaching later tests.
    ~BookmarkTest() override {
        window.client.reset();
        HostStore::shared().nodes.clear();
        HostStore::shared().save();
    }
    // The lookup goes by id because the two names differ. If the host is gone, the marker line
    // makes the comparison fail with a readable message.
    std::vector<std::string> storedLines() const {
        for (const HostSetting& h : HostStore::shared().allHosts())
            if (h.id == host.id) return h.bookMark;
        return {"no stored host"};
    }
    HostSetting host;
    HostSetting stored;
};

} // namespace

// The first flag takes the local folder and the second the remote one: remote alone gives an H
// line, local alone an L line, both a W line. The fourth call repeats the first, and its duplicate
// is kept.
TEST_F(BookmarkTest, AddWritesOnlyTheBookmarksOfTheStoredHost) {
    BookmarkCommands::addBookmark(window, false, true);
    BookmarkCommands::addBookmark(window, true, false);
    BookmarkCommands::addBookmark(window, true, true);
    BookmarkCommands::addBookmark(window, false, true);
    const std::vector<std::string> expected = {"H /first", "H /pub/日本", "L " + folder.string(),
                                               "W " + folder.string() + " <> /pub/日本", "H /pub/日本"};
    EXPECT_EQ(window.currentHost->bookMark, expected);
    EXPECT_EQ(storedLines(), expected);
    for (const HostSetting& h : HostStore::shared().allHosts())
        EXPECT_EQ(h.hostName, "Renamed meanwhile") << "the rest of the stored host is left as it is";

    // Only the connected flag changes; the current host stays set, so its list can still be
    // checked for the same five entries.
    window.sessionState.connected = false;
    BookmarkCommands::addBookmark(window, false, true);
    EXPECT_EQ(window.currentHost->bookMark.size(), expected.size()) << "nothing without a connection";
}

TEST_F(BookmarkTest, ListDialogChangesAreKeptEvenWhenCancelled) {
    window.currentHost->bookMark = {"H /a", "H /b", "H /c"};
    // Builds a step that makes one row both current and selected, replacing the earlier selection.
    const auto select = [](int row) {
        return [row](RCDialogController& dialog) {
            auto* list = dialog.view()->control<QTreeView>("BMARK_LIST");
            list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect |
                                                        QItemSelectionModel::Rows);
        };
    };
    // Emits the dialog's signal directly, so the command's handler runs without a real click.
    const auto press = [](RCDialogController& dialog, const std::string& id) {
        emit dialog.otherButtonPressed(id);
    };
    // The scripts are used in the order the dialogs open: BMARK_NEW opens the edit dialog from
    // inside the list dialog's step, and that takes the second script.
    ScriptedDialogs dialogs;
    dialogs.add({"bmark_dlg", "IDCANCEL", {}, {}, [&](RCDialogController& d) {
                     select(2)(d);
                     press(d, "BMARK_UP");   // a c b, c selected
                     press(d, "BMARK_NEW");  // a c b /new, c still selected
                     press(d, "BMARK_DEL");  // a b /new, b selected in c's place
                     press(d, "BMARK_DOWN"); // a /new b
                     // In Qt, clearSelection leaves the current index in place, so the delete that
                     // follows must go by the selection; going by the current row would remove
                     // "/b".
                     d.view()->control<QTreeView>("BMARK_LIST")->selectionModel()->clearSelection();
                     press(d, "BMARK_DEL"); // without a selection: nothing
                     press(d, "BMARK_JUMP");
                 }});
    dialogs.add({"bmark_edit_dlg", "IDOK", {{"BEDIT_LOCAL", ""}, {"BEDIT_REMOTE", "/new"}}});
    BookmarkCommands::editBookmarks(window);
    // Shows that the edit dialog really opened, since otherwise its script would be left over.
    EXPECT_TRUE(dialogs.allUsed());
    EXPECT_EQ(window.currentHost->bookMark, (std::vector<std::string>{"H /a", "H /new", "H /b"}));
    EXPECT_EQ(storedLines(), window.currentHost->bookMark);
}

// BMARK_SET opens the first edit dialog, confirmed with both fields empty, and BMARK_NEW the
// second, which is cancelled. Neither may change the list.
TEST_F(BookmarkTest, EditEntryKeepsTheOldOneWhenLeftEmpty) {
    window.currentHost->bookMark = {"W /l <> /r"};
    ScriptedDialogs dialogs;
    dialogs.add({"bmark_dlg", "IDOK", {}, {}, [](RCDialogController& d) {
                     auto* list = d.view()->control<QTreeView>("BMARK_LIST");
                     list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                                             QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
                     emit d.otherButtonPressed("BMARK_SET");
                     emit d.otherButtonPressed("BMARK_NEW");
                 }});
    dialogs.add({"bmark_edit_dlg", "IDOK", {{"BEDIT_LOCAL", ""}, {"BEDIT_REMOTE", ""}}});
    dialogs.add({"bmark_edit_dlg", "IDCANCEL", {{"BEDIT_REMOTE", "/ignored"}}});
    BookmarkCommands::editBookmarks(window);
    // Index 1 is the first edit dialog, after the list dialog at 0. The values are those it opened
    // with, before the script emptied the fields.
    EXPECT_EQ(dialogs.shown(1, "BEDIT_LOCAL"), "/l");
    EXPECT_EQ(dialogs.shown(1, "BEDIT_REMOTE"), "/r");
    EXPECT_EQ(window.currentHost->bookMark, std::vector<std::string>{"W /l <> /r"});
}

TEST_F(BookmarkTest, MenuListsTheBookmarksAndJumpsToTheLocalFolder) {
    const auto other = folder / "other";
    std::filesystem::create_directories(other);
    window.currentHost->bookMark = {"L " + other.string(), "L /does/not/exist", "L "};
    QMenu menu;
    menu.addAction("Add")->setData(QString("MENU_BMARK_ADD"));
    BookmarkCommands::fillMenu(window, menu);
    BookmarkCommands::fillMenu(window, menu);
    // One fixed action and three bookmarks make 4; if the second fill appended, there would be 7.
    // Bookmark n is thus at action n + 1.
    ASSERT_EQ(menu.actions().size(), 4) << "opening again replaces the entries";
    EXPECT_EQ(menu.actions()[1]->text().toStdString(), "L " + other.string());
    EXPECT_EQ(menu.actions()[3]->text().toStdString(), "L ");
    menu.actions()[1]->trigger();
    EXPECT_EQ(window.localDir, other);
    menu.actions()[2]->trigger();
    EXPECT_EQ(window.localDir, other) << "a missing folder changes nothing";
    window.currentHost->bookMark.clear();
    // This action stands for the third bookmark of a list that is now empty, so triggering it must
    // neither read past the end nor move the local folder.
    menu.actions()[3]->trigger(); // the list changed since the menu was built
    EXPECT_EQ(window.localDir, other);

    window.currentHost->bookMark = {"H /R&D"};
    BookmarkCommands::fillMenu(window, menu);
    // Qt takes a single "&" in an action's text as the mark of a shortcut letter, and a doubled
    // one as the character itself.
    EXPECT_EQ(menu.actions().back()->text().toStdString(), "H /R&&D") << "an \"&\" is shown, not a mnemonic";
}
