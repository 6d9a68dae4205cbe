/*
 * Builds the main window, wires its widgets to the controller, and restores and saves its
 * geometry. The constructor publishes the options, places the frame, attaches the views and
 * applies stored sizes before it fills the local list and starts the timers. Tool strips send
 * command ids through one dispatcher, while path boxes and panes call the window through guarded
 * pointers. Session work runs on the connection queue, and its resulting state comes back to the
 * UI thread as a copy. Closing saves the geometry, queues a disconnect and ends the application.
 */
#include "Shell/MainWindowController.h"

#include "Dialogs/RCDialogView.h"
#include "FTP/FTPClient.h"
#include "Platform/AppPaths.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"
#include "Settings/OptionStore.h"
#include "Shell/FileListPane.h"
#include "Shell/FileTableView.h"
#include "Shell/ImageStrips.h"
#include "Shell/MainView.h"
#include "Shell/ModalState.h"
#include "Shell/PathComboBox.h"
#include "Shell/StatusBar.h"
#include "Shell/WindowFrameText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>

namespace qarvo {

namespace {

using Item = ToolStrip::Item;

// One row of the tool strip table: an index into the strip's images, the command id sent on a
// click, the resource key of the tip, and the group name, which is null for a check button that
// belongs to no group. A separator uses only its kind.
struct ToolRow {
    Item::Kind kind;
    int image;
    const char* command;
    const char* tip;
    const char* group;
};

std::vector<Item> toolbarItems(const RCResource& rc) {
    static const ToolRow rows[] = {
        {Item::Kind::button, 0, "MENU_CONNECT", "IDS_MSGJPN154", nullptr},
        {Item::Kind::button, 16, "MENU_QUICK", "IDS_MSGJPN155", nullptr},
        {Item::Kind::button, 1, "MENU_DISCONNECT", "IDS_MSGJPN156", nullptr},
        {Item::Kind::separator, 0, "", "", nullptr},
        {Item::Kind::button, 2, "MENU_DOWNLOAD", "IDS_MSGJPN157", nullptr},
        {Item::Kind::button, 3, "MENU_UPLOAD", "IDS_MSGJPN158", nullptr},
        {Item::Kind::separator, 0, "", "", nullptr},
        {Item::Kind::button, 24, "MENU_MIRROR_UPLOAD", "IDS_MSGJPN159", nullptr},
        {Item::Kind::separator, 0, "", "", nullptr},
        {Item::Kind::button, 4, "MENU_DELETE", "IDS_MSGJPN160", nullptr},
        {Item::Kind::button, 5, "MENU_RENAME", "IDS_MSGJPN161", nullptr},
        {Item::Kind::button, 6, "MENU_MKDIR", "IDS_MSGJPN162", nullptr},
        {Item::Kind::separator, 0, "", "", nullptr},
        {Item::Kind::check, 7, "MENU_TEXT", "IDS_MSGJPN165", "mode"},
        {Item::Kind::check, 8, "MENU_BINARY", "IDS_MSGJPN166", "mode"},
        {Item::Kind::check, 17, "MENU_AUTO", "IDS_MSGJPN167", "mode"},
        {Item::Kind::separator, 0, "", "", nullptr},
        {Item::Kind::check, 27, "MENU_L_KNJ_SJIS", "IDS_MSGJPN309", "lknj"},
        {Item::Kind::check, 20, "MENU_L_KNJ_EUC", "IDS_MSGJPN310", "lknj"},
        {Item::Kind::check, 21, "MENU_L_KNJ_JIS", "IDS_MSGJPN311", "lknj"},
        {Item::Kind::check, 28, "MENU_L_KNJ_UTF8N", "IDS_MSGJPN312", "lknj"},
        {Item::Kind::check, 29, "MENU_L_KNJ_UTF8BOM", "IDS_MSGJPN331", "lknj"},
        {Item::Kind::separator, 0, "", "", nullptr},
        {Item::Kind::check, 27, "MENU_KNJ_SJIS", "IDS_MSGJPN307", "knj"},
        {Item::Kind::check, 20, "MENU_KNJ_EUC", "IDS_MSGJPN171", "knj"},
        {Item::Kind::check, 21, "MENU_KNJ_JIS", "IDS_MSGJPN172", "knj"},
        {Item::Kind::check, 28, "MENU_KNJ_UTF8N", "IDS_MSGJPN308", "knj"},
        {Item::Kind::check, 29, "MENU_KNJ_UTF8BOM", "IDS_MSGJPN330", "knj"},
        {Item::Kind::check, 22, "MENU_KNJ_NONE", "IDS_MSGJPN173", "knj"},
        {Item::Kind::separator, 0, "", "", nullptr},
        {Item::Kind::check, 23, "MENU_KANACNV", "IDS_MSGJPN174", nullptr},
        {Item::Kind::separator, 0, "", "", nullptr},
        {Item::Kind::button, 15, "MENU_REFRESH", "IDS_MSGJPN168", nullptr},
        {Item::Kind::separator, 0, "", "", nullptr},
        {Item::Kind::check, 18, "MENU_LIST", "IDS_MSGJPN169", "view"},
        {Item::Kind::check, 19, "MENU_REPORT", "IDS_MSGJPN170", "view"},
        {Item::Kind::separator, 0, "", "", nullptr},
        {Item::Kind::check, 25, "MENU_SYNC", "IDS_MSGJPN175", nullptr},
        {Item::Kind::separator, 0, "", "", nullptr},
        {Item::Kind::button, 26, "MENU_ABORT", "IDS_MSGJPN176", nullptr},
    };
    std::vector<Item> items;
    // The table holds resource keys, so the tips are looked up here from the script passed in. The
    // group is tested before it becomes a string, because building a std::string from a null
    // pointer is undefined.
    for (const ToolRow& row : rows) {
        if (row.kind == Item::Kind::separator)
            items.push_back(Item::separator());
        else if (row.kind == Item::Kind::button)
            items.push_back(Item::button(row.image, row.command, rc.string(row.tip)));
        else
            items.push_back(Item::check(row.image, row.command, rc.string(row.tip),
                                        row.group ? std::optional<std::string>(row.group) : std::nullopt));
    }
    return items;
}

// Both sides share images and tips and differ only in the command ids, which is how a click tells
// the local folder from the remote one.
std::vector<Item> folderBarItems(const RCResource& rc, bool remote) {
    return {Item::button(0, remote ? "MENU_REMOTE_UPDIR" : "MENU_LOCAL_UPDIR", rc.string("IDS_MSGJPN163")),
            Item::button(1, remote ? "MENU_REMOTE_CHDIR" : "MENU_LOCAL_CHDIR", rc.string("IDS_MSGJPN164"))};
}

} // namespace

// Pairs the host and local command of each text code. MENU_KNJ_NONE has no row here: the tool
// strip offers it for the host side only, so it has no local command to pair with.
const std::vector<MainWindowController::KanjiRow>& MainWindowController::kanjiMenuTable() {
    static const std::vector<KanjiRow> rows = {
        {"MENU_KNJ_SJIS", "MENU_L_KNJ_SJIS", KanjiCode::sjis},
        {"MENU_KNJ_EUC", "MENU_L_KNJ_EUC", KanjiCode::euc},
        {"MENU_KNJ_JIS", "MENU_L_KNJ_JIS", KanjiCode::jis},
        {"MENU_KNJ_UTF8N", "MENU_L_KNJ_UTF8N", KanjiCode::utf8n},
        {"MENU_KNJ_UTF8BOM", "MENU_L_KNJ_UTF8BOM", KanjiCode::utf8bom},
    };
    return rows;
}

// Members are initialised in the order the class declares them, so rc is bound before the tool
// strips read their tips from it. The views start without a parent; setCentralWidget and
// MainView::attach place them in the window, whose widget tree then owns them.
MainWindowController::MainWindowController(AppSeams appSeams)
    : rc(RCResource::shared()), seams(std::move(appSeams)), mainView(new MainView),
      toolbar(new ToolStrip(toolbarItems(rc), ImageStrips::toolbarImages())),
      localBar(new ToolStrip(folderBarItems(rc, false), ImageStrips::barImages())),
      remoteBar(new ToolStrip(folderBarItems(rc, true), ImageStrips::barImages())),
      localPath(new PathComboBox), remotePath(new PathComboBox), local(new FileListPane(false, this)),
      remote(new FileListPane(true, this)), taskView(new QPlainTextEdit), status(new StatusBar),
      localDir(AppPaths::home()) {
    // Published first, so that a reader of the options snapshot finds one from the start.
    publishOptions();
    resize(790, 460);
    setMinimumSize(400, 260);
    setCentralWidget(mainView);
    localPath->setObjectName("COMBO_LOCAL");
    remotePath->setObjectName("COMBO_REMOTE");
    restoreWindowFrame();
    setUpViews();
    const Options& options = OptionStore::shared().options;
    mainView->setLocalWidth(static_cast<int>(options.localWidth));
    mainView->setTaskHeight(static_cast<int>(options.taskHeight));
    restoreColumnWidths();
    updateTitle();
    applyDisplayOptions();
    // A stored default path replaces the home folder set above. This has to come before the list
    // is read, or the pane would show the home folder.
    if (!options.defaultLocalPath.empty()) localDir = expandHome(options.defaultLocalPath);
    refreshLocalList();
    updateControls();
    updateStatusBar();
    writeStartupBanner();

    // The tick only offers the session a chance every five seconds; keepAliveIfNeeded gets the
    // current time and decides whether anything is due.
    keepAliveTimer_.setInterval(5000);
    connect(&keepAliveTimer_, &QTimer::timeout, this, &MainWindowController::keepAliveTick);
    keepAliveTimer_.start();
    busyIndicatorTimer_.setSingleShot(true);
    busyIndicatorTimer_.setInterval(200);
    connect(&busyIndicatorTimer_, &QTimer::timeout, this, &MainWindowController::showBusyIndicator);
}

// Work already queued still runs against the session it captured; its completions find the window
// gone and do nothing.
MainWindowController::~MainWindowController() {
    // A box that still has the focus loses it while the widgets go, and reports its text then: to
    // a window that is no longer one.
    for (PathComboBox* box : {localPath, remotePath}) {
        // Two routes lead back to the window and both are cut: the activated signal ends with the
        // connection, but the two hooks are plain functions that disconnect does not touch.
        box->disconnect(this);
        box->onEnter = nullptr;
        box->onSelectPath = nullptr;
    }
}

void MainWindowController::restoreWindowFrame() {
    const auto frame = WindowFrameText::parse(UserDefaults::shared().string("MainWindowFrame"));
    // The fixed rectangle stands in when the window has no screen, so the sums below still have an
    // area to work with.
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
    // The frame is the normal one; a window quit while maximised comes back maximised over it.
    if (UserDefaults::shared().boolean("MainWindowMaximized"))
        setWindowState(windowState() | Qt::WindowMaximized);
    // A frame that is missing, unreadable or at most 100 wide is ignored, and the window keeps the
    // constructor's size and is centred.
    if (frame && frame->width() > 100) {
        // A frame saved on a larger screen must not leave the status bar below this one's edge.
        resize(frame->size().toSize().boundedTo(available.size()));
        if (OptionStore::shared().options.saveWinPos) {
            const QPoint at = frame->topLeft().toPoint();
            // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1439, a
            // window 790 wide may start at 1440 - 790 = 650 at the latest, so a saved x of 900
            // becomes 650.
            move(std::clamp(at.x(), available.left(), available.right() + 1 - width()),
                 std::clamp(at.y(), available.top(), available.bottom() + 1 - height()));
            return;
        }
    }
    // Reached without a usable frame, and also when saving the position is turned off, in which
    // case the saved size still holds. rect() is in the window's own coordinates, so its centre is
    // half the window: on an area 1440 wide, 719 - 394 puts a 790-wide window at x = 325.
    move(available.center() - rect().center());
}

void MainWindowController::setUpViews() {
    // The handler is looked up at each click, not copied here, because the application sets
    // dispatchMenuCommand after the window is built. Until then a click does nothing.
    const auto dispatch = [window = QPointer(this)](const std::string& command) {
        if (window && window->dispatchMenuCommand) window->dispatchMenuCommand(command);
    };
    toolbar->onCommand = dispatch;
    localBar->onCommand = dispatch;
    remoteBar->onCommand = dispatch;

    for (PathComboBox* box : {localPath, remotePath}) {
        const bool isRemote = box == remotePath;
        box->setBoxFont(RCDialogView::dialogFont(12));
        box->onEnter = [window = QPointer(this), isRemote](const std::string& text) {
            if (!window) return;
            isRemote ? window->remotePathEntered(text) : window->localPathEntered(text);
        };
        box->onSelectPath = [window = QPointer(this), isRemote](const std::string& path) {
            if (window) window->pathSelected(path, isRemote);
        };
        // QComboBox emits activated only for a choice made by the user, so setting the current
        // entry from code does not start a change of folder.
        connect(box, &QComboBox::activated, this,
                [this, box](int index) { pathChosen(box, box->itemText(index).toStdString()); });
    }

    taskView->setReadOnly(true);
    // Nobody edits the log, so it keeps no undo history of every line written.
    taskView->setUndoRedoEnabled(false);
    taskView->setFont(RCDialogView::dialogFont(12));
    taskView->setObjectName("taskLog");
    taskView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    taskView->setFrameShape(QFrame::StyledPanel);

    // Each hook captures its side by value and the window through a QPointer, so a call that
    // arrives after the window has gone is ignored.
    for (FileListPane* pane : {local, remote}) {
        const bool isRemote = pane == remote;
        pane->onSortChange = [window = QPointer(this)] {
            if (window) window->saveSortOptions();
        };
        pane->onDoubleClick = [window = QPointer(this), isRemote](const FileItem& item) {
            if (window) window->openItem(item, isRemote);
        };
        pane->onFocus = [window = QPointer(this), isRemote] {
            if (window) window->activatePane(isRemote);
        };
        pane->onSelectionChange = [window = QPointer(this)] {
            if (window) window->selectionChanged();
        };
    }
    // The local side always allows the parent entry. The remote side asks the window on each call,
    // since the answer can change with the session.
    local->parentAllowed = [] { return true; };
    remote->parentAllowed = [window = QPointer(this)] { return window && window->remoteParentAllowed(); };
    // This must come before the tab order: setTabOrder links only widgets of the same window, and
    // attach is what brings these into it.
    mainView->attach(toolbar, localBar, remoteBar, localPath, remotePath, local->scroll, remote->scroll,
                     taskView, status);
    // From a path box to its list, then on to the other side's box and list, then the task log.
    const QList<QWidget*> order = {localPath, local->table, remotePath, remote->table, taskView};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // Only now, inside the window: a window that comes back from elsewhere gives the focus to the
    // list, not to the first box in the chain (which would start editing under the user's click).
    local->table->setFocus();
}

void MainWindowController::restoreColumnWidths() {
    const Options& options = OptionStore::shared().options;
    // Freshly built options carry the default widths, which are the yardstick for whether a stored
    // width was changed.
    const Options defaults;
    // A width the user never changed starts wide enough for what the column shows.
    const auto apply = [](FileListPane* pane, const std::vector<std::int64_t>& widths,
                          const std::vector<std::int64_t>& defaultWidths) {
        for (int i = 0; i < pane->model().columnCount(); ++i) {
            const auto k = static_cast<std::size_t>(i);
            // A stored width counts as the user's when it differs from the default or has no
            // default to compare with. A column without a stored width, or with exactly the
            // default one, gets its fitting width instead, so a short or empty list of widths is
            // harmless.
            const bool set =
                k < widths.size() && (k >= defaultWidths.size() || widths[k] != defaultWidths[k]);
            pane->table->setColumnWidth(i, set ? static_cast<int>(widths[k]) : pane->fittingWidth(i));
        }
    };
    apply(local, options.localTabWidth, defaults.localTabWidth);
    apply(remote, options.remoteTabWidth, defaults.remoteTabWidth);
}

void MainWindowController::saveWindowState() {
    // The position is the frame's, as move() takes it, so a window comes back where it was and
    // does not creep down by its title bar at each start.
    // A maximised window keeps the normal frame it goes back to, not the screen-sized one.
    const bool maximized = isMaximized() || isFullScreen();
    const QRect normal = maximized ? normalGeometry() : geometry();
    // The offset from the frame's corner to the content's corner. With the frame at (100, 50) and
    // the content at (100, 78) it is (0, 28), and taking it from the content's corner stores (100,
    // 50). The size stored is the content's, because resize() takes that one.
    const QPoint decoration = geometry().topLeft() - pos();
    UserDefaults::shared().set("MainWindowFrame",
                               WindowFrameText::format(QRectF(normal.topLeft() - decoration, normal.size())));
    UserDefaults::shared().set("MainWindowMaximized", maximized);
    Options& options = OptionStore::shared().options;
    options.localWidth = mainView->localWidth();
    options.taskHeight = mainView->taskHeight();
    const auto widths = [](FileListPane* pane) {
        std::vector<std::int64_t> result;
        for (int i = 0; i < pane->model().columnCount(); ++i)
            result.push_back(pane->table->columnWidth(i));
        return result;
    };
    options.localTabWidth = widths(local);
    options.remoteTabWidth = widths(remote);
    // Saving writes the changed options to the store; publishing then gives other threads a
    // snapshot with the same values.
    OptionStore::shared().save();
    publishOptions();
}

// Reads the state copied from the last queue step and does not ask the session itself, which may
// be at work on the connection queue at this moment.
bool MainWindowController::isConnected() const {
    return client && sessionState.connected;
}

void MainWindowController::keepAliveTick() {
    // A tick is skipped while a command runs, without a connection, or while a dialog is up.
    // Nothing is made up for later; the next tick simply tests again.
    if (busy || !isConnected() || ModalState::current() != ModalState::Kind::none) return;
    // The shared pointer keeps the session alive until this step has run, even if the window drops
    // it meanwhile. The state is copied on the queue, and the window pointer is tested only on the
    // UI thread, where the window lives. The session travels along so that publishSessionState can
    // ignore a result from one that has been replaced.
    ftpQueue.async([session = client, window = QPointer(this)] {
        session->keepAliveIfNeeded(std::chrono::system_clock::now());
        const SessionState state = SessionState::of(*session);
        MainThread::runAsync([window, session, state] {
            if (window) window->publishSessionState(session, state);
        });
    });
}

void MainWindowController::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, such as when a minimised window
    // returns; only a show made by the program needs the placement check.
    if (event->spontaneous()) return;
    // The window manager frames the window after it is mapped; its frame is known only then.
    QTimer::singleShot(0, this, &MainWindowController::keepFrameOnScreen);
    // A second look for a window manager that adds its frame later than the first pass of the
    // event loop. It changes nothing when the frame already fits.
    QTimer::singleShot(250, this, &MainWindowController::keepFrameOnScreen);
}

