/*
 * Draws the pane's rows in cells of fixed height and turns mouse and keyboard input into changes
 * of the table's selection. relayout() measures the names, sets columnWidth and resizes the
 * widget. itemIndex() and cellRect() convert between points and indexes with the same columnWidth
 * and rowsPerColumn(), so clicking and painting agree. relayout() has to run again when the names,
 * the font or the visible size change. Without a pane there are no rows and only the background is
 * painted.
 */
#include "Shell/ListModeView.h"

#include "Dialogs/RCDialogView.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

namespace qarvo {

ListModeView::ListModeView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    resize(100, 100);
}

QScrollArea* ListModeView::scrollArea() const {
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) return area;
    return nullptr;
}

QSize ListModeView::visibleSize() const {
    if (QScrollArea* area = scrollArea()) return area->viewport()->size();
    return size();
}

QFont ListModeView::listFont() const {
    if (pane) return pane->listFont;
    return RCDialogView::dialogFont(11);
}

int ListModeView::count() const {
    return pane ? static_cast<int>(pane->items.size()) : 0;
}

// Only whole rows count: 200 pixels hold 11 rows of 18. The lower bound of 1 keeps divisions by
// this value valid when the visible area is lower than a row.
int ListModeView::rowsPerColumn() const {
    return std::max(1, visibleSize().height() / rowHeight);
}

void ListModeView::relayout() {
    const QFontMetricsF metrics(listFont());
    double widest = count() == 0 ? 80 : 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(pane->items[i].name)));
    // The 31 extra pixels cover icon and gaps; drawing takes 24 of them, so 7 stay spare. A widest
    // name of 120.4 gives 121 + 31 = 152. Names too long for the limit of 320 are drawn with an
    // ellipsis.
    columnWidth = std::clamp(static_cast<int>(std::ceil(widest)) + 31, 80, 320);
    // Rounds up: 25 items at 11 per column give (25 + 10) / 11 = 3 columns.
    const int columns = std::max(1, (count() + rowsPerColumn() - 1) / rowsPerColumn());
    const QScrollArea* area = scrollArea();
    const QSize visible = area ? visibleSize() : QSize(100, 100);
    // At least as wide as the visible area, so clicks and background painting also reach the space
    // beside the last column.
    resize(std::max(columnWidth * columns, visible.width()), visible.height());
    update();
}

std::optional<int> ListModeView::itemIndex(const QPoint& point) const {
    if (!pane || point.x() < 0 || point.y() < 0) return std::nullopt;
    const int column = point.x() / columnWidth;
    const int row = point.y() / rowHeight;
    // The strip under the last whole row belongs to no item. With 11 rows, y = 199 gives row 11,
    // which would otherwise be taken for the top item of the next column.
    if (row >= rowsPerColumn()) return std::nullopt;
    const int index = row + column * rowsPerColumn();
    if (index < 0 || index >= count()) return std::nullopt;
    return index;
}

QRect ListModeView::cellRect(int index) const {
    const int rows = rowsPerColumn();
    // With 11 rows, index 25 falls in column 2, row 3; at a column width of 152 that is x = 304, y
    // = 54.
    return {index / rows * columnWidth, index % rows * rowHeight, columnWidth, rowHeight};
}

bool ListModeView::isSelected(int index) const {
    return pane && pane->table->selectionModel()->isRowSelected(index, {});
}

