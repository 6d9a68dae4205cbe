#pragma once
// While a modal run lasts, keeps the user's input from every window but the innermost modal
// dialog (with the windows it owns, such as its pop-ups and child dialogs), the main window's
// menu bar and the menus: what application modality does, less the menu bar, whose rules decide
// what may run during a dialog. The keyboard stays with the dialog: a blocked window that becomes
// the active one (a press on it, a restore from a taskbar) gives the activation back, unless the
// user is opening its menu bar, and so does the closing of its menus. Activated by a press on its
// frame (the title bar's buttons), it gives back the keyboard alone, so a minimise stays one.
#include <QObject>

class QEvent;
class QWidget;

namespace qarvo {

class ModalInputGate : public QObject {
public:
    // Filters the application's events for as long as the gate lives.
    ModalInputGate();
    ~ModalInputGate() override;

    // Whether input for this widget gets through while the innermost run is `modal`.
    static bool admits(const QWidget* target, const QWidget* modal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the activation back to the innermost dialog once the event under way has been handled,
    // when no menu is open by then; `focusAlone`: the keyboard only, by the program's own focus,
    // without asking the window manager (which would also raise and restore the window).
    static void giveBackLater(bool focusAlone = false);
};

} // namespace qarvo
