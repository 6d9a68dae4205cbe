/*
 * Places windows for pictures and leaves the capturing to WindowCapture. Placing, hiding and
 * picturing visible windows happen at once, while modal relies on a timer that fires inside the
 * dialog's own event loop.
 */
#include "SelfTests/ScreenshotStage.h"

#include "SelfTests/ModalLoops.h"
#include "SelfTests/WindowCapture.h"

#include <QApplication>
#include <QWidget>

namespace qarvo {

void ScreenshotStage::makeFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
}

void ScreenshotStage::place(QWidget* window) {
    if (!window) return;
    // Has to be set before show(), which is when Qt looks at it.
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->move(900, 300);
    window->show();
    window->raise();
}

void ScreenshotStage::putAway(QWidget* window) {
    if (window) window->hide();
}

void ScreenshotStage::modal(Clock& clock, const std::filesystem::path& file,
                            const std::function<void()>& open) {
    // Armed before open(), because open() blocks while the dialog runs and a timer set afterwards
    // could not end it. The path is captured by value, so the closure does not depend on the
    // caller's copy.
    clock.after(std::chrono::milliseconds(1000), [file] {
        WindowCapture::modal(file);
        // An alert the dialog raised meanwhile must not keep the dialog itself up.
        ModalLoops::stopAll();
    });
    open();
}

void ScreenshotStage::visibleWindows(const std::filesystem::path& file,
                                     const std::function<bool(QWidget*)>& matches, const QWidget* except) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != except && window->isVisible() && matches(window)) WindowCapture::window(window, file);
}

} // namespace qarvo
