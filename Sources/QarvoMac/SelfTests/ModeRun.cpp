/*
 * Gives a start-up mode its environment access, private folders, time limit and ways to end. A
 * mode normally ends through terminate, which keeps the first verdict and asks the application to
 * quit; limit does the same with a failure when time runs out, and exitNow skips the quit
 * altogether.
 */
#include "SelfTests/ModeRun.h"

#include "App/AppDelegate.h"
#include "Dialogs/RCDialogController.h"
#include "SelfTests/ModalLoops.h"
#include "Shell/Clock.h"
#include "Shell/CommandHandlers.h"
#include "Shell/MainWindowController.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>

namespace qarvo {

ModeRun::ModeRun(AppDelegate& app, MainWindowController& main)
    : app(app), main(main), clock(*main.seams.clock) {}

std::optional<std::string> ModeRun::variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

void ModeRun::usePrivateKnownHosts(const std::filesystem::path& file) {
    std::string extra = variable("QARVO_SSH_EXTRA").value_or("");
    // Options already set are kept: "-v" becomes "-v -o UserKnownHostsFile=" followed by the path.
    extra += (extra.empty() ? "" : " ") + std::string("-o UserKnownHostsFile=") + file.string();
    ::setenv("QARVO_SSH_EXTRA", extra.c_str(), 1);
}

std::filesystem::path ModeRun::privateFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X in place, so the same string holds the folder's real name
    // afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    return pattern;
}

void ModeRun::terminate(Verdict verdict) {
    // The first verdict stands; a later call cannot turn ok into fail.
    if (finished_) return;
    finished_ = true;
    verdict_ = verdict;
    CommandHandlers::call(app.handlers().abortTransfers);
    // Held in a member because the quit question may come after this function has returned.
    quitAnswer_.emplace([](const std::string& name, RCDialogController&) -> std::optional<std::string> {
        if (name == "exit_dlg") return "IDOK";
        return std::nullopt;
    });
    app.requestQuit();
}

void ModeRun::exitNow(int status) {
    // _Exit need not flush open streams, so pending output is pushed out first.
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}

void ModeRun::limit(std::chrono::seconds bound, std::function<void()> onTimeout) {
    clock.after(bound, [this, onTimeout = std::move(onTimeout)] {
        // The timer is not cancelled when a run ends, so it checks here.
        if (finished_) return;
        if (onTimeout) onTimeout();
        ModalLoops::stopAll();
        terminate(Verdict::fail);
        clock.after(std::chrono::seconds(10), [] { exitNow(static_cast<int>(Verdict::fail)); });
    });
}

} // namespace qarvo
