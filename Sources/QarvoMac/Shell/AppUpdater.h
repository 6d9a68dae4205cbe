#pragma once
// The software-update items of the Help menu. This build has no update feed: nothing is ever
// checked, downloaded or installed; "Check for Updates…" says so and the automatic-check item
// stays disabled and unchecked.
#include "Shell/AppSeams.h"

#include <QList>

class QAction;
class QWidget;

namespace qarvo {

class AppUpdater {
public:
    explicit AppUpdater(AppSeams seams);

    // Called once at launch; without a feed there is no updater to start.
    void start() {}
    // "Check for Updates…" and "Automatically Check for Updates", in this order.
    QList<QAction*> makeMenuItems(QWidget* parent);
    void checkForUpdates();
    // Enabling of the two items for the current modal state.
    void validate(QAction* check, QAction* automatic) const;

private:
    AppSeams seams_;
};

} // namespace qarvo
