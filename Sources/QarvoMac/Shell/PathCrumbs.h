#pragma once
// The breadcrumb view over a path box's text: the path as clickable parts, the leading parts
// collapsed into "…/" when the path is too wide. A click on a part reports its folder; a click
// anywhere else asks the box to start editing.
#include <QFont>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class PathCrumbs : public QWidget {
    Q_OBJECT
public:
    struct Part {
        std::string text;
        std::optional<std::string> target;
        QRectF rect{};
    };

    explicit PathCrumbs(QWidget* parent = nullptr);

    std::string path;
    QFont font;
    bool enabled = true;
    std::function<void(const std::string&)> onSelect;
    std::function<void()> onEdit;
    std::vector<Part> parts;
    std::optional<std::size_t> hover;

    // The parts of a path with empty rectangles: "/" then each name, separators between names.
    static std::vector<Part> makeParts(const std::string& path);
    // Places the parts in a view `width` wide, collapsing from the left; `measure` gives a text's width.
    static std::vector<Part> layoutParts(const std::string& path, double width, double height,
                                         const std::function<double(const std::string&)>& measure);

    void relayout();
    // The index of the part with a target under a point, if any.
    std::optional<std::size_t> targetAt(const QPointF& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void updateCursor(const QPointF& point);
};

} // namespace qarvo
