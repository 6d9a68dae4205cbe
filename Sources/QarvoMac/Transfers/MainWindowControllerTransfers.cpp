// The window's transfer engine and the adapter through which the engine sees the window.
#include "Shell/MainWindowController.h"
#include "Transfers/TransferEngine.h"
#include "Transfers/TransferWindowAdapter.h"

namespace qarvo {

TransferEngine& MainWindowController::transfers() {
    if (!transfers_) {
        auto window = std::make_shared<TransferWindowAdapter>(*this);
        transfers_ = TransferEngine::create(window);
        window->setEngine(transfers_);
        transferWindow_ = std::move(window);
    }
    return *transfers_;
}

} // namespace qarvo
