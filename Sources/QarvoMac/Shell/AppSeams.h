#pragma once
// The test seams handed together to every controller: alerts, file choice, opening addresses and
// programs, and delayed work. production() gives the real ones; tests pass scripted ones.
#include "Shell/Alerts.h"
#include "Shell/Clock.h"
#include "Shell/FileChooser.h"
#include "Shell/Opener.h"

#include <memory>

namespace qarvo {

struct AppSeams {
    std::shared_ptr<Alerts> alerts;
    std::shared_ptr<FileChooser> files;
    std::shared_ptr<Opener> opener;
    std::shared_ptr<Clock> clock;

    static AppSeams production();
};

} // namespace qarvo
