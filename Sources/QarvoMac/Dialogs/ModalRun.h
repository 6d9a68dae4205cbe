#pragma once
// Runs a dialog until it is closed, as a modal dialog runs, without Qt's application modality
// (which would block the main window's menu bar along with the rest): the dialog is shown
// transient for its owner and waited for in a local event loop, pushed on ModalStack,
// while a ModalInputGate keeps the input from every other window but the menu bar and its menus.
class QDialog;
class QWidget;

namespace qarvo {

struct ModalRun {
    // Shows the dialog above `owner` (its parent, else the innermost modal window, else the active
    // window) and returns its result code once it is finished, hidden by the program or deleted;
    // minimised by the window manager, it keeps running.
    static int exec(QDialog& dialog, QWidget* owner = nullptr);
};

} // namespace qarvo
