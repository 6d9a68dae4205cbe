/*
 * Drives the host list dialog through its button commands, selection and modal answers, then
 * checks the tree it shows, the tree it wrote and the passwords it left in the keychain. Trees are
 * written as text: a bare word is a host, and G[b c] is a group holding two hosts. The fixture
 * turns such text into the store's nodes and opens a dialog on them; describe() turns the result
 * back into text for comparison. Answers to windows that the dialog opens have to be queued before
 * the action that opens them, because that action returns only when the window has closed.
 */
#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogView.h"
#include "HostDialogs/HostListDialog.h"
#include "HostDialogs/HostTreeModel.h"
#include "HostTrees.h"
#include "Platform/UserDefaults.h"
#include "Recorders.h"
#include "Settings/Keychain.h"
#include "TempDir.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace qarvo;
using namespace qarvo::test;

namespace {

// Members are built in the order written and destroyed in reverse, so the directory exists before
// the two stores take its path, and the dialog goes before the stores, seams and network it was
// given.
class HostListTest : public ::testing::Test {
protected:
    TempDir dir{"qarvo-hostlist"};
    HostStore hosts{dir.path()};
    OptionStore options{dir.path()};
    ScriptedSeams seams;
    FakeNetwork network;
    std::unique_ptr<HostListDialog> dialog;

    // The last host is kept in defaults shared by the whole process, so a value left here would
    // decide the opening selection of a later test.
    void TearDown() override { UserDefaults::shared().remove(HostListDialog::lastHostKey); }

    DialogEnvironment environment() { return {hosts, options, seams.seams(), network}; }

    // Replaces the tree in memory and builds a new dialog on it. A new dialog picks a row by
    // itself, so an empty name has to clear the selection to get the state with nothing chosen. A
    // given name must exist in the tree, or select() receives a null item.
    HostListDialog& open(const std::string& text, const std::string& selected = "") {
        hosts.nodes = tree(text);
        dialog = std::make_unique<HostListDialog>(true, environment());
        if (selected.empty())
            dialog->outline()->selectionModel()->clearSelection();
        else
            dialog->select(item(selected));
        return *dialog;
    }

    // Walks the tree with a stack of lists, comparing titles and queueing child lists as it goes.
    // With equal titles in one list the earlier one is returned, so the copy in "a a" has to be
    // reached by position. The pointer belongs to the dialog's tree and ends with the item.
    HostTreeItem* item(const std::string& title) const {
        std::vector<const HostTreeItem::List*> pending = {&dialog->roots()};
        while (!pending.empty()) {
            const HostTreeItem::List* list = pending.back();
            pending.pop_back();
            for (const auto& entry : *list) {
                if (entry->title() == title) return entry.get();
                pending.push_back(&entry->children);
            }
        }
        return nullptr;
    }

    // The group must be in the tree, since a missing one passes null to indexOf(). The cast holds
    // as long as the outline shows a HostTreeModel directly, with no proxy between.
    bool expanded(const std::string& group) const {
        auto* model = static_cast<HostTreeModel*>(dialog->outline()->model());
        return dialog->outline()->isExpanded(model->indexOf(item(group)));
    }

    std::string selected() const {
        const HostTreeItem* chosen = dialog->selectedItem();
        return chosen ? chosen->title() : "";
    }

    // The tree as the host file holds it now.
    std::string saved() const {
        // A second store on the same directory loads the file again, so an edit made in memory but
        // not written shows up as a difference.
        HostStore reread(dir.path());
        return describe(reread.nodes);
    }

