/*
 * Takes a fixed series of window pictures by turning each dialog, tab page or question into timed
 * steps that run one after another on the mode's clock. The start function builds the dialogs
 * first, then the step list, and hands the list to the schedule; a last step ends the run. Pages
 * of open windows need a step to show them and another to capture them, while modal dialogs are
 * opened and captured through a single call. The connection pictures come last and are added when
 * a server value is given, since they change the main window and the shared options.
 */
#include "SelfTests/DocShots.h"

#include "App/AppDelegate.h"
#include "Dialogs/DialogWindow.h"
#include "Dialogs/PropertySheet.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCDialogView.h"
#include "Dialogs/RCResource.h"
#include "HostDialogs/FirewallCommand.h"
#include "HostDialogs/HostSettingsDialog.h"
#include "HostDialogs/OptionsDialog.h"
#include "NetworkDialogs/NetworkEntryDialog.h"
#include "NetworkDialogs/NetworkManagerDialog.h"
#include "SelfTests/DemoValues.h"
#include "SelfTests/ScreenshotStage.h"
#include "SelfTests/WindowCapture.h"
#include "Settings/AppLanguage.h"
#include "Settings/OptionStore.h"
#include "SettingsFiles/PortableSettings.h"
#include "Shell/MainWindowController.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>

