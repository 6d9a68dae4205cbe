#pragma once
// Rows of texts shown in a dialog's list control, under one or more titled columns; the user can
// delete the selected row. The list is parented to the view it serves.
#include <QAbstractTableModel>
#include <QStringList>
#include <string>
#include <vector>

class QTreeView;

namespace qarvo {

class StringList : public QAbstractTableModel {
    Q_OBJECT
public:
    using Row = std::vector<std::string>;

    // Attaches itself to the list as its model. With titles, it replaces the list's columns by
    // titled ones; without, it keeps the single column it finds.
    StringList(QTreeView* view, const QStringList& titles);

    QTreeView* view() const { return view_; }
    const std::vector<Row>& rows() const { return rows_; }
    // Replaces the content and reloads the list.
    void setRows(std::vector<Row> rows);
    void deleteSelected();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The column widths for a list whose first column is `baseWidth` wide.
    static std::vector<int> columnWidths(int baseWidth, int titleCount);

private:
    QTreeView* view_;
    QStringList titles_;
    std::vector<Row> rows_;
};

} // namespace qarvo
