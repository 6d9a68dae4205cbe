#pragma once
// The Edit menu: undo, cut, copy, paste and select all for the focused text field (the running
// dialog's, while one runs). A key that a resource-script accelerator already uses is left off its
// item, so no two actions share a key.
#include <QKeySequence>
#include <QList>

class QMenu;
class QWidget;

namespace qarvo {

struct EditMenu {
    static QMenu* make(const QList<QKeySequence>& takenKeys, QWidget* parent);
};

} // namespace qarvo
