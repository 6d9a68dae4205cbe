/*
 * Links each start-up mode's environment variable to the function that starts it and hands the
 * pairs to the application as launch hooks. A hook builds a ModeRun for the window it is given and
 * calls the mode's start; if that accepts, scratch settings are put in place and the hook's name
 * is kept, otherwise the run is dropped and the hook returns false. The hooks capture this object,
 * so it has to outlive them.
 */
#include "SelfTests/LaunchModes.h"

#include "App/AppDelegate.h"
#include "SelfTests/DocShots.h"
#include "SelfTests/DragDropSelfTest.h"
#include "SelfTests/MenuTest.h"
#include "SelfTests/MigrateShots.h"
#include "SelfTests/ReadmeShots.h"
#include "SelfTests/ScratchSettings.h"
#include "SelfTests/SelfTestRunner.h"
#include "SelfTests/ServiceSelfTest.h"
#include "SelfTests/SnapshotMode.h"
#include "SelfTests/TunnelSelfTest.h"

#include <cstdlib>
#include <iostream>
#include <map>
#include <system_error>

namespace qarvo {

const std::vector<LaunchModes::Mode>& LaunchModes::table() {
    static const std::vector<Mode> modes = {
        {"runSnapshots", "QARVO_SNAPSHOT_DIR"},     {"runSelfTest", "QARVO_SELFTEST"},
        {"runReadmeShots", "QARVO_README_SHOTS"},   {"runDocShots", "QARVO_DOC_SHOTS"},
        {"runDialupSelfTest", "QARVO_DIALUP_TEST"}, {"runVPNSelfTest", "QARVO_VPN_TEST"},
        {"runMigrateShots", "QARVO_MIGRATE_SHOTS"}, {"runMenuTest", "QARVO_MENU_TEST"},
        {"runDragDropSelfTest", "QARVO_DND_TEST"},  {"runTunnelSelfTest", "QARVO_TUNNEL_TEST"},
    };
    return modes;
}

std::vector<std::pair<LaunchModes::Mode, LaunchModes::Start>> LaunchModes::built() {
    std::map<std::string, Start> starts = {
        {"runSnapshots", &SnapshotMode::start},
        {"runSelfTest", &SelfTestRunner::start},
        {"runReadmeShots", &ReadmeShots::start},
        {"runDocShots", &DocShots::start},
        {"runMigrateShots", &MigrateShots::start},
        {"runMenuTest", &MenuTest::start},
        {"runDragDropSelfTest", &DragDropSelfTest::start},
        {"runTunnelSelfTest", &TunnelSelfTest::start},
    };
#ifdef QARVO_TEST_MODES
    // These create and remove the system's network services.
    starts.emplace("runDialupSelfTest", &ServiceSelfTest::startDialup);
    starts.emplace("runVPNSelfTest", &ServiceSelfTest::startVPN);
#endif
    // The result follows the table because the map is sorted by name. A mode without a start
    // function is left out: in a build without QARVO_TEST_MODES the ten rows give eight hooks.
    std::vector<std::pair<Mode, Start>> hooks;
    for (const Mode& mode : table())
        if (const auto found = starts.find(mode.hook); found != starts.end())
            hooks.emplace_back(mode, found->second);
    return hooks;
}

bool LaunchModes::updateCheckAllowed() {
    // Presence alone counts, so a variable set to an empty value also turns the check off.
    for (const char* variable : {"QARVO_SNAPSHOT_DIR", "QARVO_SELFTEST", "QARVO_README_SHOTS"})
        if (std::getenv(variable)) return false;
    return true;
}

// A mode that cannot make its private folders cannot run safely, nor hand the launch back to a
// normal start that nobody watches: it ends at once with the failure status.
LaunchModes::~LaunchModes() = default;

bool LaunchModes::startOrExit(const Start& start, ModeRun& run) {
    try {
        // A start that declines leaves here before the scratch settings exist.
        if (!start(run)) return false;
        // Before any step runs: the mode's whole run works on scratch settings.
        scratch_ = std::make_unique<ScratchSettings>();
        return true;
    } catch (const std::system_error& error) {
        std::cerr << "qarvo: " << error.what() << '\n';
        // A folder failure such as the one ModeRun::privateFolder throws ends the process with
        // status 2.
        ModeRun::exitNow(static_cast<int>(ModeRun::Verdict::fail));
    }
}

LaunchModes::LaunchModes(AppDelegate& app) : app_(app) {
    app_.updateCheck = updateCheckAllowed();
    // Name and start function are copied into each closure, because the list built here is gone
    // after the loop.
    for (auto& [mode, start] : built())
        app_.launchHooks.emplace_back(mode.variable,
                                      [this, hook = mode.hook, start = start](MainWindowController& main) {
                                          // The run is kept in a member because the mode's steps
                                          // use it by reference long after this call returns.
                                          run_ = std::make_unique<ModeRun>(app_, main);
                                          if (startOrExit(start, *run_)) {
                                              taken_ = hook;
                                              return true;
                                          }
                                          run_.reset();
                                          return false;
                                      });
}

} // namespace qarvo
