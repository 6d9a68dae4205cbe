#include "Dialogs/ModalInputGate.h"

#include "Dialogs/KeyboardFocus.h"
#include "Dialogs/ModalStack.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace qarvo {

namespace {
bool isUserInput(const QEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        // The window manager's close box; the program's own closes are not the user's input.
        return event.spontaneous();
    default:
        return false;
    }
}

bool onMenuBar(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget()) {
        if (qobject_cast<const QMenuBar*>(widget)) return true;
        if (widget->isWindow()) return false;
    }
    return false;
}

// The window itself or one that belongs to it through its parents (pop-ups, child dialogs).
bool ownedBy(const QWidget* window, const QWidget* owner) {
    for (; window; window = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        if (window == owner) return true;
    return false;
}

// The window manager activates a window at a press on it, before the press arrives: a press on the
// window's menu bar, which opens a menu, is told by the pointer standing over that menu bar.
bool pointerOnMenuBar(const QWidget* window) {
    for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
        if (bar->isVisible() && bar->rect().contains(bar->mapFromGlobal(QCursor::pos()))) return true;
    return false;
}

// The window manager activates a window at a press on its frame (the title bar and its buttons)
// and acts on the release afterwards: an activation asked of it meanwhile would undo a minimise.
bool pointerOnFrame(const QWidget* window) {
    const QPoint pointer = QCursor::pos();
    return window->frameGeometry().contains(pointer) && !window->geometry().contains(pointer);
}

void giveBackTo(QWidget* modal) {
    modal->raise();
    modal->activateWindow();
}
} // namespace

ModalInputGate::ModalInputGate() {
    qApp->installEventFilter(this);
}

ModalInputGate::~ModalInputGate() {
    qApp->removeEventFilter(this);
}

bool ModalInputGate::admits(const QWidget* target, const QWidget* modal) {
    if (!modal || onMenuBar(target)) return true;
    const QWidget* window = target->window();
    if (qobject_cast<const QMenu*>(window)) return true;
    return ownedBy(window, modal);
}

void ModalInputGate::giveBackLater(bool focusAlone) {
    QTimer::singleShot(0, qApp, [focusAlone] {
        QWidget* modal = ModalStack::innermost();
        if (!modal || !modal->isVisible() || QApplication::activePopupWidget()) return;
        if (focusAlone)
            KeyboardFocus::giveTo(*modal);
        else
            giveBackTo(modal);
    });
}

bool ModalInputGate::eventFilter(QObject* watched, QEvent* event) {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* modal = ModalStack::innermost();
    if (!modal) return false;
    if (event->type() == QEvent::WindowActivate && widget->isWindow() && !admits(widget, modal) &&
        !pointerOnMenuBar(widget))
        giveBackLater(pointerOnFrame(widget));
    if (event->type() == QEvent::Hide && qobject_cast<QMenu*>(widget) && !ownedBy(widget, modal))
        giveBackLater();
    if (!isUserInput(*event) || admits(widget, modal)) return false;
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // As a modal dialog does: a click on a window it blocks brings the dialog forward. The window
        // manager activates the clicked window at every press, and the second press of a double
        // click comes as a double click only.
        giveBackTo(modal);
    }
    if (event->type() == QEvent::Close) event->ignore();
    return true;
}

} // namespace qarvo
