#pragma once
// The list mode of a file pane: names with icons in columns filled top to bottom, then left to
// right. It keeps no rows or selection of its own; it draws the pane's rows and works on the
// selection of the pane's table, so both modes share one selection.
#include <QPointer>
#include <QWidget>
#include <optional>

class QScrollArea;

namespace qarvo {

class FileListPane;

class ListModeView : public QWidget {
    Q_OBJECT
public:
    explicit ListModeView(QWidget* parent = nullptr);

    QPointer<FileListPane> pane;
    static constexpr int rowHeight = 18;
    int columnWidth = 150;
    std::optional<int> anchor;

    int rowsPerColumn() const;
    void relayout();
    std::optional<int> itemIndex(const QPoint& point) const;
    QRect cellRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QScrollArea* scrollArea() const;
    QSize visibleSize() const;
    QFont listFont() const;
    int count() const;
    bool isSelected(int index) const;
    void selectOnly(int index);
    void focusPane();
};

} // namespace qarvo
