/*
 * Makes the two update menu items and answers the check command with a notice. Both validate() and
 * the command itself look at the modal state, as it can change between the opening of the menu and
 * the click. The connected lambdas capture the updater, so it must outlive the menu items.
 */
#include "Shell/AppUpdater.h"

#include "Settings/AppLanguage.h"
#include "Shell/ModalState.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace qarvo {

AppUpdater::AppUpdater(AppSeams seams) : seams_(std::move(seams)) {}

QList<QAction*> AppUpdater::makeMenuItems(QWidget* parent) {
    auto* check = new QAction(QString::fromStdString(L("アップデートを確認…", "Check for Updates…")), parent);
    auto* automatic = new QAction(
        QString::fromStdString(L("アップデートを自動で確認", "Automatically Check for Updates")), parent);
    automatic->setCheckable(true);
    QObject::connect(check, &QAction::triggered, parent, [this] { checkForUpdates(); });
    validate(check, automatic);
    // Under a parent that is not a menu, the items keep the state of the single validate() call
    // above.
    if (auto* menu = qobject_cast<QMenu*>(parent))
        QObject::connect(menu, &QMenu::aboutToShow, menu,
                         [this, check, automatic] { validate(check, automatic); });
    return {check, automatic};
}

void AppUpdater::validate(QAction* check, QAction* automatic) const {
    // The host list does not disable the item, because checkForUpdates() can close that list
    // first.
    check->setEnabled(ModalState::current() != ModalState::Kind::other);
    automatic->setChecked(false);
    automatic->setEnabled(false);
}

void AppUpdater::checkForUpdates() {
    switch (ModalState::current()) {
    case ModalState::Kind::other:
        return;
    case ModalState::Kind::hostList:
        // The second call reads the modal state afresh, so another dialog open by then still stops
        // it.
        ModalState::stopHostListThen(*seams_.clock, [this] { checkForUpdates(); });
        return;
    case ModalState::Kind::none:
        break;
    }
    seams_.alerts->inform(
        L("この版ではアップデートを確認できません", "Updates are not available in this build"),
        L("新しい版は公式サイトから入手してください。",
          "New versions are published on the official website."),
        QApplication::activeWindow());
}

} // namespace qarvo
