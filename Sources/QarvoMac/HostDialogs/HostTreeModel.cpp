/*
 * Presents the mirror tree to a Qt view without copying it. Each model index carries a raw pointer
 * to its item, from which the parent, row and texts are worked out on demand. The tree is changed
 * outside the model, so reload() must follow a structural change before the view uses its old
 * indexes again. The set of open groups also holds raw pointers and serves only to pick the folder
 * icon.
 */
#include "HostDialogs/HostTreeModel.h"

#include "Shell/ImageStrips.h"

#include <algorithm>

namespace qarvo {

HostTreeModel::HostTreeModel(HostTreeItem::List& roots, QObject* parent)
    : QAbstractItemModel(parent), roots_(roots) {}

// Built on the first call and then shared by all models; QPixmap needs the GUI application to
// exist by then.
const std::vector<QIcon>& HostTreeModel::icons() {
    static const std::vector<QIcon> strip = [] {
        std::vector<QIcon> cells;
        for (const QPixmap& cell : ImageStrips::treeImages())
            cells.emplace_back(cell);
        return cells;
    }();
    return strip;
}

HostTreeItem* HostTreeModel::item(const QModelIndex& index) const {
    return index.isValid() ? static_cast<HostTreeItem*>(index.internalPointer()) : nullptr;
}

const HostTreeItem::List& HostTreeModel::siblings(const HostTreeItem* item) const {
    return item->parent ? item->parent->children : roots_;
}

// Searches by address, so equal hosts stay distinct. An item that is no longer in its list gives
// -1, which indexOf turns into an invalid index.
int HostTreeModel::rowOf(const HostTreeItem* item) const {
    const HostTreeItem::List& list = siblings(item);
    const auto found = std::find_if(list.begin(), list.end(),
                                    [item](const HostTreeItem::Ptr& p) { return p.get() == item; });
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

QModelIndex HostTreeModel::indexOf(const HostTreeItem* item) const {
    if (!item) return {};
    const int row = rowOf(item);
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<HostTreeItem*>(item));
}

void HostTreeModel::reload() {
    beginResetModel();
    // Cleared inside the reset, so the view finds each group closed when it asks for icons again.
    expanded_.clear();
    endResetModel();
}

void HostTreeModel::reloadItem(const HostTreeItem* item) {
    const QModelIndex index = indexOf(item);
    if (index.isValid()) emit dataChanged(index, index);
}

void HostTreeModel::setExpanded(const HostTreeItem* item, bool expanded) {
    if (expanded)
        expanded_.insert(item);
    else
        expanded_.erase(item);
    reloadItem(item);
}

QModelIndex HostTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const HostTreeItem::List& list = parent.isValid() ? item(parent)->children : roots_;
    if (column != 0 || row < 0 || row >= static_cast<int>(list.size())) return {};
    return createIndex(row, 0, list[static_cast<std::size_t>(row)].get());
}

QModelIndex HostTreeModel::parent(const QModelIndex& index) const {
    const HostTreeItem* child = item(index);
    return child ? indexOf(child->parent) : QModelIndex();
}

int HostTreeModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0) return 0;
    return static_cast<int>(parent.isValid() ? item(parent)->children.size() : roots_.size());
}

int HostTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool HostTreeModel::hasChildren(const QModelIndex& parent) const {
    // A group counts as having children even when it is empty, so it can still be opened like a
    // folder.
    return !parent.isValid() ? !roots_.empty() : item(parent)->isGroup();
}

QVariant HostTreeModel::data(const QModelIndex& index, int role) const {
    const HostTreeItem* entry = item(index);
    if (!entry) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(entry->title());
    if (role == Qt::DecorationRole) {
        // Cell 0 is a closed group, 1 an open one and 2 a host. If the strip has too few cells,
        // the row simply has no icon.
        const std::size_t cell = entry->host ? 2 : expanded_.contains(entry) ? 1 : 0;
        return cell < icons().size() ? icons()[cell] : QVariant();
    }
    return {};
}

} // namespace qarvo
