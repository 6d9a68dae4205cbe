#pragma once
// The host list: a modal tree of hosts and groups in which the user picks the host to connect to,
// and edits the tree (new host or group, settings or rename, copy, delete, move up and down,
// default host settings). It works on a mirror of the stored tree and writes the whole mirror back
// after every change and when it closes, cancelled or not.
#include "Dialogs/RCDialogController.h"
#include "HostDialogs/DialogEnvironment.h"
#include "HostDialogs/HostTreeItem.h"

#include <QObject>
#include <memory>
#include <optional>
#include <string>

class QTreeView;

namespace qarvo {

class HostTreeModel;

class HostListDialog : public QObject {
    Q_OBJECT
public:
    static inline const std::string lastHostKey = "LastHostID";

    // The settings template ("hostlist_dlg") in settings mode or when the options ask for it,
    // else the connect template ("hostconnect_dlg").
    HostListDialog(bool settingsMode, const DialogEnvironment& environment = DialogEnvironment::standard());
    ~HostListDialog() override;

    // Runs the list once; the chosen host on OK, else none.
    std::optional<HostSetting> runModal(QWidget* parent = nullptr);

    RCDialogController& controller() { return *ctl_; }
    QTreeView* outline() const { return outline_; }
    const HostTreeItem::List& roots() const { return roots_; }
    const std::string& result() const { return result_; }

    HostTreeItem* selectedItem() const;
    void select(const HostTreeItem* item);
    void saveTree();
    bool shouldClose(const std::string& id) const;
    void handleButton(const std::string& id);
    void doubleClicked();

private:
    void reloadKeepingExpansion();
    void expandAncestors(const HostTreeItem* item);
    void showSelection(const HostTreeItem* item);
    HostTreeItem::List& siblingsOf(const HostTreeItem* item);

    void insertItem(HostTreeItem::Ptr item);
    void removeItem(HostTreeItem* item);
    void deletePasswords(const HostTreeItem& item);
    HostTreeItem::Ptr detach(HostTreeItem* item);

    void newHost();
    void newGroup();
    void editSelection();
    void editHost(HostTreeItem& item);
    void renameGroup(HostTreeItem& item);
    void copyHost();
    void deleteSelection();
    void moveUp();
    void moveDown();
    void editDefaultHost();
    std::optional<std::string> askGroupName(const std::string& current);
    std::optional<std::pair<HostSetting, std::string>>
    runHostSettings(const HostSetting& host, const std::string& password, bool isDefault);

    DialogEnvironment env_;
    std::unique_ptr<RCDialogController> ctl_;
    HostTreeItem::List roots_;
    std::string result_ = "IDCANCEL";
    QTreeView* outline_ = nullptr;
    HostTreeModel* model_ = nullptr;
};

} // namespace qarvo
