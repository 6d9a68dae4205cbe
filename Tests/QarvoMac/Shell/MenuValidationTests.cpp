// Which menu items are enabled and checked for a window state, and what a chosen item does while
// a modal dialog runs.
#include "Shell/MenuBuilder.h"
#include "Shell/MenuValidation.h"

#include <QMenu>
#include <gtest/gtest.h>

namespace qarvo {
namespace {

using Place = MenuValidation::Place;
const Place menuBar{"Command", true};
const Place localMenu{"local", false};
const Place remoteMenu{"remote", false};

MenuState connectedWith(bool activeRemote, bool local, bool remote) {
    MenuState state;
    state.connected = true;
    state.activeRemote = activeRemote;
    state.localHasSelection = local;
    state.remoteHasSelection = remote;
    return state;
}

TEST(MenuValidation, EnablesEachGroupByConnectionSelectionAndPane) {
    MenuState idle;
    MenuState localSelected = idle;
    localSelected.localHasSelection = true;
    MenuState remoteActiveSelected = idle;
    remoteActiveSelected.activeRemote = true;
    remoteActiveSelected.remoteHasSelection = true;
    MenuState moveOff = connectedWith(true, false, true);
    moveOff.moveMode = 2;
    MenuState tandem = connectedWith(true, false, false);
    tandem.tandemHost = true;
    MenuState busy = connectedWith(false, true, true);
    busy.busy = true;

    const struct {
        const char* id;
        Place place;
        MenuState state;
        bool enabled;
    } cases[] = {
        {"MENU_DELETE", menuBar, localSelected, true},
        {"MENU_DELETE", menuBar, remoteActiveSelected, false},
        {"MENU_DELETE", menuBar, connectedWith(true, false, true), true},
        {"MENU_RENAME", menuBar, idle, false},
        {"MENU_MKDIR", menuBar, idle, true},
        {"MENU_MKDIR", menuBar, remoteActiveSelected, false},
        {"MENU_FILESIZE", menuBar, connectedWith(true, false, false), true},
        {"MENU_UPLOAD_ALL", menuBar, connectedWith(false, false, false), true},
        {"MENU_UPLOAD_ALL", menuBar, idle, false},
        {"MENU_UPLOAD", menuBar, connectedWith(false, false, false), false},
        {"MENU_UPLOAD", menuBar, connectedWith(true, true, false), true},
        // The menu bar's download works whichever pane is active; the local pane's menu does not.
        {"MENU_DOWNLOAD", menuBar, connectedWith(false, false, true), true},
        {"MENU_DOWNLOAD_AS", localMenu, connectedWith(false, false, true), false},
        {"MENU_DOWNLOAD_AS_FILE", remoteMenu, connectedWith(false, false, true), true},
        {"MENU_DOWNLOAD", localMenu, connectedWith(true, false, true), true},
        {"MENU_DOWNLOAD", menuBar, connectedWith(true, false, false), false},
        {"MENU_CHMOD", menuBar, connectedWith(false, false, true), false},
        {"MENU_CHMOD", menuBar, connectedWith(true, false, true), true},
        {"MENU_REMOTE_MOVE_UPDIR", menuBar, connectedWith(true, false, true), true},
        {"MENU_REMOTE_MOVE_UPDIR", menuBar, moveOff, false},
        {"MENU_SWITCH_OSS", menuBar, connectedWith(true, false, false), false},
        {"MENU_SWITCH_OSS", menuBar, tandem, true},
        {"MENU_BMARK_ADD", menuBar, idle, false},
        {"MENU_MIRROR_DOWNLOAD", menuBar, connectedWith(false, false, false), true},
        {"MENU_DISCONNECT", menuBar, idle, false},
        {"REFRESH_REMOTE", remoteMenu, connectedWith(false, false, false), true},
        {"MENU_CONNECT", menuBar, idle, true},
        {"MENU_EXIT", menuBar, busy, false},
        {"MENU_ABOUT", menuBar, busy, false},
        {"MENU_CONNECT", menuBar, busy, false},
        // Only the tool strips reach these; a menu item with one is always off.
        {"MENU_ABORT", menuBar, busy, false},
        {"MENU_ABORT", menuBar, idle, false},
        {"MENU_LOCAL_UPDIR", menuBar, idle, false},
        {"menu_connect", menuBar, idle, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id + (" in " + c.place.menuTitle));
        EXPECT_EQ(MenuValidation::validate(c.id, c.place, c.state).enabled, c.enabled);
    }
}

TEST(MenuValidation, ModalDialogsLeaveOnlyHelpAboutAndTheHostListPair) {
    for (const std::string& id : MenuValidation::menuIds()) {
        SCOPED_TRACE(id);
        MenuState other;
        other.modal = ModalState::Kind::other;
        MenuState hostList;
        hostList.modal = ModalState::Kind::hostList;
        const bool help = id == "MENU_HELP" || id == "MENU_HELP_TROUBLE" || id == "MENU_ABOUT";
        const bool hostListPair = id == "MENU_OPTION" || id == "MENU_EXIT";
        EXPECT_EQ(MenuValidation::validate(id, menuBar, other).enabled, help);
        EXPECT_EQ(MenuValidation::validate(id, menuBar, hostList).enabled, help || hostListPair);
        EXPECT_EQ(MenuValidation::route(id, ModalState::Kind::other),
                  help ? MenuValidation::Route::dispatchNow : MenuValidation::Route::ignore);
        EXPECT_EQ(MenuValidation::route(id, ModalState::Kind::hostList),
                  hostListPair ? MenuValidation::Route::stopHostListThenDispatch
                  : help       ? MenuValidation::Route::dispatchNow
                               : MenuValidation::Route::ignore);
        EXPECT_EQ(MenuValidation::route(id, ModalState::Kind::none), MenuValidation::Route::dispatchNow);
    }
    EXPECT_EQ(MenuValidation::menuIds().size(), 72u);
}

TEST(MenuValidation, CheckMarksFollowTheStateWhateverTheEnabling) {
    MenuState state;
    state.busy = true;
    state.syncMove = true;
    state.listReport = false;
    EXPECT_EQ(MenuValidation::validate("MENU_SYNC", menuBar, state).checked, true);
    EXPECT_EQ(MenuValidation::validate("MENU_DOTFILE", menuBar, state).checked, false);
    EXPECT_EQ(MenuValidation::validate("MENU_LIST", menuBar, state).checked, true);
    EXPECT_EQ(MenuValidation::validate("MENU_REPORT", menuBar, state).checked, false);
    EXPECT_EQ(MenuValidation::validate("MENU_TEXT", menuBar, state).checked, std::nullopt);
}

TEST(MenuValidation, AppliesToBuiltMenusByTheirPlace) {
    const std::vector<RCResource::MenuEntry> entries = {
        RCResource::MenuEntry::item("&Download", "MENU_DOWNLOAD"),
        RCResource::MenuEntry::item("&List", "MENU_LIST"),
    };
    QMenu bar("bar");
    QMenu* inBar = MenuBuilder::makeMenu(
        "Command", entries, [](const std::string&) {}, &bar);
    bar.addMenu(inBar);
    std::unique_ptr<QMenu> context(MenuBuilder::makeMenu(
        "local", entries, [](const std::string&) {}, nullptr));
    const MenuState state = connectedWith(false, false, true);
    MenuValidation::apply(bar.actions(), state);
    MenuValidation::apply(context->actions(), state);
    EXPECT_TRUE(inBar->actions()[0]->isEnabled());
    EXPECT_FALSE(context->actions()[0]->isEnabled());
    EXPECT_TRUE(inBar->actions()[1]->isChecked());
    EXPECT_TRUE(context->actions()[1]->isChecked());
}

} // namespace
} // namespace qarvo
