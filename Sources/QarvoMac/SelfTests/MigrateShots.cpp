/*
 * Writes a demo host tree to settings text in memory, reads it back through the ordinary import
 * and pictures the stages. The constructor exports the tree and empties the host store, so the
 * hosts seen later come from the import. The queued steps then import, picture the main window,
 * and build and picture the host list. The list has to be built after the import, because it is
 * meant to show the restored hosts.
 */
#include "SelfTests/MigrateShots.h"

#include "Dialogs/DialogWindow.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "HostDialogs/HostListDialog.h"
#include "SelfTests/DemoValues.h"
#include "SelfTests/ScreenshotStage.h"
#include "SelfTests/WindowCapture.h"
#include "Settings/AppLanguage.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "SettingsFiles/PortableSettings.h"
#include "SettingsFiles/SettingsIO.h"
#include "Shell/MainWindowController.h"

namespace qarvo {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool MigrateShots::start(ModeRun& run) {
    const std::optional<std::string> folder = ModeRun::variable("QARVO_MIGRATE_SHOTS");
    if (!folder) return false;
    // The demo tree replaces the stores' contents in memory only.
    PortableSettings::setSaveSuppressed(true);
    ScreenshotStage::makeFolder(*folder);
    auto shots = std::make_shared<MigrateShots>(run, *folder);
    std::vector<StepSchedule::Step> steps = shots->steps(ModeRun::variable("QARVO_MIGRATE_LOCAL"));
    // The last step holds the mode until the end.
    steps.push_back({600ms, [shots, &run] { run.terminate(ModeRun::Verdict::ok); }});
    StepSchedule::delayed(run.clock, std::move(steps));
    // The delays add up to 3.4 s, or 3.7 s with the local folder step, well inside this bound.
    run.limit(30s, {});
    return true;
}

std::vector<HostNode> MigrateShots::demoTree() {
    return {
        DemoValues::host("Web サイト", "Website", DemoValues::webHost),
        HostNode::group(L("お客様", "Clients"),
                        {DemoValues::host("社内サーバー", "Office server", DemoValues::officeHost),
                         DemoValues::host("ミラー (FTPS)", "Mirror (FTPS)", DemoValues::mirrorHost)}),
        DemoValues::host("ブログ", "Blog", DemoValues::blogHost),
    };
}

std::optional<std::string> MigrateShots::answerMasterDialog(const fs::path& folder, const std::string& name,
                                                            RCDialogController& dialog) {
    // Any other dialog is cancelled, so none waits for a user.
    if (name != "masterpasswd_dlg") return "IDCANCEL";
    // The field is filled before the capture so that the picture shows it, and askMasterPassword
    // later reads the same field.
    dialog.view()->setText("INP_INPSTR", masterPassword);
    WindowCapture::unshown(dialog.view(), folder / "mac_master.png");
    return "IDOK";
}

MigrateShots::MigrateShots(ModeRun& run, fs::path folder) : run_(run), folder_(std::move(folder)) {
    // The text is encrypted under the same master password that answerMasterDialog enters, which
    // is what lets the import read the passwords back.
    data_ = SettingsIO::exportIni(
        demoTree(), HostSetting{}, OptionStore::shared().options,
        [](const HostSetting&) { return DemoValues::hostPassword; }, masterPassword, std::nullopt, 0);
    HostStore::shared().nodes.clear();
}

MigrateShots::~MigrateShots() = default;

// The steps hold a plain pointer to this object, so the caller has to keep it alive until the last
// one has run.
std::vector<StepSchedule::Step> MigrateShots::steps(const std::optional<std::string>& local) {
    MainWindowController& main = run_.main;
    std::vector<StepSchedule::Step> steps;
    if (local) steps.push_back({300ms, [&main, folder = *local] { main.setLocalDirectory(folder); }});
    steps.push_back({1000ms, [this] { importSettings(); }});
    steps.push_back(
        {600ms, [&main, file = folder_ / "mac_main.png"] { WindowCapture::window(&main, file); }});
    steps.push_back({600ms, [this] {
                         hostList_ = std::make_unique<HostListDialog>(true);
                         ScreenshotStage::place(hostList_->controller().window());
                     }});
    steps.push_back({600ms, [this] {
                         // Capturing in a step of its own lets the event loop run after the window
                         // was placed.
                         QWidget* window = hostList_->controller().window();
                         WindowCapture::window(window, folder_ / "mac_hostlist.png");
                         ScreenshotStage::putAway(window);
                     }});
    return steps;
}

std::optional<std::string> MigrateShots::askMasterPassword() {
    RCDialogController dialog("masterpasswd_dlg");
    // Anything but IDOK counts as a refusal and gives the import no password.
    if (dialog.runModal(&run_.main) != "IDOK") return std::nullopt;
    return dialog.view()->text("INP_INPSTR");
}

void MigrateShots::importSettings() {
    // Installed before the import, because the import calls askMasterPassword, whose dialog is
    // then answered by this handler instead of a user.
    RCDialogController::setAutoAnswer(
        [folder = folder_](const std::string& name, RCDialogController& dialog) {
            return answerMasterDialog(folder, name, dialog);
        });
    try {
        ImportedSettings imported =
            SettingsIO::importSettings(data_, true, [this](int) { return askMasterPassword(); });
        HostStore::shared().nodes = std::move(imported.nodes);
        // Hosts inside groups have to count as well: nodes.size() would give 3 for the demo tree,
        // which holds four hosts.
        const std::string count = std::to_string(HostStore::shared().allHosts().size());
        run_.main.appendTaskLog(L("設定をファイルから復元しました. (" + count + " ホスト)",
                                  "Settings restored from the file. (" + count + " hosts)"));
    } catch (const std::exception& error) {
        // The nodes are assigned only after a complete import, so on failure the store stays
        // empty; the later steps still run.
        run_.main.appendTaskLog(std::string("import failed: ") + error.what());
    }
    // Placed after the catch so that the handler is removed on success and on a reported failure
    // alike.
    RCDialogController::setAutoAnswer(nullptr);
}

} // namespace qarvo
