/*
 * Serves as the table model of a tree view and keeps the shown texts in rows_. The constructor
 * takes the place of whatever model the view had and derives the column widths from the former
 * first column. Later changes to rows_ go through a model reset, which makes the view read
 * everything again through rowCount, columnCount and data. A reset also clears the view's
 * selection and current index.
 */
#include "Dialogs/StringList.h"

#include "Dialogs/RCDialogView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>

namespace qarvo {

StringList::StringList(QTreeView* view, const QStringList& titles)
    : QAbstractTableModel(view), view_(view), titles_(titles) {
    // The width has to be read before setModel, since the header is rebuilt for the new model. A
    // view without a model or columns has nothing to measure, so 200 is used.
    const bool hasColumn = view->model() && view->model()->columnCount() > 0;
    const int baseWidth = hasColumn ? view->columnWidth(0) : 200;
    QAbstractItemModel* former = view->model();
    // setModel gives the view a new selection model, so the old pointer must be fetched first in
    // order to be deleted afterwards.
    QItemSelectionModel* formerSelection = view->selectionModel();
    view->setModel(this);
    // The view keeps neither the placeholder model nor its selection model once replaced.
    delete formerSelection;
    // Only a model owned by this view is removed; one with another parent is left to its owner.
    if (former && former->parent() == view) former->deleteLater();
    // A stretched last section would fill the remaining space and override the widths set below.
    view->header()->setStretchLastSection(false);
    if (titles.isEmpty()) {
        view->setColumnWidth(0, baseWidth);
    } else {
        const std::vector<int> widths = columnWidths(baseWidth, static_cast<int>(titles.size()));
        for (int column = 0; column < titles.size(); ++column)
            view->setColumnWidth(column, widths[column]);
        view->setHeaderHidden(false);
    }
    view->setIndentation(0);
    view->setTextElideMode(Qt::ElideRight);
}

// Integer division rounds down: a base width of 200 gives 133 and 60 for two titles, and 66 each
// for three. titleCount must not be 0, which the constructor ensures by calling this only when
// there are titles.
std::vector<int> StringList::columnWidths(int baseWidth, int titleCount) {
    if (titleCount == 2) return {baseWidth * 2 / 3, baseWidth / 3 - 6};
    return std::vector<int>(static_cast<std::size_t>(titleCount), baseWidth / titleCount);
}

void StringList::setRows(std::vector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void StringList::deleteSelected() {
    const QModelIndex current =
        view_->selectionModel() ? view_->selectionModel()->currentIndex() : QModelIndex();
    // The current index can remain after its row has been deselected, so both are checked. With
    // several rows selected, only the current one is removed.
    const bool selected = current.isValid() && view_->selectionModel()->isRowSelected(current.row(), {});
    if (!selected || current.row() >= static_cast<int>(rows_.size())) return;
    beginResetModel();
    rows_.erase(rows_.begin() + current.row());
    endResetModel();
}

int StringList::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is itself a cell and has no rows beneath it. columnCount
    // follows the same rule.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int StringList::columnCount(const QModelIndex& parent) const {
    // Without titles there is still one column, or the rows would have nowhere to appear.
    return parent.isValid() ? 0 : std::max(1, static_cast<int>(titles_.size()));
}

QVariant StringList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // A row may hold fewer texts than there are columns; the cells it lacks show as empty.
        return index.column() < static_cast<int>(row.size())
                   ? QString::fromStdString(row[static_cast<std::size_t>(index.column())])
                   : QString();
    case Qt::FontRole:
        return RCDialogView::dialogFont();
    case Qt::SizeHintRole:
        // Only the height matters here, as the constructor sets the column widths explicitly.
        return QSize(0, 18);
    default:
        return {};
    }
}

QVariant StringList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < titles_.size())
        return titles_[section];
    return {};
}

Qt::ItemFlags StringList::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

} // namespace qarvo
