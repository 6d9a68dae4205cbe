#pragma once
// The four bitmap strips of the program (tool strips, file list icons, host tree icons), each cut
// into equal cells with the colour of its top-left pixel made transparent. Loaded once per process.
#include <QPixmap>
#include <string>
#include <vector>

namespace qarvo {

struct ImageStrips {
    // One image per whole cell of the named bitmap, `pointWidth` points wide; empty on any failure.
    static std::vector<QPixmap> loadImageStrip(const std::string& name, int cellWidth, int pointWidth);

    static const std::vector<QPixmap>& toolbarImages();
    static const std::vector<QPixmap>& barImages();
    static const std::vector<QPixmap>& listImages();
    static const std::vector<QPixmap>& treeImages();
    // The icon of the ".." entry: the first cell of the folder bars' strip.
    static QPixmap parentIcon();
    // The cell, or a null pixmap when the strip has none at that index.
    static QPixmap cell(const std::vector<QPixmap>& strip, int index);
};

} // namespace qarvo
