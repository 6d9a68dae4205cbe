/*
 * Renders a widget into an image with a painted frame, and lays finished images out in a row on
 * one sheet.
 */
#include "QarvoMac/WindowPictures.h"

#include "Dialogs/RCDialogView.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace qarvo::test {

// The picture is 2 wider and 28 taller than the content, which goes in at (1, 27): that leaves one
// grey pixel left, right and below.
QImage framed(QWidget* window) {
    window->show();
    const QPixmap content = window->grab();
    QImage image(content.width() + 2, content.height() + 28, QImage::Format_RGB32);
    image.fill(QColor(0xd8, 0xd8, 0xd8));
    QPainter painter(&image);
    painter.setFont(RCDialogView::dialogFont(13));
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, image.width(), 28), Qt::AlignCenter, window->windowTitle());
    painter.drawPixmap(1, 27, content);
    window->hide();
    return image;
}

// Margins and gaps are 24: pictures 100 and 200 wide give a sheet of 372, drawn at x 24 and 148.
QImage sideBySide(const std::vector<QImage>& images) {
    int width = 24, height = 0;
    for (const QImage& image : images) {
        width += image.width() + 24;
        height = std::max(height, image.height());
    }
    QImage sheet(width, height + 48, QImage::Format_RGB32);
    sheet.fill(QColor(0x70, 0x80, 0x90));
    QPainter painter(&sheet);
    int x = 24;
    for (const QImage& image : images) {
        painter.drawImage(x, 24, image);
        x += image.width() + 24;
    }
    return sheet;
}

} // namespace qarvo::test