void MainWindowController::keepFrameOnScreen() {
    if (!isVisible() || !screen() || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) return;
    const QRect available = screen()->availableGeometry();
    QRect frame = frameGeometry();
    if (available.contains(frame)) return;
    // resize() takes the size without title bar and borders, so their share is taken off the
    // available area first. With 700 pixels available and a title bar of 28, the content may be
    // 672 high. The minimum size is applied last and wins on a very small screen.
    const QSize decoration = frame.size() - size();
    resize(size().boundedTo(available.size() - decoration).expandedTo(minimumSize()));
    frame = frameGeometry();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. For a frame 400 wide on an area 300 wide starting at 0, the upper bound would be
    // -100; it becomes 0, and the window sits at the left edge.
    move(std::clamp(frame.x(), available.left(),
                    std::max(available.left(), available.right() + 1 - frame.width())),
         std::clamp(frame.y(), available.top(),
                    std::max(available.top(), available.bottom() + 1 - frame.height())));
}

void MainWindowController::closeEvent(QCloseEvent* event) {
    // The state is saved first, while the splitters and columns still have the sizes the user
    // sees.
    saveWindowState();
    // The disconnect goes to the connection queue, where the session's other work runs, so the UI
    // thread does not wait for the server. The captured pointer keeps the session alive for it.
    if (client) ftpQueue.async([session = client] { session->disconnect(); });
    event->accept();
    QApplication::quit();
}

} // namespace qarvo
