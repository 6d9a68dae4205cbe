/*
 * Runs the application from launch to quit: it parses the command line, opens the settings, builds
 * the main window and connects commands, menus and panes to it. A menu choice passes through
 * menuCommand, which may drop or delay it, to the window's dispatchMenuCommand and on to the
 * dispatcher, after which the menus are validated again. Quitting goes through the window's close
 * event, where eventFilter asks applicationShouldTerminate, and the final cleanup runs on
 * aboutToQuit. The handlers, the window and the options are shared by these steps, so the order in
 * applicationDidFinishLaunching matters.
 */
#include "App/AppDelegate.h"

#include "App/PaneDragController.h"
#include "App/ShellCommands.h"
#include "App/ShellWindowHooks.h"
#include "Commands/FileCommands.h"
#include "Commands/SessionCommands.h"
#include "Dialogs/RCDialogController.h"
#include "Dialogs/RCResourceError.h"
#include "Dialogs/ResourceInventory.h"
#include "FTP/FTPClient.h"
#include "HostDialogs/HostCommands.h"
#include "HostDialogs/NetworkServiceSource.h"
#include "Network/NetworkConnection.h"
#include "NetworkDialogs/NetworkCommands.h"
#include "Platform/SecretWipe.h"
#include "SSH/SSHMaster.h"
#include "Session/LogKind.h"
#include "Settings/AppLanguage.h"
#include "Settings/HostStore.h"
#include "Settings/OptionStore.h"
#include "SettingsFiles/PortableSettings.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/LaunchSettings.h"
#include "Shell/MainMenuBar.h"
#include "Shell/MainWindowController.h"
#include "Shell/MenuBuilder.h"
#include "Shell/MenuValidation.h"
#include "Shell/ModalState.h"
#include "Shell/WebLinks.h"
#include "Transfers/MirrorCommands.h"
#include "Transfers/TransferCommands.h"
#include "Transfers/TransferEngine.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProcessEnvironment>
#include <iostream>

namespace qarvo {

namespace {
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> variables;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys())
        variables[name.toStdString()] = environment.value(name).toStdString();
    return variables;
}
} // namespace

// The updater and the language object are given the member seams_, since the parameter has been
// moved from by then; seams_ therefore has to be declared before them.
AppDelegate::AppDelegate(AppSeams seams, std::vector<std::string> arguments)
    : seams_(std::move(seams)), arguments_(std::move(arguments)), updater_(seams_),
      language_(seams_, [this] { requestQuit(); }) {}

AppDelegate::~AppDelegate() {
    // qApp is null once the application object is gone, and then there is no filter left to
    // remove.
    if (qApp) qApp->removeEventFilter(this);
}

// A parse problem is only stored here. The options keep the values they had, the launch goes on,
// and StartupActions receives the problem once the window is shown.
void AppDelegate::parseCommandLine() {
    try {
        startupOptions_ = StartupOptions::parse(StartupOptions::userArguments(arguments_), std::cin);
    } catch (const StartupOptions::Problem& problem) {
        startupProblem_ = problem;
    }
}

// Once the settings are open the master password has no use left: it goes from the parsed options
// and from the copy of the arguments. The URL's password stays in the parsed URL for its connect.
void AppDelegate::forgetCommandLineSecrets() {
    wipeSecret(startupOptions_.masterPassword);
    StartupOptions::blankSecrets(arguments_);
}

// Problems that verifyAtStartup returns as a list give a warning and the launch continues; only a
// thrown RCResourceError makes the result false, which ends the launch before the settings or the
// window exist.
bool AppDelegate::checkResources() {
    try {
        const std::vector<std::string> problems = ResourceInventory::verifyAtStartup();
        if (!problems.empty())
            seams_.alerts->inform(L("リソースファイルに問題があります", "The resource files have problems"),
                                  joined(problems), nullptr, Alerts::Style::warning);
        return true;
    } catch (const RCResourceError& error) {
        seams_.alerts->inform(L("リソースファイルを使えないため終了します",
                                "Qarvo Mac cannot start: its resource files are unusable"),
                              error.what(), nullptr, Alerts::Style::critical);
        return false;
    }
}