    // Answers the next host settings window: names the host, types the password, presses OK or Cancel.
    static void answerHostSettings(const std::string& name, const std::string& password, bool ok = true) {
        // The values are captured by copy because the callback runs later, once the window is up.
        // An empty name leaves the name field alone, while an empty password is typed and so
        // clears that field.
        whenModal([name, password, ok](QWidget* window) {
            if (auto* field = window->findChild<QLineEdit*>("HSET_HOST"); field && !name.empty())
                field->setText(QString::fromStdString(name));
            if (auto* field = window->findChild<QLineEdit*>("HSET_PASS"))
                field->setText(QString::fromStdString(password));
            const QString title = ok ? "OK" : "Cancel";
            // Direct children only, so a button with the same title deeper inside a page isn't
            // pressed.
            for (QPushButton* button : window->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
                if (button->text() == title) button->click();
        });
    }
};

TEST_F(HostListTest, OpensAtTheLastHostChosenWithItsGroupsExpanded) {
    hosts.nodes = tree("a G1[G2[G3[x] y]] z");
    // Stored before the dialog is built, since the selection is expected right after construction.
    UserDefaults::shared().set(HostListDialog::lastHostKey, idOf(hosts.nodes, "x"));
    dialog = std::make_unique<HostListDialog>(true, environment());
    EXPECT_EQ(selected(), "x");
    for (const char* group : {"G1", "G2", "G3"})
        EXPECT_TRUE(expanded(group)) << group;

    // An id that matches no host falls back to the first row, and the groups then start closed.
    UserDefaults::shared().set(HostListDialog::lastHostKey, "no such id");
    dialog = std::make_unique<HostListDialog>(true, environment());
    EXPECT_EQ(selected(), "a");
    EXPECT_FALSE(expanded("G1"));
}

TEST_F(HostListTest, EmptyTreeSelectsNothingRefusesOKAndIsSavedOnCancel) {
    open("");
    EXPECT_EQ(dialog->selectedItem(), nullptr);
    // With nothing selected there is no host to return, so OK is refused while Cancel passes.
    EXPECT_FALSE(dialog->shouldClose("IDOK"));
    EXPECT_TRUE(dialog->shouldClose("IDCANCEL"));
    ScriptedDialogs script;
    script.press("hostlist_dlg", "IDCANCEL");
    EXPECT_FALSE(dialog->runModal());
    // No edit was made, yet leaving with Cancel must still have written the file.
    EXPECT_TRUE(std::filesystem::exists(hosts.fileURL()));
}

TEST_F(HostListTest, OKClosesOnlyOnAHostAndRemembersIt) {
    open("a G[b]", "G");
    EXPECT_FALSE(dialog->shouldClose("IDOK"));
    dialog->doubleClicked(); // on a group: nothing
    // The controller's result is still IDCANCEL, so the double click on a group did not answer the
    // dialog.
    EXPECT_EQ(dialog->controller().result, "IDCANCEL");

    ScriptedDialogs script;
    // Runs while runModal() is waiting: it moves the selection from the group to the host b and
    // then answers OK, which is now accepted.
    script.on("hostlist_dlg", [this](RCDialogController&) {
        dialog->select(item("b"));
        return std::string("IDOK");
    });
    const std::optional<HostSetting> chosen = dialog->runModal();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->hostName, "b");
    // The id is remembered rather than the name, so a renamed host or two hosts of one name can
    // still be told apart.
    EXPECT_EQ(UserDefaults::shared().string(HostListDialog::lastHostKey), chosen->id);
}

TEST_F(HostListTest, DoubleClickOnAHostClosesAsOK) {
    open("a b", "b");
    // Called without runModal(), so the result read next is what the double click itself left in
    // the controller.
    dialog->doubleClicked();
    EXPECT_EQ(dialog->controller().result, "IDOK");
    EXPECT_FALSE(dialog->controller().shouldClose);
}

// The user opens one group with the keyboard and leaves another closed; every edit of the tree by
// its buttons, and a double click on a group, leave both as they were.
TEST_F(HostListTest, GroupsStayAsTheUserLeftThem) {
    open("a G[b] H[c] d", "G");
    // Shown so that key and mouse events reach a laid-out outline and visualRect() gives the real
    // place of a row.
    dialog->controller().window()->show();
    // The right arrow opens the current row, which is G because open() selected it.
    QTest::keyClick(dialog->outline(), Qt::Key_Right);
    ASSERT_TRUE(expanded("G"));
    const auto press = [this](const std::string& selection, const char* button) {
        dialog->select(item(selection));
        QTest::mouseClick(dialog->controller().view()->control(button), Qt::LeftButton);
    };
    ScriptedDialogs script;
    script.press("hostdel_dlg", "IDOK");
    // Together these leave the tree as it began: the copy makes a second a, the deletion removes
    // one of the two, and d down and a up are moves at the ends that change nothing. That is why
    // the tree expected after HOST_NEW is the first one with new after d.
    const std::vector<std::pair<std::string, const char*>> edits = {
        {"a", "HOST_COPY"}, {"a", "HOST_DEL"}, {"d", "HOST_DOWN"}, {"a", "HOST_UP"}};
    for (const auto& [selection, button] : edits) {
        SCOPED_TRACE(button);
        press(selection, button);
        EXPECT_TRUE(expanded("G"));
        EXPECT_FALSE(expanded("H"));
    }
    answerHostSettings("new", "");
    press("d", "HOST_NEW");
    EXPECT_EQ(describe(dialog->roots()), "a G[b] H[c] d new");
    EXPECT_TRUE(expanded("G"));
    EXPECT_FALSE(expanded("H"));

    dialog->select(item("G"));
    const QRect row = dialog->outline()->visualRect(
        static_cast<HostTreeModel*>(dialog->outline()->model())->indexOf(item("G")));
    // A double click normally toggles a branch in a QTreeView, so G would close here if the dialog
    // left that behaviour on.
    QTest::mouseClick(dialog->outline()->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(dialog->outline()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(expanded("G"));
    EXPECT_EQ(dialog->controller().result, "IDCANCEL");
}

TEST_F(HostListTest, ChangesMadeBeforeCancelStayAndTheLastHostIsKept) {
    UserDefaults::shared().set(HostListDialog::lastHostKey, "kept");
    open("a");
    ScriptedDialogs script;
    script.input("group_dlg", "New group");
    script.on("hostlist_dlg", [this](RCDialogController& list) {
        // With no selection the group goes to the end of the top level. The edit is written at
        // once, so the Cancel that follows doesn't undo it, and only OK would replace the
        // remembered host.
        emit list.view()->buttonPressed("HOST_FOLDER");
        return std::string("IDCANCEL");
    });
    EXPECT_FALSE(dialog->runModal());
    EXPECT_EQ(dialog->result(), "IDCANCEL");
    EXPECT_EQ(saved(), "a New group[]");
    EXPECT_EQ(UserDefaults::shared().string(HostListDialog::lastHostKey), "kept");
}

// One row of the table: the tree and the selected title (empty for none), the button pressed, and
// the tree wanted afterwards.
struct InsertCase {
    std::string tree, selection, command, expected;
};

// A new host goes to the end of a selected group or right after a selected host. A new group goes
// right after the selection even when that is a group, so G in "a G[b] c" gives "a G[b] N[] c" and
// not a group inside G. With no selection both go to the end of the top level.
TEST_F(HostListTest, NewHostsAndGroupsLandBesideOrInsideTheSelection) {
    const std::vector<InsertCase> cases = {
        {"a b", "", "HOST_NEW", "a b n"},
        {"a G[b]", "G", "HOST_NEW", "a G[b n]"},
        {"a G[b c]", "b", "HOST_NEW", "a G[b n c]"},
        {"a G[b] c", "G", "HOST_FOLDER", "a G[b] N[] c"},
        {"a G[b c]", "b", "HOST_FOLDER", "a G[b N[] c]"},
        {"a", "", "HOST_FOLDER", "a N[]"},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.tree + " / " + c.selection + " / " + c.command);
        open(c.tree, c.selection);
        ScriptedDialogs script;
        // The two commands ask for a name in different windows, so each needs its own kind of
        // queued answer before the button is handled.
        if (c.command == "HOST_NEW")
            answerHostSettings("n", "");
        else
            script.input("group_dlg", "N");
        dialog->handleButton(c.command);
        EXPECT_EQ(describe(dialog->roots()), c.expected);
        EXPECT_EQ(saved(), c.expected);
        const std::string added = c.command == "HOST_NEW" ? "n" : "N";
        EXPECT_EQ(selected(), added);
        // G starts closed in these cases, so its groups must have been opened for the new row to
        // be visible.
        for (HostTreeItem* group : item(added)->ancestors())
            EXPECT_TRUE(expanded(group->groupName));
    }
}

TEST_F(HostListTest, GroupNamesAreTakenAsTypedAndAnEmptyNewNameIsRefused) {
    open("G[a]", "G");
    ScriptedDialogs script;
    script.input("group_dlg", "");
    dialog->handleButton("HOST_FOLDER");
    EXPECT_EQ(describe(dialog->roots()), "G[a]");
    script.input("group_dlg", "  ");
    dialog->handleButton("HOST_FOLDER");
    // Two spaces count as a name. The text shows three in a row: the separator between entries and
    // then the two of the name.
    EXPECT_EQ(describe(dialog->roots()), "G[a]   []");
    dialog->select(item("G"));
    // On a group HOST_SET asks with the same window, filled with the present name. Unlike a new
    // group, an existing one may be given an empty name, so G[a] becomes [a].
    script.on("group_dlg", [](RCDialogController& rename) {
        EXPECT_EQ(rename.view()->text("INP_INPSTR"), "G");
        rename.view()->setText("INP_INPSTR", "");
        return std::string("IDOK");
    });
    dialog->handleButton("HOST_SET");
    EXPECT_EQ(saved(), "[a]   []");
}

struct MoveCase {
    std::string tree, selection, command, expected;
};

// A host moving down enters the group below it at the top, and one leaving a group lands beside
// it: a in "a G[b c] d" goes to "G[a b c] d", and up again returns it. A group swaps places with a
// neighbouring group instead of entering it, and at the edge of its parent it steps out, so
// "O[G[x]]" gives "O[] G[x]" going down and "G[x] O[]" going up. At the ends of the top level
// nothing moves.
TEST_F(HostListTest, MovesPassHostsThroughGroupsButNeverPutAGroupInAnother) {
    const std::vector<MoveCase> cases = {
        {"a G[b c] d", "a", "HOST_DOWN", "G[a b c] d"},
        {"G[a b c] d", "a", "HOST_UP", "a G[b c] d"},
        {"G[b c] d", "c", "HOST_DOWN", "G[b] c d"},
        {"a G[b c]", "b", "HOST_DOWN", "a G[c b]"},
        {"G[x] d", "d", "HOST_UP", "G[x d]"},
        {"G[x] H[y]", "H", "HOST_UP", "H[y] G[x]"},
        {"G[x] H[y]", "G", "HOST_DOWN", "H[y] G[x]"},
        {"O[G[x] a]", "G", "HOST_DOWN", "O[a G[x]]"},
        {"O[G[x]]", "G", "HOST_DOWN", "O[] G[x]"},
        {"O[G[x]]", "G", "HOST_UP", "G[x] O[]"},
        {"a b", "a", "HOST_UP", "a b"},
        {"a b", "b", "HOST_DOWN", "a b"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.tree + " / " + c.selection + " / " + c.command);
        open(c.tree, c.selection);
        dialog->handleButton(c.command);
        EXPECT_EQ(describe(dialog->roots()), c.expected);
        // The cases share one directory, so the file has to be rewritten even when the move
        // changes nothing, as with a going up in "a b"; otherwise it would still hold the previous
        // case's tree.
        EXPECT_EQ(saved(), c.expected);
        EXPECT_EQ(selected(), c.selection);
        for (HostTreeItem* group : item(c.selection)->ancestors())
            EXPECT_TRUE(expanded(group->groupName));
    }
}

TEST_F(HostListTest, MovedHostsKeepTheirRecordsAndTheSavedTreeReadsBackEqual) {
    open("a G[b H[c]] d", "a");
    // Six steps carry a right through: top of G, past b, top of H, past c, out of H, out of G,
    // ending just before d.
    for (int step = 0; step < 6; ++step)
        dialog->handleButton("HOST_DOWN");
    EXPECT_EQ(describe(dialog->roots()), "G[b H[c]] a d");
    HostStore reread(dir.path());
    // Compares whole nodes, since describe() shows titles and would miss a lost field or a changed
    // id.
    EXPECT_EQ(reread.nodes, HostTreeItem::makeNodes(dialog->roots()));
}

TEST_F(HostListTest, PasswordsFollowCopiesAndGoWithDeletedHosts) {
    open("a G[b c S[d]] e", "a");
    // Passwords are filed under the host's id, so a copy needs an entry of its own and a rename
    // needs no change.
    for (const char* name : {"a", "b", "c", "d", "e"})
        Keychain::setPassword(std::string("pw-") + name, item(name)->host->id);
    const std::string sourceId = item("a")->host->id;

    dialog->handleButton("HOST_COPY");
    EXPECT_EQ(describe(dialog->roots()), "a a G[b c S[d]] e");
    const HostTreeItem* copy = dialog->roots()[1].get();
    EXPECT_NE(copy->host->id, sourceId);
    EXPECT_EQ(copy->host->hostAdrs, "a.example.net");
    EXPECT_EQ(Keychain::password(copy->host->id), "pw-a");

    ScriptedDialogs script;
    script.press("hostdel_dlg", "IDOK");
    // Chosen by position because both hosts are now called a; the first is the original, and its
    // copy was placed right after it.
    dialog->select(dialog->roots()[0].get());
    dialog->handleButton("HOST_DEL");
    EXPECT_EQ(Keychain::password(sourceId), std::nullopt);
    EXPECT_EQ(Keychain::password(copy->host->id), "pw-a");

    // Read now, because the items are gone once the group is deleted. The id of d stands for a
    // host one group deeper, whose password must go too.
    const std::string b = item("b")->host->id, c = item("c")->host->id, d = item("d")->host->id;
    script.press("groupdel_dlg", "IDCANCEL");
    dialog->select(item("G"));
    dialog->handleButton("HOST_DEL");
    EXPECT_EQ(saved(), "a G[b c S[d]] e");
    script.press("groupdel_dlg", "IDOK");
    // The cancelled deletion left G selected, so the same command can be given again directly.
    dialog->handleButton("HOST_DEL");
    EXPECT_EQ(saved(), "a e");
    for (const std::string& id : {b, c, d})
        EXPECT_EQ(Keychain::password(id), std::nullopt);
    EXPECT_EQ(Keychain::password(item("e")->host->id), "pw-e");
}

TEST_F(HostListTest, SettingsOfAHostReadAndWriteItsPasswordAndAlwaysSave) {
    open("a", "a");
    const std::string id = item("a")->host->id;
    Keychain::setPassword("old", id);
    // Removed so that its presence after the cancelled window can come only from a new save.
    std::filesystem::remove(hosts.fileURL());

    answerHostSettings("renamed", "typed", false);
    dialog->handleButton("HOST_SET");
    EXPECT_TRUE(std::filesystem::exists(hosts.fileURL())); // saved though cancelled
    EXPECT_EQ(saved(), "a");
    EXPECT_EQ(Keychain::password(id), "old");

    // An empty password accepted with OK deletes the entry: the keychain then returns nothing, not
    // an empty string.
    answerHostSettings("renamed", "");
    dialog->handleButton("HOST_SET");
    EXPECT_EQ(saved(), "renamed");
    EXPECT_EQ(Keychain::password(id), std::nullopt);
}

TEST_F(HostListTest, NewHostsStartFromTheDefaultHostSettings) {
    open("a");
    hosts.defaultSetting.port = 2121;
    // A bookmark in the defaults is there to show that a new host doesn't inherit it, although it
    // does inherit the port.
    hosts.defaultSetting.bookMark = {"/kept/out"};
    whenModal([](QWidget* window) {
        EXPECT_EQ(window->windowTitle(), "Default Host Settings");
        window->findChild<QLineEdit*>("HSET_PORT")->setText("990");
        for (QPushButton* button : window->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
            if (button->text() == "OK") button->click();
    });
    dialog->handleButton("HOST_SET_DEFAULT");
    // The store is read again from disk, so this shows that 990 replaced the 2121 set in memory
    // and was written.
    EXPECT_EQ(HostStore(dir.path()).defaultSetting.port, 990);

    answerHostSettings("n", "secret");
    dialog->handleButton("HOST_NEW");
    const HostSetting made = *item("n")->host;
    EXPECT_EQ(made.port, 990);
    EXPECT_TRUE(made.bookMark.empty());
    // The defaults carry an id too. A new host sharing it would share its password entry as well.
    EXPECT_NE(made.id, hosts.defaultSetting.id);
    EXPECT_EQ(Keychain::password(made.id), "secret");
}

TEST_F(HostListTest, HelpOpensTheManual) {
    open("a");
    dialog->handleButton("9");
    // The opener in the seams records the request; the number of requests is checked, not what was
    // opened.
    ASSERT_EQ(seams.opener->opened.size(), 1u);
}

} // namespace

namespace {

TEST_F(HostListTest, RowsShowTitlesAndFolderIconsThatFollowTheExpansion) {
    open("a E[]", "E");
    HostTreeItem* host = item("a");
    // Without a name the row falls back to the host's address.
    host->host->hostName.clear();
    auto* model = static_cast<HostTreeModel*>(dialog->outline()->model());
    EXPECT_EQ(model->data(model->indexOf(host), Qt::DisplayRole).toString(), "a.example.net");
    const QModelIndex group = model->indexOf(item("E"));
    // An empty group still claims to have children although its row count is 0, so the view treats
    // it as something that can be opened.
    EXPECT_TRUE(model->hasChildren(group));
    ASSERT_EQ(HostTreeModel::icons().size(), 3u);
    // QIcon has no comparison operator, but copies of one icon share its cache key.
    const auto icon = [&](const QModelIndex& index) {
        return model->data(index, Qt::DecorationRole).value<QIcon>().cacheKey();
    };
    EXPECT_EQ(icon(group), HostTreeModel::icons()[0].cacheKey());
    // Expanding in the view changes the icon the model returns, from the closed folder at 0 to the
    // open one at 1; a host uses 2.
    dialog->outline()->expand(group);
    EXPECT_EQ(icon(group), HostTreeModel::icons()[1].cacheKey());
    EXPECT_EQ(model->rowCount(group), 0);
    EXPECT_EQ(icon(model->indexOf(host)), HostTreeModel::icons()[2].cacheKey());
}

} // namespace
