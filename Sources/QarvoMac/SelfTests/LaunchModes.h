#pragma once
// The ten start-up modes that environment variables switch on, in the order the launch tries
// them: each is a hook whose switch variable's presence turns it on; the first hook that takes
// the run over ends the launch road. Modes that create or remove network services exist only in
// test builds.
#include "SelfTests/ModeRun.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class AppDelegate;
class ScratchSettings;

class LaunchModes {
public:
    // Sets up the mode's run and schedules its first step; false declines (nothing touched).
    using Start = std::function<bool(ModeRun&)>;
    struct Mode {
        std::string hook;
        std::string variable;
    };

    // The table in launch order, built or not in this build.
    static const std::vector<Mode>& table();
    // The hooks this build has, in table order.
    static std::vector<std::pair<Mode, Start>> built();
    // The update check stays off while a snapshot, scenario or README run is asked for, even
    // when that mode declined.
    static bool updateCheckAllowed();

    // Hands the application its launch hooks, and turns its update check off where the modes ask.
    explicit LaunchModes(AppDelegate& app);
    ~LaunchModes();

    // The hook that took the launch over.
    const std::optional<std::string>& taken() const { return taken_; }
    // The process's exit status as the mode's verdict gives it (0 without a mode).
    int exitStatus() const { return run_ ? run_->exitStatus() : 0; }

private:
    bool startOrExit(const Start& start, ModeRun& run);

    AppDelegate& app_;
    std::unique_ptr<ModeRun> run_;
    std::optional<std::string> taken_;
    std::unique_ptr<ScratchSettings> scratch_;
};

} // namespace qarvo
