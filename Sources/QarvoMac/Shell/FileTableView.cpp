/*
 * Shows file rows as a read-only table that selects whole rows, and passes focus changes and right
 * clicks to callbacks, either of which may be left unset.
 */
#include "Shell/FileTableView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

namespace qarvo {

FileTableView::FileTableView(QWidget* parent) : QTableView(parent) {
    setAlternatingRowColors(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the list for the next control (the path boxes are reached so); the arrows move
    // between rows.
    setTabKeyNavigation(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setIconSize(QSize(16, 16));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(20);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(true);
    setRowHeight(17);
}

void FileTableView::setRowHeight(int height) {
    // The header allows no section below its minimum, and the style's own minimum can exceed the
    // height asked for, so both values are set.
    verticalHeader()->setMinimumSectionSize(height);
    verticalHeader()->setDefaultSectionSize(height);
}

void FileTableView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    if (onFocus) onFocus();
}

void FileTableView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    // A right click on a selected row keeps a selection of several rows; one on an unselected row
    // selects that row alone. This comes before the provider call, so the menu can be built for
    // the final selection.
    if (index.isValid() && !selectionModel()->isRowSelected(index.row(), {})) selectRow(index.row());
    setFocus(Qt::MouseFocusReason);
    if (!contextMenuProvider) return;
    if (QMenu* menu = contextMenuProvider()) menu->exec(event->globalPos());
}

} // namespace qarvo
