/*
 * Hands the work to a Qt single-shot timer tied to the application object.
 */
#include "Shell/TimerClock.h"

#include <QCoreApplication>
#include <QTimer>

namespace qarvo {

void TimerClock::after(std::chrono::milliseconds delay, std::function<void()> work) {
    QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
}

} // namespace qarvo
