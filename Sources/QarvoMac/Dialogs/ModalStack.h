#pragma once
// The program's own stack of running modal dialogs, innermost last. Qt's application modality is
// not used (it would block the menu bar too), so this stack is what says which window is modal.
#include <QPointer>
#include <QWidget>
#include <vector>

namespace qarvo {

class ModalStack {
public:
    // The window of the innermost modal run, or none.
    static QWidget* innermost();
    // Kept by ModalRun: a run pushes its window when it starts and pops it when it returns.
    static void push(QWidget* window);
    static void pop(QWidget* window);

private:
    static std::vector<QPointer<QWidget>>& runs();
};

} // namespace qarvo
