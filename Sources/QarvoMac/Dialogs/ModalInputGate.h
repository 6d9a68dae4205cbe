#pragma once
// While a modal run lasts, keeps the user's input from every window but the innermost modal
// dialog (with the windows it owns, such as its pop-ups and child dialogs), the main window's
// menu bar and the menus: what application modality does, less the menu bar, whose rules decide
// what may run during a dialog.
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
};

} // namespace qarvo
