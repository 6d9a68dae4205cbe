#pragma once
// The migration pictures: a demo host tree is written as a settings file of the Windows edition in
// memory under a demo master password, and read back while the master-password question is
// answered unshown and pictured; then the main window with the restore line and the restored host
// list. No file is written and the stores are not saved.
#include "SelfTests/ModeRun.h"
#include "SelfTests/StepSchedule.h"
#include "Settings/HostNode.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class HostListDialog;
class RCDialogController;

class MigrateShots {
public:
    // An obviously made-up master password of the length the question's picture shows.
    static inline const std::string masterPassword = "demo-master";

    static bool start(ModeRun& run);

    static std::vector<HostNode> demoTree();
    // Fills the master-password question, pictures it unshown and confirms it; cancels the rest.
    static std::optional<std::string> answerMasterDialog(const std::filesystem::path& folder,
                                                         const std::string& name, RCDialogController& dialog);

    MigrateShots(ModeRun& run, std::filesystem::path folder);
    ~MigrateShots();

    std::vector<StepSchedule::Step> steps(const std::optional<std::string>& local);
    // Reads the settings back into the host store and reports it in the task log.
    void importSettings();

private:
    std::optional<std::string> askMasterPassword();

    ModeRun& run_;
    std::filesystem::path folder_;
    std::string data_;
    std::unique_ptr<HostListDialog> hostList_;
};

} // namespace qarvo
