/*
 * Runs one file pane: it holds the full listing and the arranged rows, and shows the rows either
 * in a table or in a list view created on first use. refresh() is the central step, turning
 * allItems and the current filter and sort values into items through FileListOrder and then
 * resetting the model that reads items by reference. The table's selection model holds the
 * selection in both modes, so the list view is repainted when it changes. User actions leave
 * through the callbacks, most of which may be unset. A change to the listing, filter or sort
 * values reaches the screen only with the next refresh().
 */
#include "Shell/FileListPane.h"

#include "Dialogs/RCDialogView.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListOrder.h"
#include "Shell/FileTableView.h"
#include "Shell/ImageStrips.h"
#include "Shell/ListModeView.h"
#include "Shell/Spinner.h"

#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace qarvo {

FileListPane::FileListPane(bool remote, QObject* parent)
    : QObject(parent), isRemote(remote), scroll(new QStackedWidget), table(new FileTableView),
      spinner(new Spinner(scroll)), model_(remote, items) {
    listFont = RCDialogView::dialogFont(11);
    model_.font = listFont;
    model_.iconFor = [this](const FileItem& item) { return rowIcon(item); };
    // setModel gives the table a new selection model, so the selectionChanged connection below has
    // to come after it.
    table->setModel(&model_);
    const auto& columns = model_.columns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        table->setColumnWidth(static_cast<int>(i), columns[i].width);
    // A list may be made as small as the window's splitters allow.
    table->setMinimumSize(1, 1);
    scroll->addWidget(table);
    scroll->setObjectName(remote ? "remoteList" : "localList");
    spinner->resize(32, 32);

    connect(table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < static_cast<int>(items.size()) && onDoubleClick)
            onDoubleClick(items[static_cast<std::size_t>(index.row())]);
    });
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!reportMode && listView_) listView_->update();
        if (onSelectionChange) onSelectionChange();
    });
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this, &FileListPane::sortByColumn);
    table->onFocus = [this] {
        if (onFocus) onFocus();
    };
}

FileListPane::~FileListPane() {
    // The views outlive nothing of ours: the model they show is a member.
    table->setModel(nullptr);
    // Once placed in a window, scroll belongs to its parent widget and is deleted with it. Without
    // a parent it is still ours, and deleting it takes the pages of the stack along.
    if (!scroll->parent()) delete scroll;
}

// Measures a sample entry with long values instead of the real rows, so the width does not depend
// on the listing. An invalid column makes at() throw.
int FileListPane::fittingWidth(int column) const {
    const FileListModel::Column& shown = model_.columns().at(static_cast<std::size_t>(column));
    const Options& options = OptionStore::shared().options;
    std::string extension;
    for (const std::string& pattern : options.asciiExt) {
        const std::string kind = FileItem{.name = pattern}.kind();
        // A kind that still holds a wildcard is not a literal extension and would give a
        // misleading width; the longest of the rest is used.
        if (kind.find_first_of("*?[") == std::string::npos && kind.size() > extension.size())
            extension = kind;
    }
    Options withSeconds = options;
    // Seconds are forced on so the date column still fits after the user turns them on.
    withSeconds.dispTimeSeconds = true;
    const FileItem widest{.name = "x." + extension,
                          .size = 10'737'418'240,
                          .date = std::chrono::sys_days(std::chrono::year(2088) / 8 / 28) +
                                  std::chrono::hours(20),
                          .hasTime = true,
                          .permissions = 0777};
    const QString value = QString::fromStdString(FileListModel::cellText(widest, shown.id, withSeconds));
    const QString title = model_.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // Room for the cell's margins, and in the title for the sort arrow.
    const int valueWidth = QFontMetrics(listFont).horizontalAdvance(value) + 12;
    const int titleWidth = QFontMetrics(table->horizontalHeader()->font()).horizontalAdvance(title) + 24;
    // With a declared width of 120, a value of 100 pixels and a title of 50, the candidates are
    // 120, 112 and 74, so 120 wins. The result is never below the declared width.
    return std::max({shown.width, valueWidth, titleWidth});
}

ListModeView* FileListPane::listView() {
    if (!listView_) {
        listScroll_ = new QScrollArea;
        listScroll_->setMinimumSize(1, 1);
        // The view sets its own size in relayout(); a resizable scroll area would force it to the
        // viewport's size instead.
        listScroll_->setWidgetResizable(false);
        listScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        listScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        listView_ = new ListModeView;
        listView_->resize(100, 100);
        listScroll_->setWidget(listView_);
        listViewport_ = listScroll_->viewport();
        // The list layout has to be redone when the viewport changes size, and eventFilter() sees
        // that here.
        listViewport_->installEventFilter(this);
        scroll->addWidget(listScroll_);
    }
    return listView_;
}

bool FileListPane::eventFilter(QObject* watched, QEvent* event) {
    // In report mode the list is hidden, so its layout can wait: setReportMode() does it when the
    // list comes back.
    if (watched == listViewport_ && event->type() == QEvent::Resize && !reportMode) listView_->relayout();
    return QObject::eventFilter(watched, event);
}

