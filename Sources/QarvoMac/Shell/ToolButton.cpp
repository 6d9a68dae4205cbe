/*
 * Draws one strip button by hand from three inputs: the on state, the hover flag and a picture
 * fitted to the screen. State setters and the enter and leave events only store a flag and request
 * a repaint; the paint event then decides what shows.
 */
#include "Shell/ToolButton.h"

#include <QPainter>
#include <QPainterPath>

namespace qarvo {

// Without a focus policy a click leaves the keyboard focus where it was.
ToolButton::ToolButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

// Emits no signal, so the strip can mirror a mode here without setting off a command.
void ToolButton::setState(bool on) {
    on_ = on;
    update();
}

void ToolButton::enterEvent(QEnterEvent* event) {
    hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToolButton::leaveEvent(QEvent* event) {
    hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Works in logical size first: a 72 pixel image of ratio 3 is 24 points wide, so a ratio 2 screen
// gets 48 pixels. The result is kept until that pixel size changes, for instance when the window
// moves to a screen of another density.
QPixmap ToolButton::scaledImage() const {
    if (image_.isNull()) return image_;
    const double ratio = devicePixelRatioF();
    const QSize logical = (QSizeF(image_.size()) / image_.devicePixelRatio()).toSize();
    const QSize pixels = (QSizeF(logical) * ratio).toSize();
    if (scaled_.isNull() || scaled_.size() != pixels) {
        const QImage source = image_.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        scaled_ = QPixmap::fromImage(source.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaled_.setDevicePixelRatio(ratio);
    }
    return scaled_;
}

void ToolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    const QPalette& colors = palette();
    // The on look wins over hover, and a disabled button shows no hover.
    if (isToggle && on_) {
        QColor accent = colors.color(QPalette::Highlight);
        accent.setAlphaF(0.18f);
        painter.fillPath(outline, accent);
        accent.setAlphaF(0.6f);
        painter.strokePath(outline, QPen(accent, 1));
    } else if (hover && isEnabled()) {
        QColor label = colors.color(QPalette::WindowText);
        label.setAlphaF(0.08f);
        painter.fillPath(outline, label);
        painter.strokePath(outline, QPen(colors.color(QPalette::Mid), 1));
    }
    const QPixmap picture = scaledImage();
    if (picture.isNull()) return;
    // Back to logical units, since the painter centres the picture in widget coordinates.
    const QSizeF size = QSizeF(picture.size()) / picture.devicePixelRatio();
    painter.setOpacity(isEnabled() ? 1.0 : 0.35);
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), picture);
}

} // namespace qarvo
