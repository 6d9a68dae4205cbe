/*
 * Hands the core a function that posts work to the application object's event loop and drops it
 * once that object is gone.
 */
#include "Shell/MainThreadHop.h"

#include "Platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace qarvo {

void MainThreadHop::install(QCoreApplication* application) {
    MainThread::install([target = QPointer<QCoreApplication>(application)](std::function<void()> work) {
        if (!target) return;
        QMetaObject::invokeMethod(target.data(), std::move(work), Qt::QueuedConnection);
    });
}

} // namespace qarvo
