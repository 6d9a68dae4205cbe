/*
 * Breaks a path into parts that know their folder, lays them out in one row, and draws and
 * hit-tests that row. A layout pass fills parts from path, font and the widget's size; painting,
 * hovering and clicking then read only those stored rectangles. Code that changes path or font
 * must therefore call relayout() itself, while a resize does it here. Clicks leave through the two
 * callbacks, so the widget never changes the path on its own.
 */
#include "Shell/PathCrumbs.h"

#include "Dialogs/RCDialogView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace qarvo {

namespace {
const std::string ellipsis = "\u2026/";
}

PathCrumbs::PathCrumbs(QWidget* parent) : QWidget(parent) {
    font = RCDialogView::dialogFont(12);
    setMouseTracking(true);
}

// For "/a/b" this gives "/", "a", a separator and "b", with targets "/", "/a", none and "/a/b". A
// path without a leading slash becomes one part that targets the whole text.
std::vector<PathCrumbs::Part> PathCrumbs::makeParts(const std::string& path) {
    std::vector<Part> result;
    if (path.empty()) return result;
    if (!path.starts_with("/")) return {{path, path}};
    result.push_back({"/", "/"});
    std::string accumulated;
    std::size_t start = 1;
    bool first = true;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        // Empty pieces are skipped, so doubled or trailing slashes add no part and do not reach
        // the targets.
        if (end > start) {
            const std::string piece = path.substr(start, end - start);
            // The root part already shows the slash before the first name.
            if (!first) result.push_back({"/", std::nullopt});
            accumulated += "/" + piece;
            result.push_back({piece, accumulated});
            first = false;
        }
        start = end + 1;
    }
    return result;
}

std::vector<PathCrumbs::Part>
PathCrumbs::layoutParts(const std::string& path, double width, double height,
                        const std::function<double(const std::string&)>& measure) {
    std::vector<Part> all = makeParts(path);
    std::vector<double> widths;
    double needed = 4;
    for (const Part& part : all) {
        widths.push_back(measure(part.text));
        needed += widths.back();
    }
    const double ellipsisWidth = measure(ellipsis);
    std::size_t k = 0;
    // The last part is never collapsed, even if it alone is too wide. With "/a/b", 10 per part, 15
    // for the ellipsis and a width of 40, needed goes from 44 to 49 to 39, leaving k at 2.
    while (needed > width && k + 1 < all.size()) {
        needed -= widths[k];
        if (k == 0) needed += ellipsisWidth;
        ++k;
    }
    std::vector<Part> shown;
    double x = 3;
    if (k > 0) {
        shown.push_back({ellipsis, std::nullopt, QRectF(3, 0, ellipsisWidth, height)});
        x += ellipsisWidth;
        // The ellipsis text ends in a slash, so a separator right after it would show twice. In
        // the example k moves to 3 and "b" starts at x = 18.
        if (!all[k].target) ++k;
    }
    for (std::size_t i = k; i < all.size(); ++i) {
        all[i].rect = QRectF(x, 0, widths[i], height);
        x += widths[i];
        shown.push_back(all[i]);
    }
    return shown;
}

void PathCrumbs::relayout() {
    const QFontMetricsF metrics(font);
    parts = layoutParts(path, width(), height(), [&](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text));
    });
    // The index refers to the old parts and may not exist in the new ones.
    hover.reset();
    update();
}

std::optional<std::size_t> PathCrumbs::targetAt(const QPointF& point) const {
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].target && parts[i].rect.contains(point)) return i;
    return std::nullopt;
}

void PathCrumbs::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void PathCrumbs::updateCursor(const QPointF& point) {
    if (!enabled)
        unsetCursor();
    else
        setCursor(targetAt(point) ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void PathCrumbs::mouseMoveEvent(QMouseEvent* event) {
    updateCursor(event->position());
    const auto now = enabled ? targetAt(event->position()) : std::nullopt;
    // Repaints only when the hovered part changes, not on each mouse move.
    if (now != hover) {
        hover = now;
        update();
    }
}

void PathCrumbs::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (hover) {
        hover.reset();
        update();
    }
}

void PathCrumbs::mousePressEvent(QMouseEvent* event) {
    if (!enabled) return;
    if (const auto index = targetAt(event->position())) {
        if (onSelect) onSelect(*parts[*index].target);
    } else if (onEdit) {
        onEdit();
    }
}

void PathCrumbs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const QFontMetricsF metrics(font);
    const double top = std::floor((height() - std::ceil(metrics.ascent() + metrics.descent())) / 2);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        QFont partFont = font;
        QColor colour = palette().color(QPalette::Text);
        if (!enabled) {
            colour = palette().color(QPalette::Disabled, QPalette::Text);
        } else if (hover == i && parts[i].target) {
            colour = palette().color(QPalette::Link);
            partFont.setUnderline(true);
        }
        painter.setFont(partFont);
        painter.setPen(colour);
        painter.drawText(QPointF(parts[i].rect.left(), top + metrics.ascent()),
                         QString::fromStdString(parts[i].text));
    }
}

} // namespace qarvo
