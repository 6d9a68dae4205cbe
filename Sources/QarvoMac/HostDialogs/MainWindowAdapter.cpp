/*
 * Passes the commands' requests on to the main window controller, which it refers to but doesn't
 * own, so the controller must outlive it. Disconnecting and quitting take other ways: the first
 * calls the function given at construction, the second queues a quit on the application's event
 * loop.
 */
#include "HostDialogs/MainWindowAdapter.h"

#include "Dialogs/RCDialogView.h"
#include "Shell/MainWindowController.h"

#include <QCoreApplication>
#include <QPlainTextEdit>

namespace qarvo {

MainWindowAdapter::MainWindowAdapter(MainWindowController& controller, std::function<void()> disconnect)
    : controller_(controller), disconnect_(std::move(disconnect)) {}

QWidget* MainWindowAdapter::window() const {
    return &controller_;
}

void MainWindowAdapter::appendTaskLog(const std::string& line) {
    controller_.appendTaskLog(line);
}

void MainWindowAdapter::saveWindowState() {
    controller_.saveWindowState();
}

void MainWindowAdapter::refreshLocalList() {
    controller_.refreshLocalList();
}

void MainWindowAdapter::applyDisplayOptions() {
    controller_.applyDisplayOptions();
}

void MainWindowAdapter::resetTaskLogFont() {
    controller_.taskView->setFont(RCDialogView::dialogFont(12));
}

bool MainWindowAdapter::isConnected() const {
    return controller_.isConnected();
}

void MainWindowAdapter::disconnect() {
    // An empty std::function would throw when called, so without a handler this does nothing.
    if (disconnect_) disconnect_();
}

void MainWindowAdapter::terminate() {
    // After the command has returned, as a quit chosen from the menu would run.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace qarvo
