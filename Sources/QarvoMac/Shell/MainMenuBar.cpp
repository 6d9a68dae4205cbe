#include "Shell/MainMenuBar.h"

#include "Shell/AppUpdater.h"
#include "Shell/EditMenu.h"
#include "Shell/LanguageMenu.h"
#include "Shell/MenuAccelerator.h"
#include "Shell/MenuValidation.h"

#include <QMenu>
#include <QMenuBar>

namespace qarvo {

namespace {
// Every key the script's accelerators use, so the Edit menu leaves them alone.
void collectKeys(const std::vector<RCResource::MenuEntry>& entries, QList<QKeySequence>& keys) {
    for (const RCResource::MenuEntry& entry : entries) {
        if (entry.kind == RCResource::MenuEntry::Kind::popup) collectKeys(entry.items, keys);
        const QKeySequence key = MenuAccelerator::fromCaption(entry.text);
        if (!key.isEmpty()) keys.append(key);
    }
}

// The items that may run while a dialog is up keep their keys inside the dialog too; the others'
// keys stay with the main window.
void reachFromDialogs(const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        if (QMenu* submenu = action->menu()) reachFromDialogs(submenu->actions());
        const std::string id = action->data().toString().toStdString();
        if (MenuValidation::modalMenuIds().contains(id) || MenuValidation::hostListMenuIds().contains(id))
            action->setShortcutContext(Qt::ApplicationShortcut);
    }
}
} // namespace

void MainMenuBar::build(QMenuBar* bar, const RCResource& script, const MenuBuilder::CommandHandler& onCommand,
                        LanguageMenu& language, AppUpdater& updater) {
    const auto found = script.menus.find("main_menu");
    const std::vector<RCResource::MenuEntry> entries =
        found == script.menus.end() ? std::vector<RCResource::MenuEntry>{} : found->second;
    QList<QKeySequence> takenKeys;
    collectKeys(entries, takenKeys);
    QMenu* last = nullptr;
    QMenu* options = nullptr;
    int position = 0;
    for (const RCResource::MenuEntry& entry : entries) {
        if (entry.kind != RCResource::MenuEntry::Kind::popup) continue;
        QMenu* menu = MenuBuilder::makeMenu(MenuBuilder::cleanTitle(entry.text), entry.items, onCommand, bar);
        const QString identifier = MenuBuilder::identifierAt(position++);
        menu->setObjectName(identifier);
        bar->addMenu(menu);
        if (identifier == "command") bar->addMenu(EditMenu::make(takenKeys, bar));
        if (identifier == "option") options = menu;
        last = menu;
    }
    // A script with fewer menus still gets the language and update items.
    if (!last) last = bar->addMenu(QStringLiteral("Qarvo Mac"));
    if (!options) options = last;
    options->addSeparator();
    options->addMenu(language.build(options));
    last->addSeparator();
    last->addActions(updater.makeMenuItems(last));
    reachFromDialogs(bar->actions());
}

} // namespace qarvo
