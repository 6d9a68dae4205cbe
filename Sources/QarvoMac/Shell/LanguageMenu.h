#pragma once
// The Language submenu: automatic, Japanese or English. The choice is stored at once; since the
// language is fixed per process, the user is offered a restart, which quits this process and has
// a new one start after it has gone.
#include "Shell/AppSeams.h"

#include <QPointer>
#include <functional>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace qarvo {

class LanguageMenu {
public:
    // The environment variable that makes a relaunched process wait for the old one's exit.
    static inline const std::string waitVariable = "QARVO_RELAUNCH_WAIT";

    // `quit` takes the application's normal quit road.
    LanguageMenu(AppSeams seams, std::function<void()> quit);

    // The "Language" item with its submenu; each item's data is its value.
    QMenu* build(QWidget* parent);
    // Chooses "auto", "ja" or "en" as the menu items do.
    void choose(const std::string& value);
    // Starts a copy of this program, with no arguments, that waits until this process has exited;
    // then quits through the normal road.
    void relaunch();
    // The items work while no modal dialog runs, and while the host list runs (they stop it).
    static bool enabledNow();

private:
    void updateChecks();

    AppSeams seams_;
    std::function<void()> quit_;
    QPointer<QMenu> menu_;
};

} // namespace qarvo
