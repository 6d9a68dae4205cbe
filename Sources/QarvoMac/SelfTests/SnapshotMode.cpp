/*
 * Builds one list of timed steps that show windows and save their pictures in the folder from
 * QARVO_SNAPSHOT_DIR, then ends the run as ok. Most dialogs are constructed before the list,
 * because building it already reads their windows and tab counts, while the actions run later on
 * the clock, one after another. A server value adds the connected pictures, and a transfer name on
 * top of it adds the download pictures. The actions hold a bare this and bare window pointers, so
 * the object has to outlive the schedule.
 */
#include "SelfTests/SnapshotMode.h"

#include "App/AppDelegate.h"
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/RCResource.h"
#include "HostDialogs/HostListDialog.h"
#include "HostDialogs/HostSettingsDialog.h"
#include "HostDialogs/OptionsDialog.h"
#include "NetworkDialogs/NetworkEntryDialog.h"
#include "NetworkDialogs/NetworkManagerDialog.h"
#include "SelfTests/DemoValues.h"
#include "SelfTests/ScreenshotStage.h"
#include "SelfTests/WindowCapture.h"
#include "Shell/AboutDialog.h"
#include "Shell/FileListPane.h"
#include "Shell/MainWindowController.h"
#include "Transfers/TransferDialog.h"

#include <QApplication>
#include <QTabWidget>
#include <unistd.h>

