#pragma once
// The window's menu bar: the resource script's "main_menu" popups in order, each named by its
// position, the Edit menu after the second ("command"), the Language submenu at the end of the
// options menu and the update items at the end of the last (help) menu.
#include "Dialogs/RCResource.h"
#include "Shell/MenuBuilder.h"

class QMenuBar;

namespace qarvo {

class AppUpdater;
class LanguageMenu;

struct MainMenuBar {
    static void build(QMenuBar* bar, const RCResource& script, const MenuBuilder::CommandHandler& onCommand,
                      LanguageMenu& language, AppUpdater& updater);
};

} // namespace qarvo