namespace qarvo {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Category = NetworkConnection::Category;

// Returns false when QARVO_DOC_SHOTS is unset, before any folder, dialog or setting is touched.
// Its value is the folder that receives the pictures.
bool DocShots::start(ModeRun& run) {
    const std::optional<std::string> folder = ModeRun::variable("QARVO_DOC_SHOTS");
    if (!folder) return false;
    // Set before the dialogs exist and well before debugListing, which changes the shared options
    // and calls save on them; the demo values are not meant to reach the stored settings.
    PortableSettings::setSaveSuppressed(true);
    ScreenshotStage::makeFolder(*folder);
    std::optional<ServerValue> server;
    if (const auto value = ServerValue::secretVariable("QARVO_DOC_SHOTS_FTP"))
        server = ServerValue::exactlyFour(*value);
    auto shots = std::make_shared<DocShots>(run, *folder);
    // The steps built here capture a plain this pointer and plain window pointers. They stay valid
    // because the shared pointer is captured by the closing step, so that step has to remain last
    // and keep its capture.
    std::vector<StepSchedule::Step> steps = shots->steps(server);
    // The last step holds the mode until the end.
    steps.push_back({500ms, [shots, &run] { run.terminate(ModeRun::Verdict::ok); }});
    StepSchedule::delayed(run.clock, std::move(steps));
    // With a server the list has 42 steps of 500 ms, 21 s of delays in all, so this limit matters
    // when something holds the run up, such as a dialog that does not close.
    run.limit(90s, {});
    return true;
}

// One host fills several pages: the general and encryption pages use the SFTP fields, the dial-up
// and VPN pages the entry names. connect reuses the host name, so the pictures agree.
HostSetting DocShots::sftpHost() {
    HostSetting host;
    host.hostName = L("Web サーバー", "Web server");
    host.hostAdrs = DemoValues::webHost;
    host.userName = DemoValues::user;
    host.sshProtocol = HostSetting::protocolSFTP;
    host.sshKeyFile = "~/.ssh/id_ed25519";
    host.dialup = true;
    host.dialEntry = DemoValues::dialupName();
    host.vpn = true;
    host.vpnAlways = true;
    host.vpnNotify = true;
    host.vpnEntry = DemoValues::vpnName();
    return host;
}

HostSetting DocShots::tunnelHost() {
    HostSetting host;
    host.hostName = L("社内の FTP サーバー", "Office FTP server");
    host.hostAdrs = "192.168.0.10";
    host.userName = DemoValues::user;
    host.sshProtocol = HostSetting::protocolFTP;
    host.tunnel = true;
    host.tunnelHost = DemoValues::jumpHost;
    host.tunnelUser = DemoValues::user;
    host.tunnelKeyFile = "~/.ssh/id_ed25519";
    return host;
}

// These values go to the pictured dialog alone. The shared options stay as they are until
// debugListing switches its own flag on.
Options DocShots::sampleOptions() {
    Options options;
    options.rasClose = true;
    options.rasCloseNotify = true;
    options.upnpEnabled = true;
    options.regType = 1;
    options.debugConsole = true;
    return options;
}

// The dialogs are created here because steps asks their sheets for windows and tabs while building
// the list, before any step has run.
DocShots::DocShots(ModeRun& run, fs::path folder)
    : run_(run), folder_(std::move(folder)),
      sftp_(std::make_unique<HostSettingsDialog>(sftpHost(), "", false)),
      tunnel_(std::make_unique<HostSettingsDialog>(tunnelHost(), "", false)),
      options_(std::make_unique<OptionsDialog>(sampleOptions(), run.main.seams)) {}

// Defined here, where the dialog types are complete; the header only forward-declares them, and
// unique_ptr needs the full type to delete its object.
DocShots::~DocShots() = default;

// The path is joined now and stored in the action, but the window is a plain pointer and must
// still exist when the step runs.
DocShots::Action DocShots::picture(QWidget* window, const std::string& name) const {
    return [window, file = folder_ / name] { WindowCapture::window(window, file); };
}

void DocShots::add(std::vector<StepSchedule::Step>& steps, Action action) {
    steps.push_back({500ms, std::move(action)});
}

// Switching and capturing are separate steps, so the event loop has 500 ms to lay out and paint
// the new page before the picture is taken. Page is the zero-based tab index: 3 selects the fourth
// tab.
void DocShots::addPage(std::vector<StepSchedule::Step>& steps, QWidget* window, QTabWidget* tabs, int page,
                       const std::string& name) {
    add(steps, [window, tabs, page] {
        tabs->setCurrentIndex(page);
        ScreenshotStage::place(window);
    });
    add(steps, picture(window, name));
}

// No picture step follows, unlike addPage: a modal opener may not return until its dialog closes,
// so the clock and the file go along with it in one call.
void DocShots::addModal(std::vector<StepSchedule::Step>& steps, const std::string& name,
                        std::function<void()> open) {
    add(steps, [this, file = folder_ / name, open = std::move(open)] {
        ScreenshotStage::modal(run_.clock, file, open);
    });
}

std::vector<StepSchedule::Step> DocShots::steps(const std::optional<ServerValue>& server) {
    std::vector<StepSchedule::Step> steps;
    QWidget* sftp = sftp_->sheet().window();
    for (const auto& [page, name] : std::vector<std::pair<int, std::string>>{
             {0, "sftp_general.png"}, {3, "dialup_tab.png"}, {4, "vpn_tab.png"}, {7, "sftp_crypt.png"}})
        addPage(steps, sftp, sftp_->sheet().tabs(), page, name);
    add(steps, [sftp] { ScreenshotStage::putAway(sftp); });
    QWidget* tunnel = tunnel_->sheet().window();
    addPage(steps, tunnel, tunnel_->sheet().tabs(), 5, "tunnel_tab.png");
    add(steps, [tunnel] { ScreenshotStage::putAway(tunnel); });
    addModalPictures(steps);
    QWidget* options = options_->sheet().window();
    addPage(steps, options, options_->sheet().tabs(), 9, "options_connect.png");
    addPage(steps, options, options_->sheet().tabs(), 12, "options_misc.png");
    add(steps, [options] { ScreenshotStage::putAway(options); });
    addModal(steps, "firewall.png", [this] {
        const FirewallCommand::Alert alert =
            FirewallCommand::makeFirewallAlert({.enabled = true, .blockAll = false, .allowSigned = true});
        run_.main.seams.alerts->show(
            {Alerts::Style::information, alert.message, alert.informative, alert.buttons, nullptr});
    });
    addModal(steps, "tandem_upload.png", [this] { tandemUpload(); });
    if (server) addConnection(steps, *server);
    return steps;
}

void DocShots::addModalPictures(std::vector<StepSchedule::Step>& steps) {
    // Copied into each opener by value, because the openers run long after this method has
    // returned and a reference to this local would dangle.
    const AppSeams seams = run_.main.seams;
    addModal(steps, "sftp_hostkey.png",
             [this, seams] { seams.alerts->show(run_.main.confirmHostKey(DemoValues::hostKeyText())); });
    addModal(steps, "plain_login.png",
             [this, seams] { seams.alerts->show(run_.main.confirmPlainLogin(DemoValues::webHost)); });
    // Makes an opener that owns its category and sample, so the temporary entries passed below may
    // disappear once the list is built.
    const auto entry = [seams](Category category, NetworkServiceEditor::Entry sample) {
        return [seams, category, sample] {
            editNetworkEntry(category, std::nullopt, {}, nullptr, sample, seams);
        };
    };
    addModal(steps, "dialup_manage.png", [seams] { showNetworkManager(Category::dialup, nullptr, seams); });
    addModal(steps, "vpn_manage.png", [seams] { showNetworkManager(Category::vpn, nullptr, seams); });
    addModal(steps, "dialup_pppoe.png",
             entry(Category::dialup, DemoValues::pppoeSample(DemoValues::dialupName())));
    addModal(steps, "dialup_modem.png", entry(Category::dialup, DemoValues::modemSample()));
    addModal(steps, "vpn_l2tp.png",
             entry(Category::vpn, DemoValues::l2tpSample(DemoValues::vpnName(), DemoValues::user)));
}

void DocShots::addConnection(std::vector<StepSchedule::Step>& steps, const ServerValue& server) {
    MainWindowController& main = run_.main;
    add(steps, [this, server] { connect(server); });
    // Empty steps are pure waiting time. Six of them plus the next step's own delay leave 3.5 s
    // between the connect call and the scroll, for the login and first listing.
    for (int i = 0; i < 6; ++i)
        add(steps, [] {});
    add(steps, [&main] { main.taskView->verticalScrollBar()->setValue(0); });
    add(steps, picture(&main, "dialup_connected.png"));
    add(steps, [this] { debugListing(); });
    for (int i = 0; i < 3; ++i)
        add(steps, [] {});
    // The maximum is read when the step runs, because the debug listing has lengthened the text
    // since the list was built.
    add(steps, [&main] {
        QScrollBar* bar = main.taskView->verticalScrollBar();
        bar->setValue(bar->maximum());
    });
    add(steps, picture(&main, "debug_log.png"));
}

void DocShots::connect(const ServerValue& server) {
    MainWindowController& main = run_.main;
    if (const std::optional<std::string> local = ModeRun::variable("QARVO_DOC_SHOTS_LOCAL"))
        main.setLocalDirectory(*local);
    // Cleared after the local folder change and before connecting, so the picture starts with the
    // connection's own lines.
    main.taskView->clear();
    HostSetting host;
    host.hostName = sftpHost().hostName;
    host.hostAdrs = server.host;
    host.port = server.port;
    host.userName = server.user;
    host.useFTPES = false;
    host.useFTPIS = false;
    host.dialup = true;
    host.dialEntry = DemoValues::dialupName();
    host.sshProtocol = HostSetting::protocolFTP;
    CommandHandlers::call(run_.app.handlers().connect, host, server.password, CommandHandlers::Completion{});
}

void DocShots::debugListing() {
    MainWindowController& main = run_.main;
    // The flag is set and applied before the list is reloaded, so that the reload runs with debug
    // output on; clearing the view in between leaves just that listing in the picture.
    OptionStore::shared().options.debugConsole = true;
    OptionStore::shared().save();
    main.applyDisplayOptions();
    main.taskView->clear();
    main.reloadRemoteList();
}

// The fields are filled before runModal, since that call does not return until the dialog is
// closed.
void DocShots::tandemUpload() {
    RCDialogController dialog("updown_as_with_ext_dlg", RCResource::shared().string("IDS_MSGJPN064"));
    dialog.view()->setText("UPDOWNAS_TEXT", "report.dat");
    dialog.view()->setText("UPDOWNAS_NEW", "REPORT");
    dialog.view()->setText("UPDOWNAS_FILECODE", "180");
    dialog.runModal(nullptr);
}

} // namespace qarvo
