/*
 * Runs the modal dialogs of a running batch and translates their buttons and options into the
 * answer types of TransferWindow. Each function builds its own dialog, waits in runModal and maps
 * the returned id. In the delete and restart questions a result without a branch of its own means
 * keep or skip, so closing the dialog in an unexpected way destroys nothing.
 */
#include "Transfers/TransferQuestions.h"

#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"

namespace qarvo {

using Command = TransPacket::Command;

TransferWindow::DeleteAnswer TransferQuestions::askDelete(QWidget* parent, const RCResource& script,
                                                          const TransPacket& packet) {
    // Decides both the caption and which of the packet's two paths is shown, for files and folders
    // alike.
    const bool local = packet.command == Command::deleteLocal || packet.command == Command::rmdLocal;
    RCDialogController dialog("delete_dlg", script.string(local ? "IDS_MSGJPN124" : "IDS_MSGJPN125"));
    dialog.view()->setText("DELETE_TEXT", local ? packet.local.string() : packet.remote.string());
    const std::string result = dialog.runModal(parent);
    if (result == "IDOK") return TransferWindow::DeleteAnswer::deleteThis;
    if (result == "DELETE_ALL") return TransferWindow::DeleteAnswer::deleteAll;
    if (result == "IDCANCEL") return TransferWindow::DeleteAnswer::stopAll;
    return TransferWindow::DeleteAnswer::keep;
}

TransferWindow::ErrorAnswer TransferQuestions::askTransferError(QWidget* parent, const TransPacket& packet,
                                                                const std::string& message) {
    using Choice = TransferWindow::ErrorAnswer::Choice;
    const bool download = packet.command == Command::retr;
    RCDialogController dialog(download ? "downerr_dlg" : "uperr_dlg");
    RCDialogView& view = *dialog.view();
    view.setText("UPDOWN_ERR_FNAME", download ? packet.remote.string() : packet.local.string());
    view.setText("UPDOWN_ERR_MSG", message);
    // Overwriting is preselected, and it is also what the mapping below yields when neither resume
    // nor ignore is checked.
    view.setCheck("DOWN_EXIST_OVW", true);
    bool forAll = false;
    QObject::connect(&dialog, &RCDialogController::otherButtonPressed, &dialog, [&](const std::string& id) {
        if (id != "IDOK_ALL") return;
        forAll = true;
        // IDOK_ALL does not close the dialog by itself. The choice for all is noted first, then a
        // press of IDOK is sent through the view, so both buttons end the dialog the same way and
        // the options are read once below.
        emit view.buttonPressed("IDOK");
    });
    // Stopping ends everything, so the options are not read and forAll stays false.
    if (dialog.runModal(parent) == "IDCANCEL") return {Choice::stopAll, false};
    const Choice choice = view.isChecked("DOWN_EXIST_RESUME")   ? Choice::resume
                          : view.isChecked("DOWN_EXIST_IGNORE") ? Choice::skip
                                                                : Choice::overwrite;
    return {choice, forAll};
}

TransferWindow::RestartAnswer TransferQuestions::askRestartWithoutResume(QWidget* parent) {
    RCDialogController dialog("noresume_dlg");
    // Stopping everything is no closing button of the dialog engine: it closes the run itself.
    QObject::connect(&dialog, &RCDialogController::otherButtonPressed, &dialog,
                     [&dialog](const std::string& id) {
                         if (id != "RESUME_CANCEL_ALL") return;
                         // Set before the window closes, so the id is in place when the run ends.
                         // In autoMode the result alone is set and done is not called.
                         dialog.result = id;
                         if (!dialog.autoMode) dialog.window()->done(0);
                     });
    const std::string result = dialog.runModal(parent);
    if (result == "IDOK") return TransferWindow::RestartAnswer::restart;
    if (result == "RESUME_CANCEL_ALL") return TransferWindow::RestartAnswer::stopAll;
    return TransferWindow::RestartAnswer::skip;
}

} // namespace qarvo
