#pragma once
// Builds menus from resource-script menu entries: cleaned captions, the accelerator after the tab
// as the shortcut, the command id as the action's data; choosing an item hands its id to the
// command handler. Serves the menu bar and the file lists' context menus.
#include "Dialogs/RCResource.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QMenu;
class QWidget;

namespace qarvo {

struct MenuBuilder {
    using CommandHandler = std::function<void(const std::string& id)>;

    static QMenu* makeMenu(const QString& title, const std::vector<RCResource::MenuEntry>& entries,
                           const CommandHandler& onCommand, QWidget* parent);
    // The title an item shows: the cleaned caption, or the fixed title of "MENU_ABOUT" and
    // "MENU_FW_FTP_FILTER".
    static QString itemTitle(const RCResource::MenuEntry& item);
    // A caption cleaned of its access-key marks and accelerator, "&" kept literal for Qt.
    static QString cleanTitle(const std::string& caption);
    // A name shown as a menu item's title as it stands (a host, folder or bookmark): an "&" in it
    // is text, not an access-key mark.
    static QString literalTitle(const std::string& text);
    // The identifier of the main menu's popup at this position: "connect" … "help", then "menu7"….
    static QString identifierAt(int position);
};

} // namespace qarvo
