/*
 * Drives a one-time-password calculator dialog. The close hook treats the OK button as the
 * calculate command: it fills the result field and refuses to close, while other closing buttons
 * go through. The opener passed in must outlive the dialog, because the button handler keeps a
 * reference to it.
 */
#include "HostDialogs/OTPCalculator.h"

#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "FTP/OneTimePassword.h"
#include "Shell/Opener.h"
#include "Shell/WebLinks.h"

namespace qarvo {

std::unique_ptr<RCDialogController> OTPCalculator::make(Opener& opener) {
    auto dialog = std::make_unique<RCDialogController>("otp_calc_dlg");
    dialog->view()->setCheck("OTPCALC_MD4", true);
    RCDialogController* self = dialog.get();
    // The hook is stored inside the dialog, so it holds a plain pointer; moving the unique_ptr out
    // to the caller does not change the address.
    dialog->shouldClose = [self](const std::string& id) {
        if (id != "IDOK") return true;
        calculate(*self);
        return false;
    };
    QObject::connect(dialog.get(), &RCDialogController::otherButtonPressed, dialog.get(),
                     [&opener](const std::string& id) {
                         if (id == "9") opener.openURL(WebLinks::documentationURL());
                     });
    return dialog;
}

void OTPCalculator::run(QWidget* parent, Opener& opener) {
    make(opener)->runModal(parent);
}

void OTPCalculator::calculate(RCDialogController& dialog) {
    RCDialogView& view = *dialog.view();
    using Algorithm = OneTimePassword::Algorithm;
    // MD4 is the fallback when neither of the other two is checked.
    const Algorithm algorithm = view.isChecked("OTPCALC_SHA1")  ? Algorithm::sha1
                                : view.isChecked("OTPCALC_MD5") ? Algorithm::md5
                                                                : Algorithm::md4;
    const auto result =
        OneTimePassword::calculate(view.text("OTPCALC_KEY"), view.text("OTPCALC_PASS"), algorithm);
    view.setText("OTPCALC_RES", result.text());
}

} // namespace qarvo
