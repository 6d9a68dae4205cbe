#include "Shell/EditMenu.h"

#include "Settings/AppLanguage.h"
#include "Shell/ModalState.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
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

// The field the items act on. While a dialog runs, its own focused field, or none: a click on the
// menu bar may have made the window behind the dialog the active one. An editable combo box keeps
// the focus itself; its text is its line edit's.
QWidget* fieldToEdit() {
    QWidget* focus =
        ModalState::innermost() ? ModalState::innermost()->focusWidget() : QApplication::focusWidget();
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit()) return combo->lineEdit();
    return focus;
}

void addItem(QMenu* menu, const EditItem& item, const QList<QKeySequence>& takenKeys) {
    auto* action = new QAction(QString::fromStdString(L(item.japanese, item.english)), menu);
    const QKeySequence key(item.key);
    if (!takenKeys.contains(key)) action->setShortcut(key);
    const char* slot = item.slot;
    QObject::connect(action, &QAction::triggered, menu, [slot] {
        // Other focused widgets have no such slot and are left alone.
        if (QWidget* focus = fieldToEdit()) QMetaObject::invokeMethod(focus, slot);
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
