/*
 * Cuts horizontal BMP strips into pixmaps with one colour made transparent. loadImageStrip() reads
 * and checks the bitmap, and cutCell() copies each cell with its alpha. The four accessors keep
 * the result in a function-local static, so a strip is read on first use. A failed load is kept
 * too, as an empty strip for which cell() gives null pixmaps.
 */
#include "Shell/ImageStrips.h"

#include "Dialogs/RCResource.h"

#include <QFile>
#include <QImage>

namespace qarvo {

namespace {

QImage cutCell(const QImage& source, int x, int cellWidth, QRgb key) {
    QImage cell(cellWidth, source.height(), QImage::Format_ARGB32);
    if (cell.isNull()) return cell;
    for (int y = 0; y < source.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cell.scanLine(y));
        for (int column = 0; column < cellWidth; ++column) {
            const QRgb pixel = source.pixel(x + column, y);
            // Only the 24 colour bits are compared. A match becomes 0, fully transparent; other
            // pixels get alpha 255.
            line[column] = (pixel & 0xffffff) == (key & 0xffffff) ? 0 : (pixel | 0xff000000);
        }
    }
    return cell;
}

} // namespace

std::vector<QPixmap> ImageStrips::loadImageStrip(const std::string& name, int cellWidth, int pointWidth) {
    QFile file(QString::fromStdString(RCResource::resourceURL(name).string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QImage source = QImage::fromData(file.readAll(), "BMP").convertToFormat(QImage::Format_RGB32);
    if (source.isNull() || cellWidth <= 0 || pointWidth <= 0) return {};
    const QRgb key = source.pixel(0, 0);
    std::vector<QPixmap> cells;
    // A remainder narrower than a cell is dropped: a width of 200 with 64-pixel cells gives cells
    // at 0, 64 and 128.
    for (int x = 0; x + cellWidth <= source.width(); x += cellWidth) {
        const QImage cell = cutCell(source, x, cellWidth, key);
        if (cell.isNull()) continue;
        QPixmap pixmap = QPixmap::fromImage(cell);
        // 64 pixels shown at 16 points make a ratio of 4, which adds detail on dense screens
        // without enlarging the icon.
        pixmap.setDevicePixelRatio(static_cast<double>(cellWidth) / pointWidth);
        cells.push_back(pixmap);
    }
    return cells;
}

const std::vector<QPixmap>& ImageStrips::toolbarImages() {
    static const auto strip = loadImageStrip("toolbar1.bmp", 64, 16);
    return strip;
}

const std::vector<QPixmap>& ImageStrips::barImages() {
    static const auto strip = loadImageStrip("main_too.bmp", 64, 16);
    return strip;
}

const std::vector<QPixmap>& ImageStrips::listImages() {
    static const auto strip = loadImageStrip("list_16.bmp", 16, 16);
    return strip;
}

const std::vector<QPixmap>& ImageStrips::treeImages() {
    static const auto strip = loadImageStrip("bitmap1.bmp", 16, 16);
    return strip;
}

QPixmap ImageStrips::parentIcon() {
    return cell(barImages(), 0);
}

QPixmap ImageStrips::cell(const std::vector<QPixmap>& strip, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < strip.size() ? strip[index] : QPixmap();
}

} // namespace qarvo
