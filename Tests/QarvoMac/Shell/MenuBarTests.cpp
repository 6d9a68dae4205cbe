// The menu bar from the resource script: accelerators, popup identifiers, the Edit, language and
// update items, and no key sequence shared by two enabled actions.
#include "QarvoMac/ScriptedSeams.h"
#include "Shell/AppUpdater.h"
#include "Shell/LanguageMenu.h"
#include "Shell/MainMenuBar.h"
#include "Shell/MenuAccelerator.h"
#include "TempDir.h"

#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace qarvo {
namespace {

// Each row is parsed on its own. A modifier word in the wrong case is dropped but its key
// survives, so "ctrl+x" gives plain X. A known modifier with no key after it, or a function key
// name that does not resolve, gives the empty sequence.
TEST(MenuAccelerator, TurnsWindowsAcceleratorTextIntoKeys) {
    const struct {
        const char* text;
        QKeySequence expected;
    } cases[] = {
        {"Ctrl+Shift+N", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {"Alt+F4", QKeySequence(Qt::ALT | Qt::Key_F4)},
        {"F10", QKeySequence(Qt::Key_F10)},
        {"Ctrl+Del", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {"Del", QKeySequence(Qt::Key_Delete)},
        // The modifier words count only as written.
        {"ctrl+x", QKeySequence(Qt::Key_X)},
        {"F", QKeySequence(Qt::Key_F)},
        {"Fx", QKeySequence()},
        {"F99", QKeySequence()},
        {"Ctrl+", QKeySequence()},
        {"", QKeySequence()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MenuAccelerator::parse(c.text), c.expected);
    }
    // The key is the part of the caption after the tab; a caption without a tab yields the empty
    // sequence.
    EXPECT_EQ(MenuAccelerator::fromCaption("&Open\tCtrl+O"), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(MenuAccelerator::fromCaption("&Open"), QKeySequence());
}

// A menu bar built from one script, with the command ids it reports. The order of the members
// matters: seams comes first because updater and language are constructed from it, and bar comes
// after all three so that it is destroyed before them.
struct BuiltBar {
    test::ScriptedSeams seams;
    AppUpdater updater{seams.seams()};
    LanguageMenu language{seams.seams(), [] {}};
    QMenuBar bar;
    std::vector<std::string> commands;

    // The callback captures this and appends to commands, so the object must stay where it was
    // constructed while its actions can fire.
    explicit BuiltBar(const RCResource& script) {
        MainMenuBar::build(
            &bar, script, [this](const std::string& id) { commands.push_back(id); }, language, updater);
    }
    // Every top-level action must own a menu, since its menu pointer is used unchecked.
    std::vector<QString> menuNames() const {
        std::vector<QString> names;
        for (QAction* action : bar.actions())
            names.push_back(action->menu()->objectName());
        return names;
    }
    QMenu* menu(const QString& name) const { return bar.findChild<QMenu*>(name); }
    // Searches the whole bar, submenus included, by the id stored in the action's data; returns
    // null when no action carries it.
    QAction* command(const std::string& id) const {
        for (QAction* action : bar.findChildren<QAction*>())
            if (action->data().toString().toStdString() == id) return action;
        return nullptr;
    }
};

TEST(MainMenuBar, NamesPopupsByPositionAndIgnoresTopLevelItems) {
    std::string text = "main_menu MENU\nBEGIN\n    MENUITEM \"Stray\", MENU_HELP\n    MENUITEM SEPARATOR\n";
    // The doubled backslash leaves a literal \t in the script text, as a resource file would have
    // it, not a tab character.
    for (int index = 0; index < 9; ++index)
        text += "    POPUP \"P" + std::to_string(index) + "\"\n    BEGIN\n        MENUITEM \"&Item" +
                std::to_string(index) + "\\tCtrl+" + std::to_string(index) + "\", MENU_ITEM" +
                std::to_string(index) + "\n    END\n";
    text += "END\n";
    const RCResource script(text);
    BuiltBar built(script);
    // Nine script popups give ten menus, because edit is not taken from the script but placed
    // third. P1 is therefore command, P2 bookmark and P6 help; past the fixed names the script
    // index is used, so P7 becomes menu7.
    const std::vector<QString> expected = {"connect", "command", "edit", "bookmark", "view",
                                           "tool",    "option",  "help", "menu7",    "menu8"};
    EXPECT_EQ(built.menuNames(), expected);
    // The last popup takes the update items; the options popup the language.
    EXPECT_EQ(built.menu("menu8")->actions().back()->text().toStdString(), "Automatically Check for Updates");
    EXPECT_NE(built.menu("option")->findChild<QMenu*>("language"), nullptr);
    QAction* item = built.command("MENU_ITEM3");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Item3");
    item->trigger();
    // Comparing the whole list also shows that building the bar reported no command and that one
    // trigger reports exactly one.
    EXPECT_EQ(built.commands, std::vector<std::string>{"MENU_ITEM3"});
}

TEST(MainMenuBar, AScriptWithoutTheMenuStillOffersLanguageAndUpdates) {
    const RCResource script("");
    BuiltBar built(script);
    // This must be an ASSERT, because front() below needs a non-empty list.
    ASSERT_EQ(built.bar.actions().size(), 1);
    QMenu* only = built.bar.actions().front()->menu();
    EXPECT_NE(only->findChild<QMenu*>("language"), nullptr);
    EXPECT_EQ(only->actions().back()->text().toStdString(), "Automatically Check for Updates");
}

TEST(MainMenuBar, BuildsTheShippedMenusWithFixedTitlesAndDistinctKeys) {
    BuiltBar built(RCResource::shared());
    EXPECT_EQ(built.menuNames(), (std::vector<QString>{"connect", "command", "edit", "bookmark", "view",
                                                       "tool", "option", "help"}));
    EXPECT_EQ(built.command("MENU_ABOUT")->text().toStdString(), "About Qarvo Mac...");
    EXPECT_EQ(built.command("MENU_CONNECT")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(built.command("MENU_DELETE")->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(built.command("MENU_DOWNLOAD_AS")->shortcut(), QKeySequence());
    // Two enabled actions with one key would make Qt fire neither.
    std::map<QKeySequence, QString> owners;
    for (QAction* action : built.bar.findChildren<QAction*>()) {
        if (action->shortcut().isEmpty() || !action->isEnabled()) continue;
        // When the key is already taken, emplace leaves the map unchanged and returns the earlier
        // entry, so the message can name both actions.
        const auto [owner, fresh] = owners.emplace(action->shortcut(), action->text());
        EXPECT_TRUE(fresh) << action->shortcut().toString().toStdString() << " on "
                           << action->text().toStdString() << " and " << owner->second.toStdString();
    }
    // The Edit menu keeps its keys except where the script uses them (Ctrl+A selects the list).
    QMenu* edit = built.menu("edit");
    ASSERT_NE(edit, nullptr);
    std::map<std::string, QKeySequence> editKeys;
    for (QAction* action : edit->actions())
        editKeys[action->text().toStdString()] = action->shortcut();
    EXPECT_EQ(editKeys["Copy"], QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(editKeys["Select All"], QKeySequence());
}

TEST(MainMenuBar, TheJapaneseScriptHasTheSameMenusAndDistinctKeys) {
    // The Japanese script is read by path, so the result does not hang on the language the tests
    // run in.
    const RCResource japanese(test::readFile(RCResource::scriptURL(true)));
    BuiltBar built(japanese);
    EXPECT_EQ(built.menuNames().size(), 8u);
    std::set<QKeySequence> keys;
    for (QAction* action : built.bar.findChildren<QAction*>()) {
        // Actions without a key are skipped, as they would all collide on the empty sequence.
        // Disabled actions count here, which is stricter than the check on the shared script.
        if (!action->shortcut().isEmpty()) {
            EXPECT_TRUE(keys.insert(action->shortcut()).second);
        }
    }
}

} // namespace
} // namespace qarvo
