/*
 * Sends Return and Escape to the buttons marked for them. setKeyEquivalent stores the mark as a
 * property on the button, and keyPressEvent searches the child buttons for it and clicks the
 * match.
 */
#include "Dialogs/DialogWindow.h"

#include <QKeyEvent>
#include <QPushButton>

namespace qarvo {

namespace {
const char* kKeyProperty = "qarvoKeyEquivalent";
}

DialogWindow::DialogWindow(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

void DialogWindow::setKeyEquivalent(QPushButton* button, KeyEquivalent key) {
    button->setProperty(kKeyProperty, static_cast<int>(key));
    // The look of the default button follows its key; Return itself is handled below.
    button->setDefault(key == KeyEquivalent::returnKey);
}

DialogWindow::KeyEquivalent DialogWindow::keyEquivalent(const QPushButton* button) {
    // A button that was never marked has no such property; toInt then gives 0, which is
    // KeyEquivalent::none.
    return static_cast<KeyEquivalent>(button->property(kKeyProperty).toInt());
}

bool DialogWindow::clickButtonFor(KeyEquivalent key) {
    for (QPushButton* button : findChildren<QPushButton*>()) {
        // Hidden and disabled buttons are passed over, so another button with the same key can
        // still answer.
        if (keyEquivalent(button) == key && button->isVisible() && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    // Enter on the number pad arrives with KeypadModifier, so that counts as plain too.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (!clickButtonFor(KeyEquivalent::returnKey)) event->ignore();
        return;
    }
    if (plain && event->key() == Qt::Key_Escape) {
        // Returning without calling QDialog keeps its built-in reject on Escape from closing the
        // window.
        if (!clickButtonFor(KeyEquivalent::escapeKey)) event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace qarvo
