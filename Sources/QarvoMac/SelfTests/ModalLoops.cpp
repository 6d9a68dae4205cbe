#include "SelfTests/ModalLoops.h"

#include "Shell/ModalState.h"

#include <QDialog>

namespace qarvo {

QWidget* ModalLoops::innermost() {
    return ModalState::innermost();
}

bool ModalLoops::stopInnermost() {
    QWidget* window = innermost();
    if (!window) return false;
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->done(QDialog::Rejected);
    else
        window->close();
    return true;
}

void ModalLoops::stopAll() {
    // Bounded: a window that refuses to close must not keep this loop going.
    for (int left = 16; left > 0 && innermost(); --left)
        stopInnermost();
}

} // namespace qarvo
