/*
 * Assembles the real seams, newly made on each call, so controllers share them only through copies
 * of one returned set.
 */
#include "Shell/AppSeams.h"

#include "Shell/DesktopOpener.h"
#include "Shell/DialogFileChooser.h"
#include "Shell/MessageBoxAlerts.h"
#include "Shell/TimerClock.h"

namespace qarvo {

AppSeams AppSeams::production() {
    return {std::make_shared<MessageBoxAlerts>(), std::make_shared<DialogFileChooser>(),
            std::make_shared<DesktopOpener>(), std::make_shared<TimerClock>()};
}

} // namespace qarvo