void FileListPane::refresh() {
    FileListOrder::Settings settings{filter, showDotFiles, fileSort, dirSort,
                                     parentAllowed && parentAllowed()};
    // The new rows are built before the reset starts, so the time between its two signals covers
    // only the move into items.
    auto arranged = FileListOrder::arrange(allItems, settings);
    model_.reset([&] { items = std::move(arranged); });
    if (!reportMode) listView()->relayout();
    // Scrolling waits until control returns to the event loop. The row count is read at that
    // moment, because another refresh may have emptied the list by then.
    QTimer::singleShot(0, table, [table = table, model = &model_] {
        if (model->rowCount() > 0) table->scrollTo(model->index(0, 0));
    });
}

std::vector<FileItem> FileListPane::selectedItems() const {
    std::vector<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // selectedRows() gives no promise of list order, so the rows are sorted and callers get the
    // entries from top to bottom.
    std::sort(rows.begin(), rows.end());
    std::vector<FileItem> selected;
    for (int row : rows) {
        if (row >= static_cast<int>(items.size())) continue;
        const FileItem& item = items[static_cast<std::size_t>(row)];
        // Drives and ".." can be selected in the table but are not reported. shownItems() differs
        // here: it leaves out ".." alone and keeps drives.
        if (!item.isDrive && !FileListOrder::isParentEntry(item)) selected.push_back(item);
    }
    return selected;
}

std::vector<FileItem> FileListPane::shownItems() const {
    std::vector<FileItem> shown;
    for (const FileItem& item : items)
        if (!FileListOrder::isParentEntry(item)) shown.push_back(item);
    return shown;
}

void FileListPane::setBusy(bool busy) {
    // Centres the spinner for the size at the time of the call: a stack 632 wide and a spinner 32
    // wide give x = 300.
    spinner->move((scroll->width() - spinner->width()) / 2, (scroll->height() - spinner->height()) / 2);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(table->viewport()->graphicsEffect());
    if (!effect) {
        // The effect is created on first use and then kept, owned by the viewport; later calls
        // only change its opacity, with 1.0 for the normal look.
        effect = new QGraphicsOpacityEffect(table->viewport());
        table->viewport()->setGraphicsEffect(effect);
    }
    effect->setOpacity(busy ? 0.45 : 1.0);
    busy ? spinner->start() : spinner->stop();
}

bool FileListPane::isBusy() const {
    return spinner->isSpinning();
}

void FileListPane::setReportMode(bool report) {
    if (report == reportMode) return;
    reportMode = report;
    if (report) {
        scroll->setCurrentWidget(table);
        return;
    }
    ListModeView* view = listView();
    // The pane is set before the page is shown, because showing it can resize the viewport, and
    // eventFilter() then calls relayout() at once.
    view->pane = this;
    scroll->setCurrentWidget(listScroll_);
    view->relayout();
}

void FileListPane::setListFont(const QFont& font, int rowHeight) {
    listFont = font;
    model_.font = font;
    table->setRowHeight(rowHeight);
    // Nothing in the rows changes; the empty reset makes the views ask for the font again. As with
    // any reset, the selection is lost.
    model_.reset([] {});
}

void FileListPane::sortByColumn(int column) {
    const auto& columns = model_.columns();
    if (column < 0 || column >= static_cast<int>(columns.size())) return;
    // The column's id is passed, not its position, so local and remote panes share one rule. A
    // column that does not sort returns none and leaves the order and the callback untouched.
    const auto sort = FileListOrder::sortAfterClick(columns[static_cast<std::size_t>(column)].id, fileSort);
    if (!sort) return;
    std::tie(fileSort, dirSort) = *sort;
    refresh();
    if (onSortChange) onSortChange();
}

QIcon FileListPane::rowIcon(const FileItem& item) const {
    if (FileListOrder::isParentEntry(item)) return QIcon(ImageStrips::parentIcon());
    // System icons need both a local base folder and the option; an entry's own full path wins
    // over base plus name. A null icon falls through to the built-in images below.
    if (localIconBase && OptionStore::shared().options.dispFileIcon) {
        static QFileIconProvider provider;
        const std::filesystem::path path =
            item.fullPath ? std::filesystem::path(*item.fullPath) : *localIconBase / item.name;
        const QIcon icon = provider.icon(QFileInfo(QString::fromStdString(path.string())));
        if (!icon.isNull()) return icon;
    }
    // The first match wins, so a link to a folder gets cell 4, not the folder's 0. Plain files get
    // 1 when the options class their name as ASCII, otherwise 3.
    const int cell = item.isDrive                                       ? 2
                     : item.isLink                                      ? 4
                     : item.isDirectory                                 ? 0
                     : OptionStore::shared().options.isAscii(item.name) ? 1
                                                                        : 3;
    const QPixmap pixmap = ImageStrips::cell(ImageStrips::listImages(), cell);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

void FileListPane::selectRows(const std::vector<int>& rows) {
    QItemSelection selection;
    // Each row is selected across all its columns, since selectedRows(), which selectedItems()
    // reads, leaves out partly selected rows.
    for (int row : rows)
        selection.select(model_.index(row, 0), model_.index(row, model_.columnCount() - 1));
    // One call replaces the old selection, so listeners are not told of a cleared state in
    // between. An empty list of rows clears the selection.
    table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

} // namespace qarvo
