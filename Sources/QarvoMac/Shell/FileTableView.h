#pragma once
// The report-mode table of a file pane: reports when it takes the focus and asks its owner for the
// context menu of the row under a right click.
#include <QTableView>
#include <functional>

class QMenu;

namespace qarvo {

class FileTableView : public QTableView {
    Q_OBJECT
public:
    explicit FileTableView(QWidget* parent = nullptr);

    std::function<void()> onFocus;
    std::function<QMenu*()> contextMenuProvider;

    void setRowHeight(int height);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace qarvo
