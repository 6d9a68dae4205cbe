#pragma once
// The list-font choice: a non-modal font dialog whose every change reaches the caller at once.
// One dialog serves the process; a new request replaces the previous receiver. It is a child of
// the window that asks, so that window's modal run leaves it open to input.
#include <QFont>
#include <QPointer>
#include <functional>

class QFontDialog;

namespace qarvo {

class FontChooser {
public:
    using Done = std::function<void(const QFont&)>;

    // Shows the dialog over `parent` at `font` and returns at once; `done` gets each font the user
    // picks, for as long as `parent` lives.
    static void show(const QFont& font, Done done, QWidget* parent);
    // The dialog of the last request, if it is still there.
    static QFontDialog* dialog();
    // The description shown beside the font: its family and whole point size.
    static std::string describe(const QFont& font);

private:
    static QPointer<QFontDialog>& current();
};

} // namespace qarvo
