/*
 * Keeps two views of one permission mode, nine check boxes and an octal text field, in agreement.
 * A tick rebuilds the field from the boxes, and typing sets the boxes from the field. The field is
 * what the dialog finally returns, so it can carry bits that have no box.
 */
#include "HostDialogs/PermissionBoxes.h"

#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "HostDialogs/FieldText.h"
#include "Shell/Opener.h"
#include "Shell/WebLinks.h"

#include <QLineEdit>
#include <array>
#include <cstdio>

namespace qarvo {

namespace {

// Box i stands for bit 8 - i.
constexpr std::array<const char*, 9> boxIds = {"PERM_O_READ", "PERM_O_WRITE", "PERM_O_EXEC",
                                               "PERM_G_READ", "PERM_G_WRITE", "PERM_G_EXEC",
                                               "PERM_A_READ", "PERM_A_WRITE", "PERM_A_EXEC"};

// Pads to three digits: 5 gives "005", while octal 4755 keeps all four.
std::string octalText(std::int64_t mode) {
    char text[32];
    std::snprintf(text, sizeof text, "%03llo", static_cast<unsigned long long>(mode));
    return text;
}

void setBoxes(RCDialogView& view, std::int64_t mode) {
    // For octal 644 the set bits are 8, 7, 5 and 2, which tick boxes 0, 1, 3 and 6.
    for (std::size_t i = 0; i < boxIds.size(); ++i)
        view.setCheck(boxIds[i], (mode >> (8 - i)) & 1);
}

} // namespace

void PermissionBoxes::show(std::int64_t mode, RCDialogView& view) {
    setBoxes(view, mode);
    view.setText("PERM_NOW", octalText(mode));
}

void PermissionBoxes::boxesChanged(RCDialogView& view) {
    // Starting from zero drops bits above the nine: with 4755 in the field, ticking PERM_A_WRITE
    // leaves 757.
    std::int64_t mode = 0;
    for (std::size_t i = 0; i < boxIds.size(); ++i)
        if (view.isChecked(boxIds[i])) mode |= std::int64_t{1} << (8 - i);
    view.setText("PERM_NOW", octalText(mode));
}

void PermissionBoxes::textChanged(RCDialogView& view) {
    if (const auto mode = FieldText::octal(view.text("PERM_NOW"))) setBoxes(view, *mode);
}

std::optional<std::int64_t> PermissionBoxes::runDialog(QWidget* parent, std::int64_t mode, Opener& opener) {
    RCDialogController dialog("chmod_dlg");
    RCDialogView& view = *dialog.view();
    show(mode, view);
    QObject::connect(&view, &RCDialogView::changed, &view,
                     [&view](const std::string&) { boxesChanged(view); });
    // QLineEdit emits textEdited for the user's typing, not for setText, so boxesChanged does not
    // come back through here.
    if (auto* field = view.control<QLineEdit>("PERM_NOW"))
        QObject::connect(field, &QLineEdit::textEdited, &view, [&view] { textChanged(view); });
    QObject::connect(&dialog, &RCDialogController::otherButtonPressed, &dialog,
                     [&opener](const std::string& id) {
                         if (id == "9") opener.openURL(WebLinks::documentationURL());
                     });
    if (dialog.runModal(parent) != "IDOK") return std::nullopt;
    // Text that does not read as octal gives none, just as a cancel does.
    return FieldText::octal(view.text("PERM_NOW"));
}

} // namespace qarvo