bool AppDelegate::applicationDidFinishLaunching() {
    parseCommandLine();
    if (!checkResources()) return false;
    // saveOff is optional: without it on the command line the suppression setting is left
    // untouched, which differs from setting it to false.
    if (startupOptions_.saveOff) PortableSettings::setSaveSuppressed(*startupOptions_.saveOff);
    settings_ = std::make_unique<LaunchSettings>(
        seams_, startupOptions_,
        PortableSettings::defaultURL(QCoreApplication::applicationFilePath().toStdString(), arguments_,
                                     processEnvironment()));
    settings_->open(HostStore::shared(), OptionStore::shared());
    // Has to stay below the opening of the settings: defaultURL reads arguments_, and the settings
    // are opened with the parsed options, both of which this call blanks in part.
    forgetCommandLineSecrets();

    // Created before the commands are installed, because each installer below takes a reference to
    // the window or to its hooks.
    main_ = std::make_unique<MainWindowController>(seams_);
    ShellCommands::install(dispatcher_, *main_, handlers_, seams_, [this] { requestQuit(); });
    NetworkCommands::install(handlers_, *main_);
    SessionCommands::install(handlers_, *main_);
    FileCommands::install(handlers_, *main_);
    TransferCommands::install(handlers_, *main_);
    // The lambda holds a plain pointer to the window, so the mirror handlers must not be called
    // after main_ is destroyed.
    MirrorCommands::install(handlers_, *main_, [window = main_.get()](std::vector<TransPacket> packets) {
        window->transfers().enqueue(std::move(packets));
    });
    windowHooks_ = std::make_unique<ShellWindowHooks>(
        *main_, [this] { CommandHandlers::call(handlers_.disconnect); }, [this] { requestQuit(); });
    HostCommands::install(
        handlers_, *windowHooks_,
        {HostStore::shared(), OptionStore::shared(), seams_, NetworkServiceSource::system()}, firewall_,
        settings_->iniFile());
    main_->operations = &handlers_;
    // Menu choices and startup actions both enter here. Validating after the dispatch lets the
    // menus show what the command changed.
    main_->dispatchMenuCommand = [this](const std::string& id) {
        dispatcher_.dispatch(id);
        validateMenus();
    };
    // Installed on the application rather than the window, so eventFilter sees shortcut events for
    // whichever widget has the focus as well as the window's own close.
    qApp->installEventFilter(this);
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { applicationWillTerminate(); });
    buildMainMenu();
    FileCommands::attachMenus(*main_);
    attachPanes();

    // When a launch hook takes over, the window is shown but the update check, the debug lines and
    // the startup actions are skipped. The launch still counts as successful.
    if (runLaunchHooks()) {
        main_->show();
        main_->raise();
        return true;
    }
    main_->show();
    main_->activateWindow();
    if (updateCheck) updater_.start();
    writeDebugLines();
    // StartupActions gets the window only as these callbacks. They look up main_ and handlers_
    // when called, so they use the state of that moment, such as the items the remote pane shows
    // then.
    startup_ = std::make_unique<StartupActions>(
        StartupActions::Window{
            .appendTaskLog = [this](const std::string& line) { main_->appendTaskLog(line); },
            .dispatch = [this](const std::string& id) { main_->dispatchMenuCommand(id); },
            .connect =
                [this](const HostSetting& host, const std::optional<std::string>& password,
                       StartupActions::Completion done) {
                    CommandHandlers::call(handlers_.connect, host, password, done);
                },
            .mirrorUpload = [this](bool ask) { CommandHandlers::call(handlers_.mirrorUpload, ask); },
            .mirrorDownload = [this](bool ask) { CommandHandlers::call(handlers_.mirrorDownload, ask); },
            .remoteShownItems = [this] { return main_->remote->shownItems(); },
            .download =
                [this](const std::vector<FileItem>& items) {
                    CommandHandlers::call(handlers_.download, items, false, CommandHandlers::Folder{});
                },
            .idle = [this] { return !main_->busy && main_->pendingTransfers == 0; },
            .quit = [this] { requestQuit(); },
        },
        seams_);
    // Set before the startup actions are scheduled, so it already holds when they run.
    main_->unattended = startupOptions_.quit;
    seams_.clock->after(std::chrono::milliseconds(0),
                        [this] { startup_->apply(startupOptions_, startupProblem_); });
    return true;
}

