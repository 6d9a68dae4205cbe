#pragma once
// What the menu rules read of the main window at one moment: modal state, busy, connection, the
// panes' selections and the view options that carry check marks.
#include "Shell/ModalState.h"

namespace qarvo {

struct MenuState {
    ModalState::Kind modal = ModalState::Kind::none;
    bool busy = false;
    bool connected = false;
    bool activeRemote = false;
    bool localHasSelection = false;
    bool remoteHasSelection = false;
    // The connected host is a NonStop (Tandem) host.
    bool tandemHost = false;
    int moveMode = 0;
    bool syncMove = false;
    bool dotFile = false;
    bool listReport = false;
};

} // namespace qarvo
