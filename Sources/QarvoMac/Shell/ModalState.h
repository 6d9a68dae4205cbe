#pragma once
// Which modal window is up, if any: none, the host list, or another dialog, as the program's own
// stack of modal runs says; the host list also publishes its window here while its run lasts; the
// menu rules read it.
#include <QPointer>
#include <QWidget>
#include <functional>

namespace qarvo {

class Clock;

class ModalState {
public:
    enum class Kind { none, hostList, other };

    static Kind current();
    // The window of the innermost modal run, or none.
    static QWidget* innermost();
    // Whether a host list run is under way, whether or not its window is the modal one now.
    static bool hostListRuns() { return !hostListWindow().isNull(); }
    // Set by the host list while it runs modally, cleared (null) when its run returns.
    static void setHostListWindow(QWidget* window);
    // Ends the host list's modal run, as its Cancel would.
    static void stopHostList();
    // Ends the host list's run and does the work on a later turn of the event loop, once that
    // run has returned.
    static void stopHostListThen(Clock& clock, std::function<void()> work);

private:
    static QPointer<QWidget>& hostListWindow();
};

} // namespace qarvo
