/*
 * Grabs widgets into pixmaps and writes them as PNG files. All three entry points end in the same
 * save helper, whose result is handed straight back to the caller. The modal case and a dialog
 * that is already visible go through window(), while a hidden dialog is shown unmapped just long
 * enough to be grabbed.
 */
#include "SelfTests/WindowCapture.h"

#include "Shell/ModalState.h"

#include <QLayout>
#include <QPixmap>
#include <QWidget>

namespace qarvo {

namespace {
bool save(const QPixmap& picture, const std::filesystem::path& file) {
    return !picture.isNull() && picture.save(QString::fromStdString(file.string()), "PNG");
}
} // namespace

bool WindowCapture::window(QWidget* widget, const std::filesystem::path& file) {
    return widget && save(widget->window()->grab(), file);
}

bool WindowCapture::unshown(QWidget* dialog, const std::filesystem::path& file) {
    if (!dialog) return false;
    QWidget* top = dialog->window();
    if (top->isVisible()) return window(top, file);
    // Shown with the attribute it is polished and laid out like a real window, yet nothing maps it.
    const bool offScreen = top->testAttribute(Qt::WA_DontShowOnScreen);
    // Has to be set before show(), or the dialog would really appear; the earlier value comes back
    // only after hide(), so a later normal show behaves as before.
    top->setAttribute(Qt::WA_DontShowOnScreen, true);
    top->ensurePolished();
    if (top->layout()) top->layout()->activate();
    top->show();
    const bool saved = save(top->grab(), file);
    top->hide();
    top->setAttribute(Qt::WA_DontShowOnScreen, offScreen);
    return saved;
}

bool WindowCapture::modal(const std::filesystem::path& file) {
    return window(ModalState::innermost(), file);
}

} // namespace qarvo
