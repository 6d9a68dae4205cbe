/*
 * Turns a snapshot of the window state into enabled flags and check marks for command items, and
 * decides what a chosen item does under a modal dialog. apply walks the action tree, takes the
 * command id from an action's data and its place from placeOf, and writes the verdict of validate
 * back. validate tests the known ids, then the modal state, then busy, and leaves the per-command
 * conditions to enabledWhenFree. route shares the two modal id sets with validate, so an item
 * enabled under a dialog is also one that route lets through.
 */
#include "Shell/MenuValidation.h"

#include <QAction>
#include <QMenu>

namespace qarvo {

const std::set<std::string>& MenuValidation::menuIds() {
    // validate disables an id missing from this set before it looks at any other rule, so a new
    // command has to be added here even if enabledWhenFree already handles it.
    static const std::set<std::string> ids = {"MENU_CONNECT",
                                              "MENU_QUICK",
                                              "MENU_DISCONNECT",
                                              "MENU_SET_CONNECT",
                                              "MENU_EXIT",
                                              "MENU_DOWNLOAD",
                                              "MENU_UPLOAD",
                                              "MENU_DOWNLOAD_AS",
                                              "MENU_UPLOAD_AS",
                                              "MENU_DOWNLOAD_NAME",
                                              "MENU_DOWNLOAD_AS_FILE",
                                              "MENU_DELETE",
                                              "MENU_RENAME",
                                              "MENU_CHMOD",
                                              "MENU_MKDIR",
                                              "MENU_SOMECMD",
                                              "MENU_SELECT_ALL",
                                              "MENU_REPORT",
                                              "MENU_LIST",
                                              "MENU_DOTFILE",
                                              "MENU_OPTION",
                                              "MENU_FILTER",
                                              "MENU_SORT",
                                              "MENU_REGSAVE",
                                              "MENU_REGLOAD",
                                              "MENU_IMPORT_WS",
                                              "MENU_CHANGEPASSWD",
                                              "MENU_EXPORT_FILEZILLA_XML",
                                              "MENU_EXPORT_WINSCP_INI",
                                              "MENU_REGINIT",
                                              "MENU_MIRROR_UPLOAD",
                                              "MENU_MIRROR_DOWNLOAD",
                                              "MENU_OTPCALC",
                                              "MENU_FW_FTP_FILTER",
                                              "MENU_TEXT",
                                              "MENU_BINARY",
                                              "MENU_AUTO",
                                              "MENU_KANACNV",
                                              "MENU_KNJ_SJIS",
                                              "MENU_KNJ_EUC",
                                              "MENU_KNJ_JIS",
                                              "MENU_KNJ_UTF8N",
                                              "MENU_KNJ_UTF8BOM",
                                              "MENU_KNJ_NONE",
                                              "MENU_L_KNJ_SJIS",
                                              "MENU_L_KNJ_EUC",
                                              "MENU_L_KNJ_JIS",
                                              "MENU_L_KNJ_UTF8N",
                                              "MENU_L_KNJ_UTF8BOM",
                                              "MENU_SYNC",
                                              "MENU_REMOTE_MOVE_UPDIR",
                                              "MENU_SWITCH_OSS",
                                              "MENU_BMARK_ADD",
                                              "MENU_BMARK_ADD_LOCAL",
                                              "MENU_BMARK_ADD_BOTH",
                                              "MENU_BMARK_EDIT",
                                              "MENU_SELECT",
                                              "MENU_FIND",
                                              "MENU_FINDNEXT",
                                              "MENU_DIRINFO",
                                              "MENU_TASKINFO",
                                              "MENU_REFRESH",
                                              "MENU_ABOUT",
                                              "MENU_HELP",
                                              "MENU_HELP_TROUBLE",
                                              "MENU_OPEN",
                                              "REFRESH_LOCAL",
                                              "REFRESH_REMOTE",
                                              "MENU_DOWNLOAD_ALL",
                                              "MENU_UPLOAD_ALL",
                                              "MENU_URL_COPY",
                                              "MENU_FILESIZE"};
    return ids;
}

const std::set<std::string>& MenuValidation::modalMenuIds() {
    // These ids must be in menuIds() too, since validate tests that set first.
    static const std::set<std::string> ids = {"MENU_HELP", "MENU_HELP_TROUBLE", "MENU_ABOUT"};
    return ids;
}

const std::set<std::string>& MenuValidation::hostListMenuIds() {
    // Under the host list MENU_EXIT is enabled and routed to stopHostListThenDispatch; under
    // another dialog it is disabled and ignored.
    static const std::set<std::string> ids = {"MENU_OPTION", "MENU_EXIT"};
    return ids;
}

namespace {
// No value means the item has no check mark of its own, which differs from false, a checkable item
// shown unchecked. MENU_REPORT and MENU_LIST read the same flag in opposite senses, so exactly one
// of the two is checked.
std::optional<bool> checkMark(const std::string& id, const MenuState& state) {
    if (id == "MENU_SYNC") return state.syncMove;
    if (id == "MENU_DOTFILE") return state.dotFile;
    if (id == "MENU_REPORT") return state.listReport;
    if (id == "MENU_LIST") return !state.listReport;
    return std::nullopt;
}

bool activeHasSelection(const MenuState& state) {
    return state.activeRemote ? state.remoteHasSelection : state.localHasSelection;
}

// Reached only with no modal dialog up and the window not busy, so neither is tested again here.
bool enabledWhenFree(const std::string& id, const MenuValidation::Place& place, const MenuState& state) {
    const bool connected = state.connected;
    const auto in = [&id](std::initializer_list<const char*> ids) {
        for (const char* candidate : ids)
            if (id == candidate) return true;
        return false;
    };
    // These need a connection and nothing else: neither the selection nor the active pane matters.
    if (in({"MENU_BMARK_ADD", "MENU_BMARK_ADD_LOCAL", "MENU_BMARK_ADD_BOTH", "MENU_BMARK_EDIT",
            "MENU_MIRROR_UPLOAD", "MENU_MIRROR_DOWNLOAD", "MENU_DISCONNECT", "MENU_SOMECMD",
            "MENU_DOWNLOAD_NAME", "REFRESH_REMOTE", "MENU_DOWNLOAD_ALL", "MENU_URL_COPY", "MENU_UPLOAD_ALL"}))
        return connected;
    // Move mode 2 rules out moves here just as it does for drops in PaneDragDrop::validate.
    if (id == "MENU_REMOTE_MOVE_UPDIR") return connected && state.remoteHasSelection && state.moveMode != 2;
    if (id == "MENU_SWITCH_OSS") return connected && state.tandemHost;
    // A remote selection alone is not enough for a context menu: with the local pane active, an
    // item in a parentless menu titled "local" stays disabled, while the same item in the "remote"
    // menu or under the menu bar is enabled.
    if (in({"MENU_DOWNLOAD", "MENU_DOWNLOAD_AS", "MENU_DOWNLOAD_AS_FILE"}))
        return connected && state.remoteHasSelection &&
               (state.activeRemote || place.menuTitle == "remote" || place.hasParentMenu);
    if (in({"MENU_UPLOAD", "MENU_UPLOAD_AS"})) return connected && state.localHasSelection;
    if (id == "MENU_CHMOD") return connected && state.activeRemote && state.remoteHasSelection;
    // The active pane's own selection counts, and only the remote pane needs a connection:
    // offline, a selected local file can still be deleted or renamed.
    if (in({"MENU_DELETE", "MENU_RENAME"}))
        return activeHasSelection(state) && (connected || !state.activeRemote);
    if (in({"MENU_MKDIR", "MENU_FILESIZE"})) return connected || !state.activeRemote;
    // A known id without a condition above, such as MENU_SORT, is available whenever the window is
    // free.
    return true;
}
} // namespace

MenuValidation::Verdict MenuValidation::validate(const std::string& id, const Place& place,
                                                 const MenuState& state) {
    // The check mark is worked out before the early returns, so a disabled item still shows its
    // current setting.
    Verdict verdict{.enabled = false, .checked = checkMark(id, state)};
    if (!menuIds().contains(id)) return verdict;
    // This branch returns before busy is looked at, so the help items stay enabled under a dialog
    // even while the window is busy.
    if (state.modal != ModalState::Kind::none) {
        verdict.enabled = modalMenuIds().contains(id) ||
                          (state.modal == ModalState::Kind::hostList && hostListMenuIds().contains(id));
        return verdict;
    }
    verdict.enabled = !state.busy && enabledWhenFree(id, place, state);
    return verdict;
}

MenuValidation::Route MenuValidation::route(const std::string& id, ModalState::Kind modal) {
    if (modal == ModalState::Kind::none) return Route::dispatchNow;
    // Tested before the general modal set: an id placed in both sets would stop the host list
    // first.
    if (modal == ModalState::Kind::hostList && hostListMenuIds().contains(id))
        return Route::stopHostListThenDispatch;
    return modalMenuIds().contains(id) ? Route::dispatchNow : Route::ignore;
}

MenuValidation::Place MenuValidation::placeOf(const QAction* action) {
    // The place comes from the action's QObject parent, not from the menus it was added to. An
    // action whose parent is not a menu gets the default place, an empty title with hasParentMenu
    // true, and so passes the download rule's place test like a menu bar item.
    const auto* menu = qobject_cast<const QMenu*>(action->parent());
    if (!menu) return {};
    // A menu's own action is associated with an object once the menu is added to a menu bar or
    // another menu; a context menu popped up by itself has none.
    return {menu->title().toStdString(), !menu->menuAction()->associatedObjects().isEmpty()};
}

void MenuValidation::apply(const QList<QAction*>& actions, const MenuState& state) {
    for (QAction* action : actions) {
        // The submenu is handled before the data test below, because the action that opens it may
        // carry no command id and would be skipped together with its items.
        if (QMenu* submenu = action->menu()) apply(submenu->actions(), state);
        // Items without a command id (the Edit, language and update items) keep their own rules.
        if (action->data().typeId() != QMetaType::QString) continue;
        const Verdict verdict = validate(action->data().toString().toStdString(), placeOf(action), state);
        action->setEnabled(verdict.enabled);
        // Without a check mark value the action's checkable state is left as it was. setChecked
        // emits toggled but not triggered, so refreshing the marks does not run a command
        // connected to triggered.
        if (verdict.checked) {
            action->setCheckable(true);
            action->setChecked(*verdict.checked);
        }
    }
}

} // namespace qarvo
