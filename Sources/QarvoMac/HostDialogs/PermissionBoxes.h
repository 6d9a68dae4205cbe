#pragma once
// The nine permission check boxes and the octal field of a permission dialog kept in step, and
// the permission dialog itself.
#include <cstdint>
#include <optional>

class QWidget;

namespace qarvo {

class Opener;
class RCDialogView;

struct PermissionBoxes {
    // Boxes from the mode's nine low bits; the field shows the whole mode in octal.
    static void show(std::int64_t mode, RCDialogView& view);
    // The field rewritten from the boxes alone.
    static void boxesChanged(RCDialogView& view);
    // The boxes follow an octal field; other text leaves them as they are.
    static void textChanged(RCDialogView& view);
    // Runs "chmod_dlg" over the parent; the mode typed or ticked on OK, else none.
    static std::optional<std::int64_t> runDialog(QWidget* parent, std::int64_t mode, Opener& opener);
};

} // namespace qarvo
