#include "Shell/ModalState.h"

#include "Shell/Clock.h"

#include <QDialog>
#include <algorithm>

namespace qarvo {

QPointer<QWidget>& ModalState::hostListWindow() {
    static QPointer<QWidget> window;
    return window;
}

std::vector<QPointer<QWidget>>& ModalState::runs() {
    static std::vector<QPointer<QWidget>> stack;
    return stack;
}

QWidget* ModalState::innermost() {
    // A window deleted during its run leaves a null entry until the run pops it.
    for (auto run = runs().rbegin(); run != runs().rend(); ++run)
        if (*run) return run->data();
    return nullptr;
}

void ModalState::push(QWidget* window) {
    runs().emplace_back(window);
}

void ModalState::pop(QWidget* window) {
    std::vector<QPointer<QWidget>>& stack = runs();
    const auto found = std::find(stack.rbegin(), stack.rend(), window);
    if (found != stack.rend()) stack.erase(std::next(found).base());
    std::erase_if(stack, [](const QPointer<QWidget>& run) { return run.isNull(); });
}

ModalState::Kind ModalState::current() {
    QWidget* modal = innermost();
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
