#pragma once
// The questions a running batch asks while its worker waits: delete an item a mirror wants gone,
// what to do with a file whose transfer failed, and whether to restart a download the server
// cannot resume. Each is a modal resource-script dialog over the main window.
#include "Transfers/TransferWindow.h"

class QWidget;

namespace qarvo {

class RCResource;

struct TransferQuestions {
    // delete_dlg: this item, all items of the batch, leave it, or stop everything (IDCANCEL).
    static TransferWindow::DeleteAnswer askDelete(QWidget* parent, const RCResource& script,
                                                  const TransPacket& packet);
    // downerr_dlg or uperr_dlg: overwrite, resume or skip, for this file or all of the batch.
    static TransferWindow::ErrorAnswer askTransferError(QWidget* parent, const TransPacket& packet,
                                                        const std::string& message);
    // noresume_dlg: restart from the start, skip, or stop everything (RESUME_CANCEL_ALL).
    static TransferWindow::RestartAnswer askRestartWithoutResume(QWidget* parent);
};

} // namespace qarvo
