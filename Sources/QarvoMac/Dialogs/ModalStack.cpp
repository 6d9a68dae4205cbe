#include "Dialogs/ModalStack.h"

#include <algorithm>

namespace qarvo {

std::vector<QPointer<QWidget>>& ModalStack::runs() {
    static std::vector<QPointer<QWidget>> stack;
    return stack;
}

QWidget* ModalStack::innermost() {
    // A window deleted during its run leaves a null entry until the run pops it.
    for (auto run = runs().rbegin(); run != runs().rend(); ++run)
        if (*run) return run->data();
    return nullptr;
}

void ModalStack::push(QWidget* window) {
    runs().emplace_back(window);
}

void ModalStack::pop(QWidget* window) {
    std::vector<QPointer<QWidget>>& stack = runs();
    const auto found = std::find(stack.rbegin(), stack.rend(), window);
    if (found != stack.rend()) stack.erase(std::next(found).base());
    std::erase_if(stack, [](const QPointer<QWidget>& run) { return run.isNull(); });
}

} // namespace qarvo
