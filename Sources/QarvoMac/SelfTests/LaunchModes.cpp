#include "SelfTests/LaunchModes.h"

#include "App/AppDelegate.h"
#include "SelfTests/DocShots.h"
#include "SelfTests/DragDropSelfTest.h"
#include "SelfTests/MenuTest.h"
#include "SelfTests/MigrateShots.h"
#include "SelfTests/ReadmeShots.h"
#include "SelfTests/SelfTestRunner.h"
#include "SelfTests/ServiceSelfTest.h"
#include "SelfTests/SnapshotMode.h"
#include "SelfTests/TunnelSelfTest.h"

#include <cstdlib>
#include <map>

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
    std::vector<std::pair<Mode, Start>> hooks;
    for (const Mode& mode : table())
        if (const auto found = starts.find(mode.hook); found != starts.end())
            hooks.emplace_back(mode, found->second);
    return hooks;
}

bool LaunchModes::updateCheckAllowed() {
    for (const char* variable : {"QARVO_SNAPSHOT_DIR", "QARVO_SELFTEST", "QARVO_README_SHOTS"})
        if (std::getenv(variable)) return false;
    return true;
}

LaunchModes::LaunchModes(AppDelegate& app) : app_(app) {
    app_.updateCheck = updateCheckAllowed();
    for (auto& [mode, start] : built())
        app_.launchHooks.emplace_back(mode.variable,
                                      [this, hook = mode.hook, start = start](MainWindowController& main) {
                                          run_ = std::make_unique<ModeRun>(app_, main);
                                          if (start(*run_)) {
                                              taken_ = hook;
                                              return true;
                                          }
                                          run_.reset();
                                          return false;
                                      });
}

} // namespace qarvo
