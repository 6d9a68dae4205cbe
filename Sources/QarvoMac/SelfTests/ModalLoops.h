#pragma once
// The modal runs of the application, innermost first: every window that runs modally is on the
// program's stack of modal runs (ModalState), and a scripted step that must end one stops the innermost, which
// returns its controller's current result ("IDCANCEL" unless a button set another).
class QWidget;

namespace qarvo {

struct ModalLoops {
    // The innermost modal window, or none.
    static QWidget* innermost();
    // Ends the innermost modal run as if closed without a button; false when none runs.
    static bool stopInnermost();
    // Ends every modal run, innermost first.
    static void stopAll();
};

} // namespace qarvo
