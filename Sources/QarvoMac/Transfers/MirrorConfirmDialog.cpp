/*
 * Runs the question modally and folds its buttons into three results. The show-list button sets a
 * flag and then acts as OK, so the flag tells the two confirmations apart once the dialog has
 * closed.
 */
#include "Transfers/MirrorConfirmDialog.h"

#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Shell/Opener.h"
#include "Shell/WebLinks.h"

namespace qarvo {

MirrorConfirmDialog::Result MirrorConfirmDialog::run(bool upload, Opener& opener, QWidget* parent,
                                                     const RCResource& script) {
    RCDialogController controller(upload ? "mirror_up_dlg" : "mirror_down_dlg", {}, script);
    bool showList = false;
    // Connected before the modal run, which returns only after the dialog closes. One handler
    // serves both templates, so both use the same button ids.
    QObject::connect(&controller, &RCDialogController::otherButtonPressed, &controller,
                     [&](const std::string& id) {
                         if (id == "MIRRORUP_DISP") {
                             showList = true;
                             // Closes exactly as the OK button does.
                             emit controller.view()->buttonPressed("IDOK");
                         } else if (id == "9") {
                             opener.openURL(WebLinks::documentationURL());
                         }
                     });
    // Any result but OK counts as cancelled, whatever the flag says.
    if (controller.runModal(parent) != "IDOK") return Result::cancelled;
    return showList ? Result::showList : Result::go;
}

} // namespace qarvo
