/*
 * Classifies the innermost modal run by comparing its widget with the one published host list
 * window, kept in a QPointer that becomes null when the window is destroyed.
 */
#include "Shell/ModalState.h"

#include "Dialogs/ModalStack.h"
#include "Shell/Clock.h"

#include <QDialog>

namespace qarvo {

QPointer<QWidget>& ModalState::hostListWindow() {
    static QPointer<QWidget> window;
    return window;
}

QWidget* ModalState::innermost() {
    return ModalStack::innermost();
}

ModalState::Kind ModalState::current() {
    QWidget* modal = innermost();
    if (!modal) return Kind::none;
    // A dialog opened above the host list gives other, although hostListRuns() stays true.
    return modal == hostListWindow().data() ? Kind::hostList : Kind::other;
}

void ModalState::setHostListWindow(QWidget* window) {
    hostListWindow() = window;
}

void ModalState::stopHostList() {
    if (auto* dialog = qobject_cast<QDialog*>(hostListWindow().data())) dialog->done(QDialog::Rejected);
}

void ModalState::stopHostListThen(Clock& clock, std::function<void()> work) {
    stopHostList();
    clock.after(std::chrono::milliseconds(0), std::move(work));
}

} // namespace qarvo
