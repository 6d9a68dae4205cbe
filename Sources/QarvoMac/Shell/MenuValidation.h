#pragma once
// The menu rules: which command items are enabled and checked for a window state, and what a
// chosen item does while a modal dialog runs. Applied to every command action whenever the state
// changes, since a shortcut fires without its menu being opened.
#include "Shell/MenuState.h"

#include <QList>
#include <optional>
#include <set>
#include <string>

class QAction;

namespace qarvo {

struct MenuValidation {
    // Where an item sits: its menu's title ("local" or "remote" for the context menus) and whether
    // that menu hangs below another (the menu bar's menus do).
    struct Place {
        std::string menuTitle;
        bool hasParentMenu = true;
    };
    struct Verdict {
        bool enabled = false;
        std::optional<bool> checked;
    };
    enum class Route { ignore, dispatchNow, stopHostListThenDispatch };

    // The ids a menu item may carry and ever be enabled for.
    static const std::set<std::string>& menuIds();
    // Enabled while any modal dialog runs.
    static const std::set<std::string>& modalMenuIds();
    // Enabled while the host list runs; they stop it first.
    static const std::set<std::string>& hostListMenuIds();

    static Verdict validate(const std::string& id, const Place& place, const MenuState& state);
    // What a chosen menu item does in this modal state.
    static Route route(const std::string& id, ModalState::Kind modal);

    // Sets enabling and check marks of every action that carries a command id (its data), in
    // these actions and their submenus.
    static void apply(const QList<QAction*>& actions, const MenuState& state);
    static Place placeOf(const QAction* action);
};

} // namespace qarvo
