#pragma once
// The README pictures: the main window connected to a demo server, a running download with its
// transfer window, the host list of a demo tree, the host settings, the options and the
// mirror-upload list, on a timed script. The demo tree lives only in memory: the stores are not
// saved while the mode runs and the user's last host stays as it was.
#include "SelfTests/ModeRun.h"
#include "SelfTests/ServerValue.h"
#include "SelfTests/StepSchedule.h"
#include "Settings/HostNode.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class HostListDialog;
class HostSettingsDialog;
class OptionsDialog;
class RCDialogController;

class ReadmeShots {
public:
    static bool start(ModeRun& run);

    // The demo tree: the web host (the given server), a group of two and one more host.
    static std::vector<HostNode> demoTree(const ServerValue& server);
    // Answers only the file-exists question of the download; other questions show.
    static std::optional<std::string> answerDialog(const std::string& name, RCDialogController& dialog);
    // Shows the mirror-upload list first, pictures it unshown and cancels it; cancels the rest.
    static std::optional<std::string> answerMirrorDialog(const std::filesystem::path& folder,
                                                         const std::string& name, RCDialogController& dialog);

    ReadmeShots(ModeRun& run, std::filesystem::path folder, std::filesystem::path local, ServerValue server);
    ~ReadmeShots();

    std::vector<StepSchedule::Step> steps();

private:
    void downloadZip();
    void transferPictures();

    ModeRun& run_;
    std::filesystem::path folder_;
    std::filesystem::path local_;
    ServerValue server_;
    std::vector<HostNode> tree_;
    std::unique_ptr<HostListDialog> hostList_;
    std::unique_ptr<HostSettingsDialog> hostSettings_;
    std::unique_ptr<OptionsDialog> options_;
};

} // namespace qarvo
