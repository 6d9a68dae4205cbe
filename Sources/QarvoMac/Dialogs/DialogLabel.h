#pragma once
// A static text of a dialog: wraps at words when it is tall enough, otherwise stays on one line and
// cuts its tail with an ellipsis.
#include <QLabel>

namespace qarvo {

class DialogLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qarvo