// A hook runs when its variable exists in the environment, whatever its value. The first hook to
// return true ends the search; one that returns false lets the later hooks and then the normal
// launch go on.
bool AppDelegate::runLaunchHooks() {
    for (const auto& [variable, hook] : launchHooks)
        if (hook && std::getenv(variable.c_str()) && hook(*main_)) return true;
    return false;
}

void AppDelegate::writeDebugLines() {
    if (!OptionStore::shared().options.debugConsole) return;
    main_->logFromAnyThread(LogKind::debug, "DEBUG MESSAGE ON ! ##");
    main_->logFromAnyThread(LogKind::debug, "Help=" + WebLinks::documentationURL().toString().toStdString());
}

void AppDelegate::buildMainMenu() {
    QMenuBar* bar = main_->menuBar();
    MainMenuBar::build(
        bar, RCResource::shared(), [this](const std::string& id) { menuCommand(id); }, language_, updater_);
    for (QAction* top : bar->actions())
        if (QMenu* menu = top->menu())
            connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                // The connect menu is updated before validateMenus, so that entries added by the
                // update get their state as well.
                if (menu->objectName() == "connect") main_->menuNeedsUpdate(menu);
                validateMenus();
            });
    validateMenus();
}

void AppDelegate::attachPanes() {
    for (FileListPane* pane : {main_->local, main_->remote}) {
        const std::string name = pane->isRemote ? "remote" : "local";
        // The name is captured by value because the provider outlives this loop's local variable.
        pane->table->contextMenuProvider = [this, name] { return contextMenu(name); };
    }
    PaneDragController::attach(*main_, handlers_);
}

// Builds the pane's popup at its first use and keeps it for later calls. The reference into
// contextMenus_ means a new menu is stored at once; if the resource has no matching popup the
// entry stays null and the next call searches again.
QMenu* AppDelegate::contextMenu(const std::string& paneName) {
    QMenu*& menu = contextMenus_[paneName];
    if (!menu) {
        const auto found = RCResource::shared().menus.find("popup_menu");
        if (found == RCResource::shared().menus.end()) return nullptr;
        for (const RCResource::MenuEntry& entry : found->second) {
            if (entry.kind != RCResource::MenuEntry::Kind::popup || entry.text != paneName) continue;
            menu = MenuBuilder::makeMenu(
                QString::fromStdString(paneName), entry.items,
                [this](const std::string& id) { menuCommand(id); }, main_.get());
            break;
        }
        if (!menu) return nullptr;
    }
    // Runs after the menu is in contextMenus_, so a popup built a moment ago is validated too
    // before it is returned.
    validateMenus();
    return menu;
}

// The signal goes out before the routing, so it also reports commands that are then ignored
// because of the current modal state.
void AppDelegate::menuCommand(const std::string& id) {
    emit menuCommandReceived(QString::fromStdString(id));
    switch (MenuValidation::route(id, ModalState::current())) {
    case MenuValidation::Route::ignore:
        return;
    case MenuValidation::Route::stopHostListThenDispatch:
        // The id is copied into the lambda, since the command is handed over to be dispatched
        // after the host list stops and the caller's string may be gone by then.
        ModalState::stopHostListThen(*seams_.clock, [this, id] { main_->dispatchMenuCommand(id); });
        return;
    case MenuValidation::Route::dispatchNow:
        main_->dispatchMenuCommand(id);
        return;
    }
}