void ListModeView::selectOnly(int index) {
    pane->table->selectionModel()->select(pane->table->model()->index(index, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    anchor = index;
    update();
}

void ListModeView::focusPane() {
    setFocus(Qt::MouseFocusReason);
    if (pane && pane->onFocus) pane->onFocus();
}

void ListModeView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Base));
    if (!pane) return;
    const bool focused = hasFocus();
    const QFont font = listFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (int i = 0; i < count(); ++i) {
        const QRect cell = cellRect(i);
        if (!cell.intersects(event->rect())) continue;
        const bool selected = isSelected(i);
        if (selected) {
            QColor fill = focused ? palette().color(QPalette::Highlight) : QColor(128, 128, 128);
            if (!focused) fill.setAlphaF(0.3f);
            painter.fillRect(cell.adjusted(1, 0, -1, 0), fill);
        }
        const FileItem& item = pane->items[i];
        pane->rowIcon(item).paint(&painter, QRect(cell.x() + 2, cell.y() + 1, 16, 16));
        painter.setPen(palette().color(selected && focused ? QPalette::HighlightedText : QPalette::Text));
        // The text is aligned to the top, so half the spare height is added to y: a 14-pixel line
        // in an 18-pixel row starts 2 pixels down.
        const QRectF textRect(cell.x() + 21, cell.y() + (rowHeight - metrics.height()) / 2, columnWidth - 24,
                              rowHeight);
        const QString name =
            metrics.elidedText(QString::fromUtf8(item.name.data(), static_cast<qsizetype>(item.name.size())),
                               Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, name);
    }
}

void ListModeView::mousePressEvent(QMouseEvent* event) {
    focusPane();
    if (event->button() != Qt::LeftButton) return;
    const auto index = itemIndex(event->position().toPoint());
    if (!index) {
        if (pane) pane->table->clearSelection();
        update();
        return;
    }
    auto* selection = pane->table->selectionModel();
    const QModelIndex row = pane->table->model()->index(*index, 0);
    if (event->modifiers() & Qt::ControlModifier) {
        selection->select(row, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        anchor = *index;
    } else if ((event->modifiers() & Qt::ShiftModifier) && anchor) {
        // Shift leaves the anchor where it is: with anchor 5, a click on 2 selects 2 to 5, and a
        // following one on 8 selects 5 to 8.
        QItemSelection range(pane->table->model()->index(std::min(*anchor, *index), 0),
                             pane->table->model()->index(std::max(*anchor, *index), 0));
        selection->select(range, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selectOnly(*index);
    }
    update();
}

void ListModeView::mouseDoubleClickEvent(QMouseEvent* event) {
    const auto index = itemIndex(event->position().toPoint());
    if (index && pane && pane->onDoubleClick) pane->onDoubleClick(pane->items[*index]);
}

void ListModeView::contextMenuEvent(QContextMenuEvent* event) {
    focusPane();
    if (!pane) return;
    const auto index = itemIndex(event->pos());
    if (index && !isSelected(*index)) selectOnly(*index);
    if (!pane->table->contextMenuProvider) return;
    if (QMenu* menu = pane->table->contextMenuProvider()) menu->exec(event->globalPos());
}

void ListModeView::keyPressEvent(QKeyEvent* event) {
    if (!pane || count() == 0) return QWidget::keyPressEvent(event);
    const QModelIndexList rows = pane->table->selectionModel()->selectedRows();
    // Movement starts from the highest selected row. With none selected, -1 makes Down go to row 0
    // and, at 11 rows per column, Right go to row 10.
    int current = -1;
    for (const QModelIndex& row : rows)
        current = std::max(current, row.row());
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        step = -rowsPerColumn();
        break;
    case Qt::Key_Right:
        step = rowsPerColumn();
        break;
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current >= 0 && pane->onDoubleClick) pane->onDoubleClick(pane->items[current]);
        return;
    default:
        return QWidget::keyPressEvent(event);
    }
    // clamp() needs an upper bound not under the lower one, which the test for an empty list above
    // ensures. Left from row 3 with 11 rows gives -8, held at 0.
    const int target = std::clamp(current + step, 0, count() - 1);
    selectOnly(target);
    if (QScrollArea* area = scrollArea()) {
        const QRect cell = cellRect(target);
        // Margins of half a cell around the centre bring the whole cell into view, not just its
        // middle.
        area->ensureVisible(cell.center().x(), cell.center().y(), cell.width() / 2, cell.height() / 2);
    }
}

void ListModeView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ListModeView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

} // namespace qarvo
