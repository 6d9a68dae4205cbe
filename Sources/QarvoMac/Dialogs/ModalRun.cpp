#include "Dialogs/ModalRun.h"

#include "Dialogs/ModalInputGate.h"
#include "Dialogs/ModalStack.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWindow>

namespace qarvo {

namespace {
// Ends the run when the program hides its dialog (done, close, hide): as with Qt's own modality, the
// dialog stops being the modal window at once, before its loop has returned. A spontaneous hide is
// the window manager's, which minimises a dialog along with the window it stands over: the run goes
// on, and the restored window shows the dialog as it was left.
class HideWatch : public QObject {
public:
    HideWatch(QDialog& dialog, QEventLoop& loop) : dialog_(dialog), loop_(loop) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && !event->spontaneous()) {
            ModalStack::pop(&dialog_);
            loop_.quit();
        }
        return false;
    }

private:
    QDialog& dialog_;
    QEventLoop& loop_;
};

QWidget* ownerFor(const QDialog& dialog, QWidget* owner) {
    if (dialog.parentWidget()) return dialog.parentWidget()->window();
    if (owner) return owner->window();
    if (QWidget* modal = ModalStack::innermost()) return modal;
    return QApplication::activeWindow();
}

void keepAbove(QDialog& dialog, QWidget* owner) {
    if (!owner || owner == &dialog || dialog.parentWidget() || !owner->windowHandle()) return;
    dialog.winId();
    if (QWindow* handle = dialog.windowHandle()) handle->setTransientParent(owner->windowHandle());
}
// As a modal dialog's end does: the dialog below, else the window the run was above, is active again
// (without a window manager nobody else would give it the keyboard).
void giveBackTheFocus(QWidget* owner) {
    QWidget* next = ModalStack::innermost();
    if (!next) next = owner;
    if (next && next->isVisible()) next->activateWindow();
}
} // namespace

int ModalRun::exec(QDialog& dialog, QWidget* owner) {
    QPointer<QDialog> running(&dialog);
    const QPointer<QWidget> above = ownerFor(dialog, owner);
    keepAbove(dialog, above);
    dialog.setWindowModality(Qt::NonModal);
    dialog.setResult(0);

    QEventLoop loop;
    HideWatch watch(dialog, loop);
    dialog.installEventFilter(&watch);
    QObject::connect(&dialog, &QObject::destroyed, &loop, &QEventLoop::quit);
    ModalStack::push(&dialog);
    {
        ModalInputGate gate;
        dialog.show();
        dialog.raise();
        dialog.activateWindow();
        if (dialog.isVisible()) loop.exec(QEventLoop::DialogExec);
    }
    ModalStack::pop(running.data());
    giveBackTheFocus(above);
    if (!running) return QDialog::Rejected;
    dialog.removeEventFilter(&watch);
    return dialog.result();
}

} // namespace qarvo
