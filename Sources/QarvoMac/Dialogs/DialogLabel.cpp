/*
 * Paints wrapped text as QLabel does, and draws other text itself, shortened to the width at hand.
 * The label's text() stays whole, because the cut is worked out at each painting.
 */
#include "Dialogs/DialogLabel.h"

#include <QPainter>
#include <QStyle>

namespace qarvo {

void DialogLabel::paintEvent(QPaintEvent* event) {
    if (wordWrap()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

} // namespace qarvo
