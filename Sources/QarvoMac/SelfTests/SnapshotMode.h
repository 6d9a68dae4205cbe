#pragma once
// The snapshot mode: pictures of the main window (connected, in list display, during and after a
// download with its file-exists question) and of every dialog of the application, staged on a
// fixed schedule for the user documentation. It checks nothing and writes no result file.
#include "SelfTests/ModeRun.h"
#include "SelfTests/ServerValue.h"
#include "SelfTests/StepSchedule.h"
#include "Settings/HostSetting.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTabWidget;
class QWidget;

namespace qarvo {

class HostListDialog;
class HostSettingsDialog;
class OptionsDialog;
class RCDialogController;

class SnapshotMode {
public:
    static bool start(ModeRun& run);

    // The dialogs pictured one by one as their templates build them, before and after the About box.
    static const std::vector<std::string>& dialogsBeforeAbout();
    static const std::vector<std::string>& dialogsAfterAbout();
    // The VPN and dial-up services that the variables name, put into a pictured host.
    static void applyNetwork(HostSetting& host);

    SnapshotMode(ModeRun& run, std::filesystem::path folder);
    ~SnapshotMode();

    std::vector<StepSchedule::Step> steps(const std::optional<ServerValue>& server,
                                          const std::optional<std::string>& transfer);

private:
    using Action = StepSchedule::Action;
    Action picture(QWidget* window, const std::string& name);
    void addWaits(std::vector<StepSchedule::Step>& steps, int count);
    void add(std::vector<StepSchedule::Step>& steps, Action action);
    void addConnection(std::vector<StepSchedule::Step>& steps, const ServerValue& server);
    void addTransfer(std::vector<StepSchedule::Step>& steps, const std::string& name);
    void addWindowPictures(std::vector<StepSchedule::Step>& steps);
    void addTabPictures(std::vector<StepSchedule::Step>& steps, QWidget* window, QTabWidget* tabs,
                        const std::string& prefix);
    void addNetworkPictures(std::vector<StepSchedule::Step>& steps);
    void addDialogPictures(std::vector<StepSchedule::Step>& steps, const std::vector<std::string>& names);
    void download(const std::string& name);
    void captureDownloadExists();

    ModeRun& run_;
    std::filesystem::path folder_;
    std::filesystem::path downloads_;
    std::unique_ptr<HostListDialog> hostList_;
    std::unique_ptr<HostSettingsDialog> hostSettings_;
    std::unique_ptr<OptionsDialog> options_;
    std::vector<std::unique_ptr<RCDialogController>> dialogs_;
    std::unique_ptr<RCDialogController> about_;
};

} // namespace qarvo
