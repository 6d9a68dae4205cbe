#pragma once
// What every start-up mode works with once it has taken the launch over: the application and its
// main window, the clock its steps run on, its bound, and its end (terminating the application
// with an exit status that tells OK from NG, or leaving the process at once).
#include "Dialogs/RCDialogController.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qarvo {

class AppDelegate;
class Clock;
class MainWindowController;

class ModeRun {
public:
    enum class Verdict { ok = 0, ng = 1, fail = 2 };

    ModeRun(AppDelegate& app, MainWindowController& main);

    AppDelegate& app;
    MainWindowController& main;
    Clock& clock;

    // A variable of the process environment; none when it is absent.
    static std::optional<std::string> variable(const char* name);
    // Every ssh the run starts keeps host keys in this file, never in the user's own.
    static void usePrivateKnownHosts(const std::filesystem::path& file);
    // A new folder of the run's own in the temporary folder, open to this user alone: no other
    // local user can have put a known_hosts or a sample there first. Throws std::system_error.
    static std::filesystem::path privateFolder(const std::string& prefix);

    // The finish step: cancels transfers, answers the quit confirmation so nothing can hold the
    // quit up, and asks the application to terminate through its normal quit road.
    void terminate(Verdict verdict);
    // Leaves the process at once with this status, without the quit road.
    [[noreturn]] static void exitNow(int status);
    // Past `bound` a run that has not finished is given up: `onTimeout` writes its failure, every
    // modal run is stopped and the application terminates; should even that hang, the process ends.
    void limit(std::chrono::seconds bound, std::function<void()> onTimeout);

    bool finished() const { return finished_; }
    int exitStatus() const { return static_cast<int>(verdict_); }

private:
    Verdict verdict_ = Verdict::ok;
    bool finished_ = false;
    std::optional<RCDialogController::AutoAnswerScope> quitAnswer_;
};

} // namespace qarvo
