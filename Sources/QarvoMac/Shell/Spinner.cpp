#include "Shell/Spinner.h"

#include <QPainter>

namespace qarvo {

namespace {
constexpr int spokes = 12;
}

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(80);
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokes;
        update();
    });
    hide();
}

void Spinner::start() {
    show();
    raise();
    timer_.start();
}

void Spinner::stop() {
    timer_.stop();
    hide();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor colour = palette().color(QPalette::WindowText);
    for (int i = 0; i < spokes; ++i) {
        colour.setAlphaF(0.15f + 0.85f * static_cast<float>((i + spokes - step_) % spokes) / spokes);
        painter.setPen(QPen(colour, std::max(1.5, side / 10), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, side * 0.22), QPointF(0, side * 0.45));
        painter.rotate(-360.0 / spokes);
    }
}

} // namespace qarvo
