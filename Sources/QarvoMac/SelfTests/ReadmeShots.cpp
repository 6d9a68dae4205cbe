/*
 * Takes the README pictures from a run against a real FTP server combined with made-up hosts.
 * start needs an output folder, server details and a local folder; the constructor fills the host
 * store and builds the dialogs, and a timed list of steps connects, downloads, pictures each
 * window and ends with a mirror upload that is answered automatically. Nothing reports back to the
 * list when a transfer or listing is done, so the delays alone give each step time to finish
 * before the next.
 */
#include "SelfTests/ReadmeShots.h"

#include "App/AppDelegate.h"
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "HostDialogs/HostListDialog.h"
#include "HostDialogs/HostSettingsDialog.h"
#include "HostDialogs/HostTreeItem.h"
#include "HostDialogs/OptionsDialog.h"
#include "SelfTests/DemoValues.h"
#include "SelfTests/ScreenshotStage.h"
#include "SelfTests/WindowCapture.h"
#include "Settings/AppLanguage.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "SettingsFiles/PortableSettings.h"
#include "Shell/FileListPane.h"
#include "Shell/MainWindowController.h"

#include <QTabWidget>

namespace qarvo {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool ReadmeShots::start(ModeRun& run) {
    const std::optional<std::string> folder = ModeRun::variable("QARVO_README_SHOTS");
    const std::optional<std::string> value = ServerValue::secretVariable("QARVO_README_FTP");
    const std::optional<ServerValue> server = value ? ServerValue::exactlyFour(*value) : std::nullopt;
    const std::optional<std::string> local = ModeRun::variable("QARVO_README_LOCAL");
    // All three variables are needed and the server value must parse; otherwise the mode declines
    // before it has changed anything.
    if (!folder || !server || !local) return false;
    // The demo tree replaces the stores' contents in memory only.
    PortableSettings::setSaveSuppressed(true);
    ScreenshotStage::makeFolder(*folder);
    // Set before the steps run, so that a question about an existing file cannot stall the
    // download.
    RCDialogController::setAutoAnswer(&ReadmeShots::answerDialog);
    auto shots = std::make_shared<ReadmeShots>(run, *folder, *local, *server);
    std::vector<StepSchedule::Step> steps = shots->steps();
    // The last step holds the mode until the end.
    steps.push_back({3000ms, [shots, &run] { run.terminate(ModeRun::Verdict::ok); }});
    StepSchedule::delayed(run.clock, std::move(steps));
    // The listed delays, including the closing step, add up to 32.5 s, so the bound leaves ample
    // room for slow steps.
    run.limit(90s, {});
    return true;
}

std::vector<HostNode> ReadmeShots::demoTree(const ServerValue& server) {
    HostSetting web;
    // Only this host points to the given server. Its password is not part of the tree; the connect
    // step passes it separately.
    web.hostName = L("Web サイト (デモ)", "Website (demo)");
    web.hostAdrs = server.host;
    web.port = server.port;
    web.userName = server.user;
    web.useFTPES = false;
    web.useFTPIS = false;
    return {
        HostNode::host(web),
        HostNode::group(L("お客様", "Clients"),
                        {DemoValues::host("社内サーバー", "Office server", DemoValues::officeHost),
                         DemoValues::host("ミラー (FTPS)", "Mirror (FTPS)", DemoValues::mirrorHost)}),
        DemoValues::host("ブログ", "Blog", DemoValues::blogHost),
    };
}

std::optional<std::string> ReadmeShots::answerDialog(const std::string& name, RCDialogController&) {
    if (name == "down_exist_dlg") return "IDOK";
    return std::nullopt;
}

std::optional<std::string> ReadmeShots::answerMirrorDialog(const fs::path& folder, const std::string& name,
                                                           RCDialogController& dialog) {
    // The first question is answered with MIRRORUP_DISP, the notify dialog that follows is
    // pictured and cancelled, and any other dialog is cancelled too.
    if (name == "mirror_up_dlg") return "MIRRORUP_DISP";
    if (name == "mirror_notify_dlg") WindowCapture::unshown(dialog.view(), folder / "mirror.png");
    return "IDCANCEL";
}

// The tree is built from the member server_, because the parameter has been moved from by then.
// This needs server_ to be declared before tree_ in the class.
ReadmeShots::ReadmeShots(ModeRun& run, fs::path folder, fs::path local, ServerValue server)
    : run_(run), folder_(std::move(folder)), local_(std::move(local)), server_(std::move(server)),
      tree_(demoTree(server_)) {
    // The store is filled before the list dialog is built, since the web host is looked up among
    // that dialog's roots by its id.
    HostStore::shared().nodes = tree_;
    hostList_ = std::make_unique<HostListDialog>(true);
    // The web host is selected here rather than through the stored last host, which stays the user's.
    const std::string webID = tree_.front().asHost()->id;
    hostList_->select(HostTreeItem::find(webID, hostList_->roots()));
    // This relies on demoTree's order: entry 1 is the client group and its first child the office
    // server. It is a copy, so the folders set below do not reach the tree or the store.
    HostSetting office = *tree_[1].asGroup()->children.front().asHost();
    office.localInitDir = local_.string();
    office.remoteInitDir = "/public_html";
    hostSettings_ = std::make_unique<HostSettingsDialog>(office, DemoValues::hostPassword, false);
    options_ = std::make_unique<OptionsDialog>(OptionStore::shared().options, run.main.seams);
}

ReadmeShots::~ReadmeShots() = default;

std::vector<StepSchedule::Step> ReadmeShots::steps() {
    MainWindowController& main = run_.main;
    CommandHandlers& handlers = run_.app.handlers();
    // Returns a step that pictures the window when it runs, not now; only the window pointer and
    // file path are fixed here.
    const auto picture = [this](QWidget* window, const std::string& name) {
        return [window, file = folder_ / name] { WindowCapture::window(window, file); };
    };
    // These plain pointers go into the steps and stay valid because the dialogs belong to members
    // of this object.
    QWidget* hostList = hostList_->controller().window();
    QWidget* hostSettings = hostSettings_->sheet().window();
    QWidget* options = options_->sheet().window();
    QTabWidget* optionTabs = options_->sheet().tabs();
    return {
        {500ms, [this, &main] { main.setLocalDirectory(local_); }},
        {500ms,
         [this, &handlers] {
             // The host comes from the demo tree's first entry; the empty completion means nothing
             // here learns whether the connection succeeded.
             CommandHandlers::call(handlers.connect, *tree_.front().asHost(), server_.password,
                                   CommandHandlers::Completion{});
         }},
        {2000ms,
         [&main] {
             // Row 0 is selected in both lists, then the remote side is made active before the
             // status bar is updated, so that the bar is drawn for that side.
             main.remote->selectRows({0});
             main.local->selectRows({0});
             main.activeRemote = true;
             main.updateStatusBar();
         }},
        {1000ms, picture(&main, "main.png")},
        {500ms, [&main] { main.changeRemoteDirectory("backup"); }},
        {1500ms, [this] { downloadZip(); }},
        {4000ms, [this] { transferPictures(); }},
        {16000ms, [] {}},
        {500ms, [hostList] { ScreenshotStage::place(hostList); }},
        {500ms,
         [hostList, shot = picture(hostList, "hostlist.png")] {
             // The picture comes before the window is put away. Placing it was a step of its own,
             // so the event loop has run in between.
             shot();
             ScreenshotStage::putAway(hostList);
         }},
        {500ms, [hostSettings] { ScreenshotStage::place(hostSettings); }},
        {500ms,
         [hostSettings, shot = picture(hostSettings, "hostsettings.png")] {
             shot();
             ScreenshotStage::putAway(hostSettings);
         }},
        {500ms,
         [options, optionTabs] {
             // Index 1 is the second tab; it is chosen before the window is placed so that the
             // picture shows that page.
             optionTabs->setCurrentIndex(1);
             ScreenshotStage::place(options);
         }},
        {500ms,
         [options, shot = picture(options, "options.png")] {
             shot();
             ScreenshotStage::putAway(options);
         }},
        {500ms,
         [this, &handlers] {
             // Replaces the handler set in start and must be in place before the mirror command,
             // whose dialogs it answers.
             RCDialogController::setAutoAnswer(
                 [folder = folder_](const std::string& name, RCDialogController& dialog) {
                     return answerMirrorDialog(folder, name, dialog);
                 });
             CommandHandlers::call(handlers.mirrorUpload, true);
         }},
    };
}

void ReadmeShots::downloadZip() {
    MainWindowController& main = run_.main;
    const std::vector<FileItem>& items = main.remote->items;
    for (std::size_t row = 0; row < items.size(); ++row) {
        // Only the first match is downloaded and the comparison is case-sensitive, so "a.ZIP" is
        // passed over. Without a match nothing is transferred.
        if (!items[row].name.ends_with(".zip")) continue;
        // The selection is made first because the download takes its items from the pane's
        // selected ones.
        main.remote->selectRows({static_cast<int>(row)});
        main.activeRemote = true;
        CommandHandlers::call(run_.app.handlers().download, main.remote->selectedItems(), false,
                              CommandHandlers::Folder{});
        return;
    }
}

void ReadmeShots::transferPictures() {
    MainWindowController& main = run_.main;
    // Both pictures are meant to catch the download that downloadZip started in the preceding
    // step, so they depend on it still running after the 4 s delay.
    WindowCapture::window(&main, folder_ / "transfer.png");
    ScreenshotStage::visibleWindows(
        folder_ / "transfer_dlg.png",
        [](QWidget* window) {
            // The title depends on the application's language, so both wordings are accepted.
            const QString title = window->windowTitle();
            return title.contains("ダウンロード") || title.contains("Download");
        },
        &main);
}

} // namespace qarvo
