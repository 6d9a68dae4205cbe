#pragma once
// The question of a request's exists rules: down_exist_dlg for a download, up_exist_dlg for an
// upload, opened on the mode last chosen, which every confirmed answer saves in the options.
#include "Transfers/ExistsRule.h"

class QWidget;

namespace qarvo {

struct ExistsDialog {
    enum class Side { download, upload };
    static ExistsRule::Ask ask(QWidget* parent, Side side);
};

} // namespace qarvo
