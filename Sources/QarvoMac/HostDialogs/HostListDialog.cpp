/*
 * Lets the Qt model and the command methods work on one tree of items, roots_. A button id reaches
 * handleButton, which picks a command; the command changes the tree, has the view brought up to
 * date from it, and writes it out with saveTree. Passwords are not part of the tree: they sit in
 * the Keychain under the host's id, so commands that add, copy or delete hosts have to keep both
 * in step. runModal saves once more after the window closes and then reads the selection to form
 * its answer.
 */
#include "HostDialogs/HostListDialog.h"

#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogView.h"
#include "HostDialogs/HostSettingsDialog.h"
#include "HostDialogs/HostTreeModel.h"
#include "Platform/UserDefaults.h"
#include "Settings/Keychain.h"
#include "Settings/UUID.h"
#include "Shell/ModalState.h"
#include "Shell/WebLinks.h"

#include <QItemSelectionModel>
#include <QTreeView>
#include <algorithm>

namespace qarvo {

HostListDialog::HostListDialog(bool settingsMode, const DialogEnvironment& environment) : env_(environment) {
    const bool settingsTemplate = settingsMode || env_.optionStore.options.connectAndSet;
    ctl_ = std::make_unique<RCDialogController>(settingsTemplate ? "hostlist_dlg" : "hostconnect_dlg");
    // Null is the parent of the top-level items; siblingsOf relies on this to tell them from items
    // inside a group.
    roots_ = HostTreeItem::makeTree(env_.hostStore.nodes, nullptr);

    outline_ = ctl_->view()->control<QTreeView>("HOST_LIST");
    model_ = new HostTreeModel(roots_, outline_);
    // setModel gives the view a new selection model and leaves the former one alive, so it is
    // fetched before the call and deleted after it.
    QItemSelectionModel* former = outline_->selectionModel();
    outline_->setModel(model_);
    delete former;
    outline_->setRootIsDecorated(true);
    outline_->setIconSize(QSize(16, 16));
    // A double click acts on the selected host only; it neither opens nor closes a group.
    outline_->setExpandsOnDoubleClick(false);
    connect(outline_, &QTreeView::doubleClicked, this, [this] { doubleClicked(); });
    // Both signals feed the model's record of open groups, which reloadKeepingExpansion reads back
    // after the tree has changed.
    connect(outline_, &QTreeView::expanded, this,
            [this](const QModelIndex& index) { model_->setExpanded(model_->item(index), true); });
    connect(outline_, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { model_->setExpanded(model_->item(index), false); });

    // The callbacks hold a guarded pointer instead of this. Once this object is gone, a button
    // does nothing and a request to close is granted.
    QPointer<HostListDialog> self(this);
    QObject::connect(ctl_.get(), &RCDialogController::otherButtonPressed, ctl_.get(),
                     [self](const std::string& id) {
                         if (self) self->handleButton(id);
                     });
    ctl_->shouldClose = [self](const std::string& id) { return !self || self->shouldClose(id); };

    // The host chosen last time may sit in a closed group, so it goes through showSelection. If
    // its id is no longer in the tree, the first top-level item is selected instead; an empty tree
    // starts with no selection.
    const std::string lastId = UserDefaults::shared().string(lastHostKey);
    if (HostTreeItem* last = lastId.empty() ? nullptr : HostTreeItem::find(lastId, roots_))
        showSelection(last);
    else if (!roots_.empty())
        select(roots_.front().get());
    outline_->setFocus();
}

HostListDialog::~HostListDialog() = default;

// An answer needs OK and a selected host; a group or an empty selection gives none. The last host
// is remembered only in that case, so cancelling leaves the earlier choice for the next start.
std::optional<HostSetting> HostListDialog::runModal(QWidget* parent) {
    ModalState::setHostListWindow(ctl_->window());
    result_ = ctl_->runModal(parent);
    ModalState::setHostListWindow(nullptr);
    saveTree();
    HostTreeItem* chosen = selectedItem();
    if (result_ != "IDOK" || !chosen || !chosen->host) return std::nullopt;
    UserDefaults::shared().set(lastHostKey, chosen->host->id);
    return chosen->host;
}

// ---- selection and the outline

HostTreeItem* HostListDialog::selectedItem() const {
    // The pointer belongs to roots_ and is good only as long as the item stays in the tree. Null
    // means that nothing is selected.
    const QModelIndexList rows = outline_->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : model_->item(rows.front());
}

// An item the model does not know gives an invalid index and leaves the selection alone. The Rows
// flag matters because selectedItem asks for selectedRows, which counts only rows selected in
// full.
void HostListDialog::select(const HostTreeItem* item) {
    const QModelIndex index = model_->indexOf(item);
    if (!index.isValid()) return;
    outline_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
}

void HostListDialog::expandAncestors(const HostTreeItem* item) {
    for (HostTreeItem* group : item->ancestors())
        outline_->expand(model_->indexOf(group));
}

// The item may just have been moved or inserted into a closed group, so the groups above it are
// opened before it is selected.
void HostListDialog::showSelection(const HostTreeItem* item) {
    expandAncestors(item);
    select(item);
}

void HostListDialog::reloadKeepingExpansion() {
    // By the time this runs the tree has changed under the view, whose record of open groups
    // follows rows; the model's follows the items. A removed group is no longer met below.
    const std::set<const HostTreeItem*> open = model_->expandedItems();
    // The set above is a copy taken before the reload, so the expanded signals raised below cannot
    // alter it while it is being read.
    model_->reload();
    // A stack filled in reverse gives the items back in list order, each group before its
    // children. With roots A and B it holds B, A, so A is opened and its children are handled
    // before B.
    std::vector<const HostTreeItem*> pending;
    for (auto root = roots_.rbegin(); root != roots_.rend(); ++root)
        pending.push_back(root->get());
    while (!pending.empty()) {
        const HostTreeItem* item = pending.back();
        pending.pop_back();
        if (!item->isGroup() || !open.contains(item)) continue;
        outline_->expand(model_->indexOf(item));
        for (auto child = item->children.rbegin(); child != item->children.rend(); ++child)
            pending.push_back(child->get());
    }
}

// The stored nodes are rebuilt from roots_, so a change has to be in the tree before this is
// called.
void HostListDialog::saveTree() {
    env_.hostStore.nodes = HostTreeItem::makeNodes(roots_);
    env_.hostStore.save();
}

// OK is refused while a group or nothing is selected, which keeps the window open; other buttons
// may close it.
bool HostListDialog::shouldClose(const std::string& id) const {
    if (id != "IDOK") return true;
    const HostTreeItem* item = selectedItem();
    return item && item->host;
}

void HostListDialog::doubleClicked() {
    const HostTreeItem* item = selectedItem();
    if (!item || !item->host) return;
    // The same host check has just been made here, so the closing question is dropped before OK is
    // passed on. It is not put back, which fits a list that is run once.
    ctl_->shouldClose = nullptr;
    result_ = "IDOK";
    ctl_->handleButton("IDOK");
}

// ---- editing the mirror

HostTreeItem::List& HostListDialog::siblingsOf(const HostTreeItem* item) {
    // Returns the live list, not a copy, so callers insert, erase and swap in the tree itself.
    return item->parent ? item->parent->children : roots_;
}

namespace {

// Gives end() when the item is not in the list. detach and removeItem dereference the result
// directly, so they need an item that is in its parent's list.
HostTreeItem::List::iterator position(HostTreeItem::List& list, const HostTreeItem* item) {
    return std::find_if(list.begin(), list.end(),
                        [item](const HostTreeItem::Ptr& p) { return p.get() == item; });
}

} // namespace

// The pointer is copied before the erase so that the item survives it. Its parent field still
// names the old group, and the caller has to set it before inserting the item elsewhere.
HostTreeItem::Ptr HostListDialog::detach(HostTreeItem* item) {
    HostTreeItem::List& list = siblingsOf(item);
    const auto found = position(list, item);
    HostTreeItem::Ptr kept = *found;
    list.erase(found);
    return kept;
}

// A host goes to the end of a selected group. Otherwise the new item follows the selection among
// its siblings: with B selected in A, B, C, a new X gives A, B, X, C. A group added while a group
// is selected therefore becomes its neighbour, not its child. In each case parent must match the
// list that receives the item.
void HostListDialog::insertItem(HostTreeItem::Ptr item) {
    HostTreeItem* selection = selectedItem();
    if (!selection) {
        item->parent = nullptr;
        roots_.push_back(item);
    } else if (selection->isGroup() && !item->isGroup()) {
        item->parent = selection;
        selection->children.push_back(item);
    } else {
        HostTreeItem::List& list = siblingsOf(selection);
        auto found = position(list, selection);
        item->parent = selection->parent;
        list.insert(found == list.end() ? found : found + 1, item);
    }
    reloadKeepingExpansion();
    showSelection(item.get());
    saveTree();
}

// Changes only the tree and the Keychain; the caller reloads the view and saves.
void HostListDialog::removeItem(HostTreeItem* item) {
    HostTreeItem::List& list = siblingsOf(item);
    const HostTreeItem::Ptr kept = *position(list, item); // alive until its passwords are gone
    std::erase(list, kept);
    deletePasswords(*kept);
}

// Deleting a group takes all hosts below it along, so the recursion removes their Keychain entries
// at every depth.
void HostListDialog::deletePasswords(const HostTreeItem& item) {
    if (item.host) Keychain::remove(item.host->id);
    for (const HostTreeItem::Ptr& child : item.children)
        deletePasswords(*child);
}

// ---- the commands

void HostListDialog::handleButton(const std::string& id) {
    if (id == "HOST_NEW")
        newHost();
    else if (id == "HOST_FOLDER")
        newGroup();
    else if (id == "HOST_SET")
        editSelection();
    else if (id == "HOST_COPY")
        copyHost();
    else if (id == "HOST_DEL")
        deleteSelection();
    else if (id == "HOST_UP")
        moveUp();
    else if (id == "HOST_DOWN")
        moveDown();
    else if (id == "HOST_SET_DEFAULT")
        editDefaultHost();
    else if (id == "9")
        env_.seams.opener->openURL(WebLinks::documentationURL());
}

// Works on copies and stores nothing. The caller decides what to do with the edited host and
// password; none means the user cancelled.
std::optional<std::pair<HostSetting, std::string>>
HostListDialog::runHostSettings(const HostSetting& host, const std::string& password, bool isDefault) {
    HostSettingsDialog dialog(host, password, isDefault, env_);
    return dialog.run(ctl_->window());
}

// Starts from the default settings but with an id of its own, because the Keychain and the
// last-host setting find hosts by id. Cancelling returns before anything is stored.
void HostListDialog::newHost() {
    HostSetting fresh = env_.hostStore.defaultSetting;
    fresh.id = UUID::make();
    fresh.bookMark.clear();
    const auto edited = runHostSettings(fresh, "", false);
    if (!edited) return;
    Keychain::setPassword(edited->second, edited->first.id);
    insertItem(HostTreeItem::makeHost(edited->first));
}

// Cancel gives none and OK with an empty field gives an empty string, so callers can tell the two
// apart.
std::optional<std::string> HostListDialog::askGroupName(const std::string& current) {
    RCDialogController dialog("group_dlg");
    dialog.view()->setText("INP_INPSTR", current);
    if (dialog.runModal(ctl_->window()) != "IDOK") return std::nullopt;
    return dialog.view()->text("INP_INPSTR");
}

void HostListDialog::newGroup() {
    const std::optional<std::string> name = askGroupName("");
    if (!name || name->empty()) return;
    insertItem(HostTreeItem::makeGroup(*name));
}

void HostListDialog::editSelection() {
    HostTreeItem* item = selectedItem();
    if (!item) return;
    if (item->host)
        editHost(*item);
    else
        renameGroup(*item);
    // Editing changes neither the item's place nor its children, so reloading its one row is
    // enough and open groups stay as they are.
    model_->reloadItem(item);
    saveTree();
}

void HostListDialog::editHost(HostTreeItem& item) {
    const std::string password = Keychain::password(item.host->id).value_or("");
    const auto edited = runHostSettings(*item.host, password, false);
    if (!edited) return;
    item.host = edited->first;
    Keychain::setPassword(edited->second, edited->first.id);
}

void HostListDialog::renameGroup(HostTreeItem& item) {
    if (std::optional<std::string> name = askGroupName(item.groupName)) item.groupName = *name;
}

// The copy needs a new id, and with it a Keychain entry of its own, so that later edits or
// deletion of one host do not touch the other's password.
void HostListDialog::copyHost() {
    const HostTreeItem* item = selectedItem();
    if (!item || !item->host) return;
    HostSetting copy = *item->host;
    copy.id = UUID::make();
    Keychain::setPassword(Keychain::password(item->host->id).value_or(""), copy.id);
    insertItem(HostTreeItem::makeHost(std::move(copy)));
}

void HostListDialog::deleteSelection() {
    HostTreeItem* item = selectedItem();
    if (!item) return;
    RCDialogController confirm(item->isGroup() ? "groupdel_dlg" : "hostdel_dlg");
    if (confirm.runModal(ctl_->window()) != "IDOK") return;
    // The item may be destroyed by this call, so its pointer is not used afterwards and no
    // selection is restored.
    removeItem(item);
    reloadKeepingExpansion();
    saveTree();
}

// A host below a group enters it as the last child; other neighbours swap places, so a group never
// enters another group here. The first child of a group moves out to just before it: x, G{h}
// becomes x, h, G. At the top of the whole list nothing moves.
void HostListDialog::moveUp() {
    HostTreeItem* item = selectedItem();
    if (!item) return;
    HostTreeItem::List& list = siblingsOf(item);
    const auto at = position(list, item);
    if (at != list.begin()) {
        // Read before detach, because erasing from the list makes the iterator unusable.
        HostTreeItem* above = (at - 1)->get();
        if (above->isGroup() && item->host) {
            HostTreeItem::Ptr moved = detach(item);
            moved->parent = above;
            above->children.push_back(std::move(moved));
        } else {
            std::iter_swap(at, at - 1);
        }
    } else if (HostTreeItem* group = item->parent) {
        HostTreeItem::Ptr moved = detach(item);
        HostTreeItem::List& outer = siblingsOf(group);
        const auto groupAt = position(outer, group);
        moved->parent = group->parent;
        outer.insert(groupAt == outer.end() ? outer.begin() : groupAt, std::move(moved));
    }
    reloadKeepingExpansion();
    showSelection(item);
    saveTree();
}

// Mirrors moveUp: a host enters the group below as its first child, and the last child of a group
// moves out to just after it. Moving h down in h, G{a} gives G{h, a}, and moving it up again
// restores the start.
void HostListDialog::moveDown() {
    HostTreeItem* item = selectedItem();
    if (!item) return;
    HostTreeItem::List& list = siblingsOf(item);
    const auto at = position(list, item);
    if (at + 1 != list.end()) {
        HostTreeItem* below = (at + 1)->get();
        if (below->isGroup() && item->host) {
            HostTreeItem::Ptr moved = detach(item);
            moved->parent = below;
            below->children.insert(below->children.begin(), std::move(moved));
        } else {
            std::iter_swap(at, at + 1);
        }
    } else if (HostTreeItem* group = item->parent) {
        HostTreeItem::Ptr moved = detach(item);
        HostTreeItem::List& outer = siblingsOf(group);
        const auto groupAt = position(outer, group);
        moved->parent = group->parent;
        outer.insert(groupAt == outer.end() ? outer.end() : groupAt + 1, std::move(moved));
    }
    reloadKeepingExpansion();
    showSelection(item);
    saveTree();
}

// Only the settings part of the result is kept; a password typed here is not stored. The tree is
// not involved, so the store is saved directly.
void HostListDialog::editDefaultHost() {
    const auto edited = runHostSettings(env_.hostStore.defaultSetting, "", true);
    if (!edited) return;
    env_.hostStore.defaultSetting = edited->first;
    env_.hostStore.save();
}

} // namespace qarvo
