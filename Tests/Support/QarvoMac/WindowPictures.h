#pragma once
// Pictures of dialogs for the documentation: a window's content under a title strip, and several
// such pictures side by side on one sheet.
#include <QImage>
#include <vector>

class QWidget;

namespace qarvo::test {

QImage framed(QWidget* window);
QImage sideBySide(const std::vector<QImage>& images);

} // namespace qarvo::test
