#pragma once
// The planned steps of a mirror ("mirror_notify_dlg", "mirrordown_notify_dlg"): one row per packet
// (copy, make folder, delete and the path it changes) with the counts of each kind. The user may
// strike rows out and switch off the transfer of file contents before anything is queued.
#include "Dialogs/RCResource.h"
#include "Transfers/TransPacket.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace qarvo {

class Opener;
class RCDialogController;
class StringList;

class MirrorListDialog {
public:
    // Throws RCResourceError when the template has no list to show the steps in.
    MirrorListDialog(bool upload, std::vector<TransPacket> packets, bool noTransferContents, Opener& opener,
                     const RCResource& script = RCResource::shared());
    ~MirrorListDialog();

    // Modal over `parent`. True when confirmed with OK; `packets` then holds the edited steps,
    // otherwise it is left as it was.
    bool run(std::vector<TransPacket>& packets, QWidget* parent);

    RCDialogController& controller() { return *controller_; }
    StringList* list() const { return list_; }
    const std::vector<TransPacket>& packets() const { return packets_; }

    static std::string rowText(const TransPacket& packet, const RCResource& script);

private:
    void press(const std::string& id);
    void removeSelected();
    void fillRowsAndCounts();

    const RCResource& script_;
    Opener& opener_;
    std::unique_ptr<RCDialogController> controller_;
    StringList* list_ = nullptr;
    std::vector<TransPacket> packets_;
};

} // namespace qarvo
