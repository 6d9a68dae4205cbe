/*
 * Shows the planned packets as rows and lets the user edit a private copy of them. Row n always
 * stands for packet n, so the rows are rebuilt from the packets after each removal, together with
 * the three counts. The check box changes the packets in place, while the delete button removes
 * the selected ones. The caller's packets are replaced only when the modal run ends with OK.
 */
#include "Transfers/MirrorListDialog.h"

#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/RCResourceError.h"
#include "Dialogs/StringList.h"
#include "Shell/Opener.h"
#include "Shell/WebLinks.h"
#include "Transfers/MirrorList.h"

#include <QItemSelectionModel>
#include <QTreeView>

namespace qarvo {

namespace {

// Zero has a text of its own without a number: a count of 3 is filled into the first string, a
// count of 0 picks the second.
std::string countText(const RCResource& script, std::size_t count, const char* some, const char* none) {
    return count > 0 ? script.string(some, {count}) : script.string(none);
}

} // namespace

// Keeps references to the opener and the script, so both must outlive the dialog. The list is
// found and filled before the signals are connected, because the handlers work on it.
MirrorListDialog::MirrorListDialog(bool upload, std::vector<TransPacket> packets, bool noTransferContents,
                                   Opener& opener, const RCResource& script)
    : script_(script), opener_(opener),
      controller_(std::make_unique<RCDialogController>(upload ? "mirror_notify_dlg" : "mirrordown_notify_dlg",
                                                       std::nullopt, script)),
      packets_(std::move(packets)) {
    RCDialogView* view = controller_->view();
    auto* tree = view->control<QTreeView>("MIRROR_LIST");
    if (!tree) throw RCResourceError(controller_->templateName() + ": MIRROR_LIST");
    list_ = new StringList(tree, {});
    // Allows several rows to be struck out at once.
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fillRowsAndCounts();
    view->setCheck("MIRROR_NO_TRANSFER", noTransferContents);
    QObject::connect(view, &RCDialogView::changed, controller_.get(), [this](const std::string& id) {
        if (id == "MIRROR_NO_TRANSFER")
            MirrorList::setNoTransfer(packets_, controller_->view()->isChecked("MIRROR_NO_TRANSFER"));
    });
    QObject::connect(controller_.get(), &RCDialogController::otherButtonPressed, controller_.get(),
                     [this](const std::string& id) { press(id); });
}

// Defined here, where the controller's type is complete; the header only declares it, and the
// owning pointer needs the full type to delete it.
MirrorListDialog::~MirrorListDialog() = default;

// The edited packets are copied out, so the dialog still holds its own list afterwards.
bool MirrorListDialog::run(std::vector<TransPacket>& packets, QWidget* parent) {
    if (controller_->runModal(parent) != "IDOK") return false;
    packets = packets_;
    return true;
}

std::string MirrorListDialog::rowText(const TransPacket& packet, const RCResource& script) {
    const MirrorList::Row row = MirrorList::row(packet);
    return script.string(row.stringId) + ": " + row.path;
}

void MirrorListDialog::press(const std::string& id) {
    if (id == "MIRROR_DEL")
        removeSelected();
    else if (id == "9")
        opener_.openURL(WebLinks::documentationURL());
}

// The selected row numbers serve directly as packet positions. If the middle one of three packets
// goes, the last moves from position 2 to 1, so the rows must be refilled before the next removal.
void MirrorListDialog::removeSelected() {
    QItemSelectionModel* selection = list_->view()->selectionModel();
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : selection->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    MirrorList::remove(packets_, std::move(rows));
    // The old selection names positions that no longer mean the same packets.
    selection->clearSelection();
    fillRowsAndCounts();
}

// Both the rows and the counts come from the current packets, so they cannot disagree after an
// edit.
void MirrorListDialog::fillRowsAndCounts() {
    std::vector<StringList::Row> rows;
    rows.reserve(packets_.size());
    for (const TransPacket& packet : packets_)
        rows.push_back({rowText(packet, script_)});
    list_->setRows(std::move(rows));
    const MirrorList::Counts counts = MirrorList::counts(packets_);
    RCDialogView* view = controller_->view();
    view->setText("MIRROR_COPYNUM", countText(script_, counts.copies, "IDS_MSGJPN058", "IDS_MSGJPN059"));
    view->setText("MIRROR_MAKENUM", countText(script_, counts.folders, "IDS_MSGJPN060", "IDS_MSGJPN061"));
    view->setText("MIRROR_DELNUM", countText(script_, counts.deletions, "IDS_MSGJPN062", "IDS_MSGJPN063"));
}

} // namespace qarvo
