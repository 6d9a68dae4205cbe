/*
 * Asks for the name of one transferred item, with a file code field if wanted, and maps the
 * closing button to confirmed, skipped or stopped.
 */
#include "Transfers/NameDialog.h"

#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"

#include <charconv>

namespace qarvo {

NameDialog::Answer NameDialog::ask(QWidget* parent, const std::string& title, const std::string& shownName,
                                   const std::string& proposedName, bool withFileCode) {
    RCDialogController dialog(withFileCode ? "updown_as_with_ext_dlg" : "updown_as_dlg", title);
    RCDialogView& view = *dialog.view();
    view.setText("UPDOWNAS_TEXT", shownName);
    view.setText("UPDOWNAS_NEW", proposedName);
    if (withFileCode) view.setText("UPDOWNAS_FILECODE", "0");
    const std::string result = dialog.runModal(parent);
    if (result == "UPDOWNAS_STOP") return {Outcome::stopped};
    // Any other way of closing than OK or stop skips just this item.
    if (result != "IDOK") return {Outcome::skipped};
    Answer answer{Outcome::confirmed, view.text("UPDOWNAS_NEW")};
    if (withFileCode) answer.fileCode = fileCode(view.text("UPDOWNAS_FILECODE"));
    return answer;
}

// The whole text must be one number: "12" gives 12, while "12x", " 12", an empty text or a number
// too large for an int gives 0. A minus sign is accepted.
int NameDialog::fileCode(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end ? value : 0;
}

} // namespace qarvo
