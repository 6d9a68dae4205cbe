#pragma once
// The documentation pictures: host settings pages of an SFTP host with dial-up and VPN entries and
// of a host behind an SSH jump host, the host-key and unencrypted-login questions, the network dialogs with
// sample entries, option pages, the firewall alert and the NonStop upload dialog; with a test server, the
// main window connecting through a dial-up entry and its debug listing. Saves nothing.
#include "SelfTests/ModeRun.h"
#include "SelfTests/ServerValue.h"
#include "SelfTests/StepSchedule.h"
#include "Settings/HostSetting.h"
#include "Settings/Options.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTabWidget;
class QWidget;

namespace qarvo {

class HostSettingsDialog;
class OptionsDialog;

class DocShots {
public:
    static bool start(ModeRun& run);

    static HostSetting sftpHost();
    static HostSetting tunnelHost();
    static Options sampleOptions();

    DocShots(ModeRun& run, std::filesystem::path folder);
    ~DocShots();

    std::vector<StepSchedule::Step> steps(const std::optional<ServerValue>& server);

private:
    using Action = StepSchedule::Action;
    void add(std::vector<StepSchedule::Step>& steps, Action action);
    void addPage(std::vector<StepSchedule::Step>& steps, QWidget* window, QTabWidget* tabs, int page,
                 const std::string& name);
    void addModal(std::vector<StepSchedule::Step>& steps, const std::string& name,
                  std::function<void()> open);
    void addModalPictures(std::vector<StepSchedule::Step>& steps);
    void addConnection(std::vector<StepSchedule::Step>& steps, const ServerValue& server);
    Action picture(QWidget* window, const std::string& name) const;
    void connect(const ServerValue& server);
    void debugListing();
    void tandemUpload();

    ModeRun& run_;
    std::filesystem::path folder_;
    std::unique_ptr<HostSettingsDialog> sftp_;
    std::unique_ptr<HostSettingsDialog> tunnel_;
    std::unique_ptr<OptionsDialog> options_;
};

} // namespace qarvo
