#pragma once
// The list-font choice: a non-modal font dialog whose every change reaches the caller at once.
// One dialog serves the process; a new request replaces the previous receiver.
#include <QFont>
#include <QPointer>
#include <functional>

class QFontDialog;

namespace qarvo {

class FontChooser {
public:
    using Done = std::function<void(const QFont&)>;

    // Shows the dialog at `font` and returns at once; `done` gets each font the user picks.
    static void show(const QFont& font, Done done, QObject* receiver);
    // The dialog of the last request, if it is still there.
    static QFontDialog* dialog();
    // The description shown beside the font: its family and whole point size.
    static std::string describe(const QFont& font);

private:
    static QPointer<QFontDialog>& current();
};

} // namespace qarvo
