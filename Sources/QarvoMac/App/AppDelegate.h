#pragma once
// The application's life: the launch road (command line, settings, main window, menu bar,
// self-test hooks, show, update check, start-up actions on the next turn), the quit decision,
// and the clean-up at termination (ssh masters, the VPN the window started, dial-up connections).
#include "HostDialogs/FirewallBackend.h"
#include "HostDialogs/MainWindowHooks.h"
#include "Settings/StartupOptions.h"
#include "Shell/AppSeams.h"
#include "Shell/AppUpdater.h"
#include "Shell/CommandDispatcher.h"
#include "Shell/CommandHandlers.h"
#include "Shell/LanguageMenu.h"
#include "Shell/StartupActions.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QMenu;

namespace qarvo {

class LaunchSettings;
class MainWindowController;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // A self-test or screenshot mode: its switch variable and the hook that takes over the run
    // (true) when the variable is set.
    using LaunchHook = std::pair<std::string, std::function<bool(MainWindowController&)>>;

    // `arguments` without the program path; `seams` are handed to every controller.
    AppDelegate(AppSeams seams, std::vector<std::string> arguments);
    ~AppDelegate() override;

    // The launch road, once, after the application object exists. False when the program cannot
    // run (its resource files are unusable; the user has been told).
    bool applicationDidFinishLaunching();
    // The quit road of every path (menu, window close, language relaunch): asks when transfers are
    // pending, then lets the window close and the application quit. False when the user declined.
    bool requestQuit();
    // Whether the application may terminate now (asks with "exit_dlg" when busy with pending transfers).
    bool applicationShouldTerminate();
    // Clean-up before the process ends.
    void applicationWillTerminate();

    MainWindowController* main() const { return main_.get(); }
    CommandDispatcher& dispatcher() { return dispatcher_; }
    // The subsystems' operations; installed by them, recorded by tests.
    CommandHandlers& handlers() { return handlers_; }
    const StartupOptions& startupOptions() const { return startupOptions_; }
    const std::optional<StartupOptions::Problem>& startupProblem() const { return startupProblem_; }
    // The self-test and screenshot hooks, in the order they are asked.
    std::vector<LaunchHook> launchHooks;
    // Whether the launch starts the update check; the launch modes turn it off for their runs.
    bool updateCheck = true;

    // A menu item's command: filtered by the modal rules, then dispatched.
    void menuCommand(const std::string& id);
    // Enabling and check marks of every command item for the window's state now.
    void validateMenus();
    // The file list's context menu of a pane ("local" or "remote"), validated; none when the
    // resource script has none.
    QMenu* contextMenu(const std::string& paneName);

signals:
    // A menu item's command reached the delegate (before the modal rules decide what runs).
    void menuCommandReceived(const QString& id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void parseCommandLine();
    void forgetCommandLineSecrets();
    bool checkResources();
    void buildMainMenu();
    void attachPanes();
    bool runLaunchHooks();
    void writeDebugLines();
    void stopStartedVPN();
    void hangUpDialUps();

    AppSeams seams_;
    std::vector<std::string> arguments_;
    StartupOptions startupOptions_;
    std::optional<StartupOptions::Problem> startupProblem_;
    std::unique_ptr<LaunchSettings> settings_;
    std::unique_ptr<MainWindowController> main_;
    CommandDispatcher dispatcher_;
    CommandHandlers handlers_;
    AppUpdater updater_;
    LanguageMenu language_;
    std::unique_ptr<StartupActions> startup_;
    std::unique_ptr<MainWindowHooks> windowHooks_;
    FirewallBackend firewall_;
    std::map<std::string, QMenu*> contextMenus_;
    // Set once the quit was decided, so the window's close does not ask again.
    bool quitting_ = false;
    bool terminated_ = false;
};

} // namespace qarvo
