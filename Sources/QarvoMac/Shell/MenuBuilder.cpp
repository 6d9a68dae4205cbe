/*
 * Builds Qt menus from parsed resource entries, going down into submenus by recursion. Titles are
 * cleaned for display, while shortcuts are read from the raw caption. A chosen item reports its id
 * to the one command handler passed in, so the menus know nothing of what a command does.
 */
#include "Shell/MenuBuilder.h"

#include "Settings/AppLanguage.h"
#include "Shell/MenuAccelerator.h"

#include <QMenu>
#include <array>

namespace qarvo {

QString MenuBuilder::cleanTitle(const std::string& caption) {
    const std::string beforeTab = caption.substr(0, caption.find('\t'));
    // Ampersands are doubled last because Qt takes a single one as a mnemonic mark and would not
    // show it.
    QString title = QString::fromStdString(RCResource::menuTitle(beforeTab)).trimmed();
    return title.replace("&", "&&");
}

QString MenuBuilder::itemTitle(const RCResource::MenuEntry& item) {
    if (item.id == "MENU_ABOUT")
        return QString::fromStdString(L("Qarvo Mac について...", "About Qarvo Mac..."));
    if (item.id == "MENU_FW_FTP_FILTER")
        return QString::fromStdString(L("ファイアウォールの FTP の設定...", "Firewall FTP Settings..."));
    return cleanTitle(item.text);
}

QString MenuBuilder::identifierAt(int position) {
    static const std::array<const char*, 7> names = {"connect", "command", "bookmark", "view",
                                                     "tool",    "option",  "help"};
    if (position >= 0 && position < static_cast<int>(names.size())) return names[position];
    // Positions outside the table still get a distinct name, such as "menu7" for 7.
    return QStringLiteral("menu%1").arg(position);
}

// For text to be shown as it stands: unlike cleanTitle(), it neither cuts at a tab nor trims.
QString MenuBuilder::literalTitle(const std::string& text) {
    return QString::fromStdString(text).replace('&', "&&");
}

QMenu* MenuBuilder::makeMenu(const QString& title, const std::vector<RCResource::MenuEntry>& entries,
                             const CommandHandler& onCommand, QWidget* parent) {
    auto* menu = new QMenu(title, parent);
    for (const RCResource::MenuEntry& entry : entries) {
        switch (entry.kind) {
        case RCResource::MenuEntry::Kind::separator:
            menu->addSeparator();
            break;
        case RCResource::MenuEntry::Kind::popup: {
            const QString cleaned = cleanTitle(entry.text);
            // The new menu is the parent of its submenus and actions, so deleting the top menu
            // deletes the whole tree.
            menu->addMenu(makeMenu(cleaned, entry.items, onCommand, menu));
            break;
        }
        case RCResource::MenuEntry::Kind::item: {
            auto* action = new QAction(itemTitle(entry), menu);
            action->setData(QString::fromStdString(entry.id));
            // Uses the raw text, since cleanTitle() cuts off the part after the tab. A caption
            // without an accelerator leaves the action without a shortcut.
            action->setShortcut(MenuAccelerator::fromCaption(entry.text));
            const std::string id = entry.id;
            // The handler and id are captured by copy: both the entries and onCommand are
            // references that may be gone when the item is chosen.
            QObject::connect(action, &QAction::triggered, menu, [onCommand, id] { onCommand(id); });
            menu->addAction(action);
            break;
        }
        }
    }
    return menu;
}

} // namespace qarvo
