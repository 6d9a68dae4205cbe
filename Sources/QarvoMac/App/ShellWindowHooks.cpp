/*
 * Passes the calls of the hooks interface on to the window controller, while disconnecting and
 * terminating run the two callbacks given at construction.
 */
#include "App/ShellWindowHooks.h"

#include "Dialogs/RCDialogView.h"
#include "Shell/MainWindowController.h"

#include <QPlainTextEdit>

namespace qarvo {

// The window is held by reference and must outlive this object; an empty callback would throw once
// disconnect() or terminate() calls it.
ShellWindowHooks::ShellWindowHooks(MainWindowController& main, std::function<void()> disconnect,
                                   std::function<void()> quit)
    : main_(main), disconnect_(std::move(disconnect)), quit_(std::move(quit)) {}

QWidget* ShellWindowHooks::window() const {
    return &main_;
}
void ShellWindowHooks::appendTaskLog(const std::string& line) {
    main_.appendTaskLog(line);
}
void ShellWindowHooks::saveWindowState() {
    main_.saveWindowState();
}
void ShellWindowHooks::refreshLocalList() {
    main_.refreshLocalList();
}
void ShellWindowHooks::applyDisplayOptions() {
    main_.applyDisplayOptions();
}
void ShellWindowHooks::resetTaskLogFont() {
    main_.taskView->setFont(RCDialogView::dialogFont(12));
}
bool ShellWindowHooks::isConnected() const {
    return main_.isConnected();
}

} // namespace qarvo
