/*
 * Turns the file entries of a pane into table cells: text, icon, font, alignment and column
 * titles. The model keeps a reference to the pane's vector, so that vector must outlive it and
 * must change only inside reset(), which brackets the change with the signals the views rely on.
 * Column ids tie the parts together, since columnsFor() sets them and cellText() chooses the
 * formatter by them. Display options are read from OptionStore on each request, so a changed
 * option shows at the next repaint.
 */
#include "Shell/FileListModel.h"

#include "Dialogs/RCDialogView.h"
#include "Dialogs/RCResource.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListOrder.h"

#include <QLocale>
#include <cstdio>
#include <ctime>

namespace qarvo {

namespace {

// Gives local time, or an empty text when the entry has no date or it cannot be converted.
std::string dateText(const FileItem& item, bool seconds) {
    if (!item.date) return {};
    const std::time_t time = item.date->time_since_epoch().count();
    std::tm local{};
    if (!localtime_r(&time, &local)) return {};
    char text[32];
    std::strftime(text, sizeof text, seconds ? "%Y/%m/%d %H:%M:%S" : "%Y/%m/%d %H:%M", &local);
    if (item.hasTime) return text;
    // A date without a known time keeps its first 10 characters, and spaces stand in for the rest:
    // 6 for " HH:MM", 9 for " HH:MM:SS". The text is then 16 or 19 characters long, like its
    // neighbours.
    return std::string(text, 10) + std::string(seconds ? 9 : 6, ' ');
}

// The order of the tests matters: ".." is also a directory and would otherwise show "<DIR>". A
// negative size means it is not known and leaves the cell blank.
std::string sizeText(const FileItem& item) {
    if (FileListOrder::isParentEntry(item)) return {};
    if (item.isDrive) return "<DRIVE>";
    if (item.isDirectory) return "<DIR>";
    if (item.size < 0) return {};
    return QLocale::system().toString(static_cast<qlonglong>(item.size)).toStdString();
}

std::string attributeText(const FileItem& item, bool numeric) {
    if (item.permissions && numeric) {
        char text[16];
        // Only the nine permission bits are shown, as at least three octal digits: 0644 gives
        // "644" and 0004 gives "004". Without permissions, or with the numeric option off, the
        // item's own permission string is used.
        std::snprintf(text, sizeof text, "%03llo", static_cast<unsigned long long>(*item.permissions & 0777));
        return text;
    }
    return item.permissionString();
}

} // namespace

std::vector<FileListModel::Column> FileListModel::columnsFor(bool remote) {
    std::vector<Column> columns = {
        {"name", remote ? "IDS_MSGJPN042" : "IDS_MSGJPN038", 150, Qt::AlignLeft},
        {"date", remote ? "IDS_MSGJPN043" : "IDS_MSGJPN039", 120, Qt::AlignLeft},
        {"size", remote ? "IDS_MSGJPN044" : "IDS_MSGJPN040", 60, Qt::AlignRight},
        {"kind", remote ? "IDS_MSGJPN045" : "IDS_MSGJPN041", 37, Qt::AlignLeft},
    };
    if (remote) {
        columns.push_back({"attr", "IDS_MSGJPN046", 60, Qt::AlignLeft});
        columns.push_back({"owner", "IDS_MSGJPN047", 60, Qt::AlignLeft});
    }
    return columns;
}

std::string FileListModel::cellText(const FileItem& item, const std::string& columnID,
                                    const Options& options) {
    if (columnID == "name") return item.name;
    if (columnID == "date") return dateText(item, options.dispTimeSeconds);
    if (columnID == "size") return sizeText(item);
    if (columnID == "kind") return item.kind();
    if (columnID == "attr") return attributeText(item, options.dispPermissionsNumber);
    if (columnID == "owner") return item.owner;
    return {};
}

FileListModel::FileListModel(bool remote, const std::vector<FileItem>& items, QObject* parent)
    : QAbstractTableModel(parent), columns_(columnsFor(remote)), items_(items) {
    font = RCDialogView::dialogFont(11);
}

// The change must happen inside the callback: rowCount() follows the pane's vector at once, so a
// change made outside would leave views holding indexes to rows that are gone. A reset also clears
// the selection of the attached views.
void FileListModel::reset(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent has to answer 0; columnCount() keeps the same
    // rule.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const FileItem& item = items_[static_cast<std::size_t>(index.row())];
    const Column& column = columns_[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole: {
        const std::string text = cellText(item, column.id, OptionStore::shared().options);
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    case Qt::DecorationRole:
        // Only the name column carries an icon, and none is shown until the pane has set iconFor.
        if (column.id == "name" && iconFor) return iconFor(item);
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    case Qt::FontRole:
        return font;
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const Column& column = columns_[static_cast<std::size_t>(section)];
    // The title is looked up by its resource id on each request, not stored with the column.
    if (role == Qt::DisplayRole) return QString::fromStdString(RCResource::shared().string(column.headerID));
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace qarvo
