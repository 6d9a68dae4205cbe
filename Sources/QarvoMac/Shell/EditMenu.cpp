#include "Shell/EditMenu.h"

#include "Settings/AppLanguage.h"

#include <QApplication>
#include <QMenu>

namespace qarvo {

namespace {
struct EditItem {
    const char* japanese;
    const char* english;
    // The slot of the same name on QLineEdit, QTextEdit and QPlainTextEdit.
    const char* slot;
    QKeySequence::StandardKey key;
};

void addItem(QMenu* menu, const EditItem& item, const QList<QKeySequence>& takenKeys) {
    auto* action = new QAction(QString::fromStdString(L(item.japanese, item.english)), menu);
    const QKeySequence key(item.key);
    if (!takenKeys.contains(key)) action->setShortcut(key);
    const char* slot = item.slot;
    QObject::connect(action, &QAction::triggered, menu, [slot] {
        // Other focused widgets have no such slot and are left alone.
        if (QWidget* focus = QApplication::focusWidget()) QMetaObject::invokeMethod(focus, slot);
    });
    menu->addAction(action);
}
} // namespace

QMenu* EditMenu::make(const QList<QKeySequence>& takenKeys, QWidget* parent) {
    auto* menu = new QMenu(QString::fromStdString(L("編集", "Edit")), parent);
    menu->setObjectName("edit");
    addItem(menu, {"取り消す", "Undo", "undo", QKeySequence::Undo}, takenKeys);
    menu->addSeparator();
    for (const EditItem& item :
         {EditItem{"カット", "Cut", "cut", QKeySequence::Cut},
          EditItem{"コピー", "Copy", "copy", QKeySequence::Copy},
          EditItem{"ペースト", "Paste", "paste", QKeySequence::Paste},
          EditItem{"すべてを選択", "Select All", "selectAll", QKeySequence::SelectAll}})
        addItem(menu, item, takenKeys);
    return menu;
}

} // namespace qarvo