namespace qarvo {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Category = NetworkConnection::Category;

bool SnapshotMode::start(ModeRun& run) {
    const std::optional<std::string> folder = ModeRun::variable("QARVO_SNAPSHOT_DIR");
    if (!folder) return false;
    ScreenshotStage::makeFolder(*folder);
    std::optional<ServerValue> server;
    if (const auto value = ServerValue::secretVariable("QARVO_SNAPSHOT_FTP"))
        server = ServerValue::exactlyFour(*value);
    // A transfer name counts only together with a server, because the download picks its file from
    // the connected remote list.
    const std::optional<std::string> transfer =
        server ? ModeRun::variable("QARVO_SNAPSHOT_TRANSFER") : std::nullopt;
    auto mode = std::make_shared<SnapshotMode>(run, *folder);
    std::vector<StepSchedule::Step> steps = mode->steps(server, transfer);
    // The steps hold the mode; it lives until the last of them has run.
    steps.push_back({400ms, [mode, &run] { run.terminate(ModeRun::Verdict::ok); }});
    StepSchedule::delayed(run.clock, std::move(steps));
    // A connection with a transfer makes 66 steps of 400 ms, about 26 s, before the dialogs are
    // pictured, so a longer script needs this limit checked. The handler is empty because there is
    // no result file for a timeout line.
    run.limit(180s, {});
    return true;
}

// Each name is both the template to build and the stem of the picture file, and the list order is
// the picture order. The static vector lets the constructor keep a pointer to it.
const std::vector<std::string>& SnapshotMode::dialogsBeforeAbout() {
    static const std::vector<std::string> names = {"sort_dlg",       "filter_dlg",   "sel_local_dlg",
                                                   "bmark_dlg",      "otp_calc_dlg", "filesize_notify_dlg",
                                                   "move_notify_dlg"};
    return names;
}

// No name here may repeat one of the first list: two controllers would then match that name in
// both passes, and four pictures would be written to one file.
const std::vector<std::string>& SnapshotMode::dialogsAfterAbout() {
    static const std::vector<std::string> names = {"hostname_dlg", "delete_dlg", "rename_dlg",
                                                   "chmod_dlg",    "mkdir_dlg",  "passwd_dlg"};
    return names;
}

// The dial-up variable is read only when the VPN variable is set; on its own it changes nothing.
void SnapshotMode::applyNetwork(HostSetting& host) {
    const std::optional<std::string> vpn = ModeRun::variable("QARVO_SNAPSHOT_VPN");
    if (!vpn) return;
    host.vpn = true;
    host.vpnAlways = true;
    host.vpnNotify = false;
    host.vpnDisconnect = true;
    host.vpnEntry = *vpn;
    if (const std::optional<std::string> dial = ModeRun::variable("QARVO_SNAPSHOT_DIAL")) {
        host.dialup = true;
        host.dialEntry = *dial;
    }
}

// Builds what steps() needs to find: the windows, their tabs and the template dialogs. The private
// download folder is made here too, so that addTransfer can point the local pane at it.
SnapshotMode::SnapshotMode(ModeRun& run, fs::path folder)
    : run_(run), folder_(std::move(folder)), downloads_(ModeRun::privateFolder("qarvo-snap-dl-")) {
    hostList_ = std::make_unique<HostListDialog>(true);
    HostSetting pictured;
    applyNetwork(pictured);
    hostSettings_ = std::make_unique<HostSettingsDialog>(pictured, "", false);
    // Default options are shown, not those of the running application.
    options_ = std::make_unique<OptionsDialog>(Options{}, run.main.seams);
    // A template the resource script lacks has no picture.
    for (const auto* names : {&dialogsBeforeAbout(), &dialogsAfterAbout()})
        for (const std::string& name : *names)
            if (RCResource::shared().dialogs.contains(name))
                dialogs_.push_back(std::make_unique<RCDialogController>(name));
    about_ = AboutDialog::make(run.main.seams.opener);
}

// Defined here because the header only declares the dialog classes, and unique_ptr needs the
// complete types to delete them.
SnapshotMode::~SnapshotMode() = default;

// The file path is fixed now, but the window is captured as a plain pointer and must still exist
// when the action runs.
SnapshotMode::Action SnapshotMode::picture(QWidget* window, const std::string& name) {
    return [window, file = folder_ / name] { WindowCapture::window(window, file); };
}

// The pause comes before the action, so the event loop has 400 ms to paint what the previous step
// showed. That is why showing a window and picturing it are separate steps.
void SnapshotMode::add(std::vector<StepSchedule::Step>& steps, Action action) {
    steps.push_back({400ms, std::move(action)});
}

// Empty steps only stretch the time: 5 of them plus the next step's own pause give 6 x 400 ms =
// 2.4 s.
void SnapshotMode::addWaits(std::vector<StepSchedule::Step>& steps, int count) {
    for (int i = 0; i < count; ++i)
        add(steps, [] {});
}

std::vector<StepSchedule::Step> SnapshotMode::steps(const std::optional<ServerValue>& server,
                                                    const std::optional<std::string>& transfer) {
    std::vector<StepSchedule::Step> steps;
    // Comes ahead of the connection steps, so this picture shows the window before any login.
    add(steps, picture(&run_.main, "main.png"));
    if (server) {
        addConnection(steps, *server);
        if (transfer) addTransfer(steps, *transfer);
    }
    addWindowPictures(steps);
    return steps;
}

void SnapshotMode::addConnection(std::vector<StepSchedule::Step>& steps, const ServerValue& server) {
    MainWindowController& main = run_.main;
    // The server is captured by value, since this runs after start() has returned and its local
    // value is gone.
    add(steps, [this, server] {
        HostSetting host;
        host.hostName = "テスト";
        host.hostAdrs = server.host;
        host.port = server.port;
        host.userName = server.user;
        // The picture's server speaks plain FTP only, and the host says so: a host that also allowed
        // TLS would stop at the question before an unencrypted login.
        host.useFTPIS = false;
        host.useFTPES = false;
        // With the VPN variable set, this connection carries the service names as well, not just
        // the pictured settings dialog.
        applyNetwork(host);
        CommandHandlers::call(run_.app.handlers().connect, host, server.password,
                              CommandHandlers::Completion{});
    });
    addWaits(steps, 5);
    // The selection and the active pane are set directly, without a click, so the status bar is
    // refreshed by hand before the picture.
    add(steps, [&main] {
        main.remote->selectRows({1});
        main.activeRemote = true;
        main.updateStatusBar();
    });
    add(steps, picture(&main, "connected.png"));
    add(steps, [&main] { main.dispatchMenuCommand("MENU_LIST"); });
    // The picture must come before MENU_REPORT, which changes the display again for the pictures
    // that follow.
    add(steps, [&main, shot = picture(&main, "list_mode.png")] {
        shot();
        main.dispatchMenuCommand("MENU_REPORT");
    });
}

// Downloads the same file twice. The first run gives the pictures of a transfer in progress, 2.4 s
// after it starts, so the file must be large enough to be still loading then. The 40 waits give it
// a further 16.4 s to finish, and the second run then meets the existing file and raises the
// question.
void SnapshotMode::addTransfer(std::vector<StepSchedule::Step>& steps, const std::string& name) {
    MainWindowController& main = run_.main;
    add(steps, [this] { run_.main.setLocalDirectory(downloads_); });
    add(steps, [this, name] { download(name); });
    addWaits(steps, 5);
    add(steps, [&main, shot = picture(&main, "transfer_main.png"), file = folder_ / "transfer_dlg.png"] {
        shot();
        ScreenshotStage::visibleWindows(
            file, [](QWidget* window) { return dynamic_cast<TransferDialog*>(window) != nullptr; }, &main);
    });
    addWaits(steps, 40);
    add(steps, [this, name] {
        // The timer is armed before the download: if the question runs a modal loop inside that
        // call, code placed after it would not run until the question was closed.
        run_.clock.after(800ms, [this] { captureDownloadExists(); });
        download(name);
    });
    addWaits(steps, 6);
    add(steps, picture(&main, "transfer_done.png"));
}

// Each window is shown in one step, then pictured and put away in the next, so that it does not
// stand in front of the following one.
void SnapshotMode::addWindowPictures(std::vector<StepSchedule::Step>& steps) {
    QWidget* hostList = hostList_->controller().window();
    add(steps, [hostList] { ScreenshotStage::place(hostList); });
    add(steps, [hostList, shot = picture(hostList, "hostlist.png")] {
        shot();
        ScreenshotStage::putAway(hostList);
    });
    addTabPictures(steps, hostSettings_->sheet().window(), hostSettings_->sheet().tabs(), "hostset");
    addNetworkPictures(steps);
    addTabPictures(steps, options_->sheet().window(), options_->sheet().tabs(), "opt");
    addDialogPictures(steps, dialogsBeforeAbout());
    QWidget* about = about_->window();
    add(steps, [about] { ScreenshotStage::place(about); });
    add(steps, [about, shot = picture(about, "about.png")] {
        shot();
        ScreenshotStage::putAway(about);
    });
    addDialogPictures(steps, dialogsAfterAbout());
}

void SnapshotMode::addTabPictures(std::vector<StepSchedule::Step>& steps, QWidget* window, QTabWidget* tabs,
                                  const std::string& prefix) {
    // The tab count is read now, while the steps are being built. A window with three tabs and the
    // prefix "opt" gives opt0.png to opt2.png in seven steps: two for each page and one to put the
    // window away.
    for (int page = 0; page < tabs->count(); ++page) {
        add(steps, [window, tabs, page] {
            tabs->setCurrentIndex(page);
            ScreenshotStage::place(window);
        });
        add(steps, picture(window, prefix + std::to_string(page) + ".png"));
    }
    add(steps, [window] { ScreenshotStage::putAway(window); });
}

void SnapshotMode::addNetworkPictures(std::vector<StepSchedule::Step>& steps) {
    const AppSeams seams = run_.main.seams;
    // The opener is handed over without being called, because these dialogs are created only when
    // their step runs. The next step's pause starts after this action returns.
    const auto modal = [this](const std::string& name, std::function<void()> open) {
        return [this, file = folder_ / name, open] { ScreenshotStage::modal(run_.clock, file, open); };
    };
    const auto manager = [seams](Category category) {
        return [seams, category] { showNetworkManager(category, nullptr, seams); };
    };
    const auto entry = [seams](Category category, std::optional<NetworkServiceEditor::Entry> sample) {
        return [seams, category, sample] {
            editNetworkEntry(category, std::nullopt, {}, nullptr, sample, seams);
        };
    };
    add(steps, modal("netmanage_dialup.png", manager(Category::dialup)));
    add(steps, modal("netmanage_vpn.png", manager(Category::vpn)));
    add(steps, modal("netentry_modem.png", entry(Category::dialup, std::nullopt)));
    add(steps, modal("netentry_l2tp.png", entry(Category::vpn, std::nullopt)));
    add(steps, modal("netentry_pppoe_sample.png",
                     entry(Category::dialup, DemoValues::pppoeSample(DemoValues::dialupName()))));
    add(steps, modal("netentry_modem_sample.png", entry(Category::dialup, DemoValues::modemSample())));
    add(steps, modal("netentry_l2tp_sample.png",
                     entry(Category::vpn, DemoValues::l2tpSample(DemoValues::vpnName(), DemoValues::user))));
}

void SnapshotMode::addDialogPictures(std::vector<StepSchedule::Step>& steps,
                                     const std::vector<std::string>& names) {
    // The outer loop runs over the names to keep their order. A name whose template was not found
    // has no dialog and adds no step.
    for (const std::string& name : names)
        for (const auto& dialog : dialogs_) {
            if (dialog->templateName() != name) continue;
            QWidget* window = dialog->window();
            add(steps, [window] { ScreenshotStage::place(window); });
            add(steps, [window, shot = picture(window, name + ".png")] {
                shot();
                ScreenshotStage::putAway(window);
            });
        }
}

// Takes the first remote item with exactly this name and does nothing if the list has none. The
// loop ends with the call, so the list may change during it.
void SnapshotMode::download(const std::string& name) {
    for (const FileItem& item : run_.main.remote->items)
        if (item.name == name) {
            CommandHandlers::call(run_.app.handlers().download, CommandHandlers::Items{item}, false,
                                  CommandHandlers::Folder{});
            return;
        }
}

void SnapshotMode::captureDownloadExists() {
    // Found by its template, so the picture comes in every interface language.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        for (RCDialogView* view : window->findChildren<RCDialogView*>()) {
            if (view->dialog().name != "down_exist_dlg") continue;
            WindowCapture::window(window, folder_ / "down_exist.png");
            // Cancel comes after the picture because it closes the question, which would otherwise
            // still be open in transfer_done.png.
            emit view->buttonPressed("IDCANCEL");
            return;
        }
    }
}

} // namespace qarvo
