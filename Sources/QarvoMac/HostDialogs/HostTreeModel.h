#pragma once
// The host list's outline: one column of host and group titles with their icons, over the mirror
// tree that the host list dialog owns and changes.
#include "HostDialogs/HostTreeItem.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <set>

namespace qarvo {

class HostTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit HostTreeModel(HostTreeItem::List& roots, QObject* parent = nullptr);

    HostTreeItem* item(const QModelIndex& index) const;
    QModelIndex indexOf(const HostTreeItem* item) const;
    // Everything may have changed; the view keeps no expansion of its own across this.
    void reload();
    void reloadItem(const HostTreeItem* item);
    // The folder icon follows the view's expansion.
    void setExpanded(const HostTreeItem* item, bool expanded);
    // The groups the view shows open, by item (which, unlike a row, survives a change of the tree).
    const std::set<const HostTreeItem*>& expandedItems() const { return expanded_; }

    // The cells of the host-tree strip: a collapsed group, an expanded group, a host.
    static const std::vector<QIcon>& icons();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const HostTreeItem::List& siblings(const HostTreeItem* item) const;
    int rowOf(const HostTreeItem* item) const;

    HostTreeItem::List& roots_;
    std::set<const HostTreeItem*> expanded_;
};

} // namespace qarvo
