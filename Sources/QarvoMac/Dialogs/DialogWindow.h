#pragma once
// The window of a modal dialog or property sheet: fixed size, titled and closable. Return and
// Escape go to the buttons marked with that key equivalent (as a Mac window does), never to an
// implicit default or reject action.
#include <QDialog>

class QPushButton;

namespace qarvo {

class DialogWindow : public QDialog {
    Q_OBJECT
public:
    enum class KeyEquivalent { none, returnKey, escapeKey };

    explicit DialogWindow(QWidget* parent = nullptr);

    static void setKeyEquivalent(QPushButton* button, KeyEquivalent key);
    static KeyEquivalent keyEquivalent(const QPushButton* button);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool clickButtonFor(KeyEquivalent key);
};

} // namespace qarvo
