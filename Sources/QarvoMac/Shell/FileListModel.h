#pragma once
// The table model of a file pane: one row per shown entry, the pane's columns, texts formatted as
// the pane shows them and the row icons. Holds no copy of the entries; the pane owns them.
#include "Text/FileItem.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QIcon>
#include <functional>
#include <string>
#include <vector>

namespace qarvo {

struct Options;

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        std::string id;
        std::string headerID;
        int width;
        Qt::Alignment alignment;
    };

    // Four columns for the local pane, six for the remote one.
    static std::vector<Column> columnsFor(bool remote);
    // The text of a cell as the pane shows it.
    static std::string cellText(const FileItem& item, const std::string& columnID, const Options& options);

    FileListModel(bool remote, const std::vector<FileItem>& items, QObject* parent = nullptr);

    const std::vector<Column>& columns() const { return columns_; }
    QFont font;
    // The icon of a row; set by the pane.
    std::function<QIcon(const FileItem&)> iconFor;

    // Tells the views that every row may have changed.
    void reset(const std::function<void()>& change);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<Column> columns_;
    const std::vector<FileItem>& items_;
};

} // namespace qarvo
