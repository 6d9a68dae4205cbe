#pragma once
// The scripted seams of one test, kept together: the test scripts and reads each, and hands
// seams() to the controller under test.
#include "QarvoMac/ManualClock.h"
#include "QarvoMac/RecordingOpener.h"
#include "QarvoMac/ScriptedAlerts.h"
#include "QarvoMac/ScriptedFileChooser.h"
#include "Shell/AppSeams.h"

namespace qarvo::test {

struct ScriptedSeams {
    std::shared_ptr<ScriptedAlerts> alerts = std::make_shared<ScriptedAlerts>();
    std::shared_ptr<ScriptedFileChooser> files = std::make_shared<ScriptedFileChooser>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();

    AppSeams seams() const { return {alerts, files, opener, clock}; }
};

} // namespace qarvo::test