// Collects the state of the window, panes and options once and applies it to the menu bar and to
// the context menus built so far. Null entries left by a failed contextMenu call are skipped.
// Without a window there is nothing to validate.
void AppDelegate::validateMenus() {
    if (!main_) return;
    const Options& options = OptionStore::shared().options;
    MenuState state;
    state.modal = ModalState::current();
    state.busy = main_->busy;
    state.connected = main_->isConnected();
    state.activeRemote = main_->activeRemote;
    state.localHasSelection = !main_->local->selectedItems().empty();
    state.remoteHasSelection = !main_->remote->selectedItems().empty();
    state.tandemHost = main_->currentHost && main_->currentHost->hostType == HostType::tandem;
    state.moveMode = static_cast<int>(options.moveMode);
    state.syncMove = main_->syncMove;
    state.dotFile = options.dotFile;
    state.listReport = options.listReport;
    MenuValidation::apply(main_->menuBar()->actions(), state);
    for (const auto& [name, menu] : contextMenus_)
        if (menu) MenuValidation::apply(menu->actions(), state);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // A shortcut fires without its menu opening: the rules must hold before Qt matches it.
    if (event->type() == QEvent::ShortcutOverride) validateMenus();
    // quitting_ is set only once the quit is agreed. A refused close is swallowed here and the
    // next attempt asks again, while a second close event after consent passes without another
    // question.
    if (watched == main_.get() && event->type() == QEvent::Close && !quitting_) {
        if (!applicationShouldTerminate()) {
            event->ignore();
            return true;
        }
        quitting_ = true;
        if (main_->client) main_->client->cancel();
    }
    return QObject::eventFilter(watched, event);
}

// With a window, this only sends it a close event, so the decision is made in eventFilter; the
// result is false when the user refuses. Before the window exists there is nothing to ask about
// and the application quits directly.
bool AppDelegate::requestQuit() {
    if (!main_) {
        QApplication::quit();
        return true;
    }
    return main_->close();
}

// Asks only while transfers are pending. Any answer but IDOK returns false before anything is
// cancelled or saved, so a refused quit leaves the transfers running.
bool AppDelegate::applicationShouldTerminate() {
    if (!main_) return true;
    // Any packet queued or running counts, whichever worker holds it: workers with their own
    // connections never make the window busy.
    if (main_->pendingTransfers > 0) {
        RCDialogController dialog("exit_dlg", L("Qarvo Mac の終了", "Quit Qarvo Mac"));
        if (dialog.runModal(main_.get()) != "IDOK") return false;
        if (main_->client) main_->client->cancel();
        main_->transfers().stopForQuit();
    }
    main_->saveWindowState();
    return true;
}

void AppDelegate::applicationWillTerminate() {
    // Makes the cleanup run once, however often this is called.
    if (terminated_) return;
    terminated_ = true;
    // Whatever still runs on the connection queue or in the workers stops now, so the window's
    // queue can be joined at once.
    if (main_) {
        main_->transfers().stopForQuit();
        ShellCommands::abort(*main_, handlers_);
    }
    SSHMaster::stopAll();
    stopStartedVPN();
    hangUpDialUps();
}

// Disconnects the VPN only if the entry recorded in startedVPN is still the current host's entry
// and that host asks for it. With "office" recorded and a current host that uses "lab", nothing is
// disconnected.
void AppDelegate::stopStartedVPN() {
    if (!main_ || !main_->currentHost || !main_->startedVPN) return;
    const HostSetting& host = *main_->currentHost;
    if (!host.vpn || !host.vpnDisconnect || *main_->startedVPN != host.vpnEntry) return;
    // Cleared before the handler is called, so another call finds nothing left to stop. The entry
    // name passed on comes from the host, not from the value just reset.
    main_->startedVPN.reset();
    CommandHandlers::call(handlers_.disconnectVPN, host.vpnEntry);
}

// Needs rasClose on and noRasControl off. The list is fetched before the question, so nobody is
// asked when no dial-up connection exists; with rasCloseNotify off they are hung up without
// asking. It covers every connection in the list, whether or not it was started here.
void AppDelegate::hangUpDialUps() {
    const Options& options = OptionStore::shared().options;
    if (options.noRasControl || !options.rasClose) return;
    const std::vector<NetworkConnection::Service> connections =
        NetworkConnection::connections(NetworkConnection::Category::dialup);
    if (connections.empty()) return;
    if (options.rasCloseNotify && RCDialogController("rasnotify_dlg").runModal(main_.get()) != "IDOK") return;
    NetworkConnection::disconnectAll(connections, [](NetworkConnection::Event) {});
}

} // namespace qarvo
