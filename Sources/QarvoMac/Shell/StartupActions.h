#pragma once
// What the command line asks for once the window is up: a problem is reported in the task log and
// nothing else happens; otherwise the manual, the transfer mode, the portable-mode note, a
// connection to a named host or a URL (then a mirror or the URL's file, and quitting when idle),
// or the host list when the options ask to connect on start. Runs once, on the UI thread.
#include "Dialogs/RCResource.h"
#include "Settings/StartupOptions.h"
#include "Shell/AppSeams.h"
#include "Text/FileItem.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class StartupActions {
public:
    using Completion = std::function<void(bool succeeded)>;

    // What the actions use of the main window; the session and transfer commands provide the
    // connection, mirror and download requests.
    struct Window {
        std::function<void(const std::string& line)> appendTaskLog;
        std::function<void(const std::string& id)> dispatch;
        std::function<void(const HostSetting& host, const std::optional<std::string>& password,
                           Completion done)>
            connect;
        std::function<void(bool ask)> mirrorUpload;
        std::function<void(bool ask)> mirrorDownload;
        std::function<std::vector<FileItem>()> remoteShownItems;
        // Downloads into the current local folder without asking for names.
        std::function<void(const std::vector<FileItem>& items)> download;
        // Not busy and no transfer pending.
        std::function<bool()> idle;
        // The normal quit road.
        std::function<void()> quit;
    };

    static inline const std::string noHostListVariable = "QARVO_NO_HOSTLIST";
    static inline constexpr std::chrono::milliseconds idleCheckInterval{1000};

    StartupActions(Window window, AppSeams seams, const RCResource& script = RCResource::shared());

    void apply(const StartupOptions& options, const std::optional<StartupOptions::Problem>& problem);
    void runAfterStartupConnect(const StartupOptions& options, bool succeeded);
    void downloadStartupURLFile(bool succeeded, const StartupOptions::URLHost& target,
                                const StartupOptions& options);
    // With the quit option, quits at the second of two idle checks a second apart.
    void quitWhenIdle(const StartupOptions& options);

    // The task-log text of a command-line problem.
    std::string problemLine(const StartupOptions::Problem& problem) const;

private:
    void connectToSetName(const StartupOptions& options);
    void connectToURL(const StartupOptions& options);
    void checkIdle(int idleChecks);

    Window window_;
    AppSeams seams_;
    const RCResource& script_;
};

} // namespace qarvo
