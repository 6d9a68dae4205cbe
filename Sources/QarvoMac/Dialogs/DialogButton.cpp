/*
 * Draws a push button smaller than its widget and tells how wide the title needs it to be.
 * Painting and measuring share the same insets, so they have to change together.
 */
#include "Dialogs/DialogButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace qarvo {

namespace {
constexpr int kHorizontalInset = 6;
constexpr int kVerticalInset = 4;
constexpr int kTitlePadding = 8;
} // namespace

DialogButton::DialogButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
    setAutoDefault(false);
}

int DialogButton::fittingWidth() const {
    // A title 60 pixels wide needs 60 + 2 * (6 + 8) = 88.
    return fontMetrics().horizontalAdvance(text()) + 2 * (kHorizontalInset + kTitlePadding);
}

void DialogButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = rect().adjusted(kHorizontalInset, kVerticalInset, -kHorizontalInset, -kVerticalInset);
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace qarvo
