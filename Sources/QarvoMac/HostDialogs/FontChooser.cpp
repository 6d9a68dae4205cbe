/*
 * Keeps at most one current font dialog in a static pointer and forwards each font change to the
 * callback given to show.
 */
#include "HostDialogs/FontChooser.h"

#include <QFontDialog>
#include <cmath>

namespace qarvo {

// QPointer becomes null when the dialog is destroyed, by closing or along with its parent, so
// dialog() then returns null instead of a dangling pointer.
QPointer<QFontDialog>& FontChooser::current() {
    static QPointer<QFontDialog> dialog;
    return dialog;
}

QFontDialog* FontChooser::dialog() {
    return current();
}

void FontChooser::show(const QFont& font, Done done, QWidget* parent) {
    QPointer<QFontDialog>& dialog = current();
    if (dialog) dialog->deleteLater();
    dialog = new QFontDialog(font, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFontDialog::NoButtons);
    // The dialog owns the connection, so the callback is released with it.
    QObject::connect(dialog, &QFontDialog::currentFontChanged, dialog,
                     [done = std::move(done)](const QFont& chosen) { done(chosen); });
    dialog->show();
    dialog->raise();
}

std::string FontChooser::describe(const QFont& font) {
    // pointSizeF is negative for a font sized in pixels, so the pixel size stands in. 12.5 points
    // are shown as 12.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize();
    return font.family().toStdString() + " " + std::to_string(static_cast<long long>(std::trunc(points)));
}

} // namespace qarvo
