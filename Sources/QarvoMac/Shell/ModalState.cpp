#include "Shell/ModalState.h"

#include "Shell/Clock.h"

#include <QApplication>
#include <QDialog>

namespace qarvo {

QPointer<QWidget>& ModalState::hostListWindow() {
    static QPointer<QWidget> window;
    return window;
}

ModalState::Kind ModalState::current() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return Kind::none;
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
