#pragma once
// The question before a mirror upload or download ("mirror_up_dlg", "mirror_down_dlg"): go, go
// and show the planned steps first, or cancel before anything is walked.
#include "Dialogs/RCResource.h"

#include <cstdint>

class QWidget;

namespace qarvo {

class Opener;

struct MirrorConfirmDialog {
    enum class Result : std::uint8_t { go = 0, showList = 1, cancelled = 2 };

    // Modal over `parent`; the help button opens the manual through `opener` and keeps it open.
    static Result run(bool upload, Opener& opener, QWidget* parent,
                      const RCResource& script = RCResource::shared());
};

} // namespace qarvo
