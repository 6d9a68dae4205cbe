#pragma once
// The main window and the state every command shares: two file panes with their path boxes and
// folder bars, the main tool strip, the task log, the status bar, the connection queue that runs
// the window's session, the keep-alive timer and the saved geometry.
#include "Dialogs/RCResource.h"
#include "Platform/SerialQueue.h"
#include "Platform/WaitClock.h"
#include "Settings/HostSetting.h"
#include "Settings/KanjiCode.h"
#include "Settings/Options.h"
#include "Shell/AppSeams.h"
#include "Shell/CommandHandlers.h"
#include "Shell/SessionState.h"
#include "Shell/TaskLogBuffer.h"
#include "Shell/TaskLogDump.h"
#include "Shell/ToolStrip.h"
#include "Text/FileItem.h"
#include "Transport/Certificate.h"

#include <QMainWindow>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QMenu;
class QPlainTextEdit;

namespace qarvo {

class FTPClient;
class FileListPane;
class MainView;
class PathComboBox;
class StatusBar;
class TransferEngine;
class TransferWindow;
enum class LogKind;

class MainWindowController : public QMainWindow {
    Q_OBJECT
public:
    // The text-code rows of the tool strip and the menus: host command, local command, code.
    struct KanjiRow {
        std::string hostCommand;
        std::string localCommand;
        KanjiCode code;
    };
    static const std::vector<KanjiRow>& kanjiMenuTable();

    // A listing carried from a queue step to its completion.
    struct RemoteListing {
        std::vector<FileItem> items;
        std::string directory;
    };
    using Work = std::function<void(FTPClient&)>;
    using Completion = std::function<void(bool)>;

    explicit MainWindowController(AppSeams seams = AppSeams::production());
    ~MainWindowController() override;

    const RCResource& rc;
    // Alerts, file panels, the opener and the clock: production ones, or a test's.
    const AppSeams seams;
    MainView* const mainView;
    ToolStrip* const toolbar;
    ToolStrip* const localBar;
    ToolStrip* const remoteBar;
    PathComboBox* const localPath;
    PathComboBox* const remotePath;
    FileListPane* const local;
    FileListPane* const remote;
    QPlainTextEdit* const taskView;
    StatusBar* const status;
    SerialQueue ftpQueue{"qarvo.ftp"};

    std::shared_ptr<FTPClient> client;
    std::optional<HostSetting> currentHost;
    // What the last queue step saw of `client`.
    SessionState sessionState;
    std::optional<std::string> startedVPN;
    bool busy = false;
    bool activeRemote = false;
    std::filesystem::path localDir;
    KanjiCode hostKanjiCode = KanjiCode::noConversion;
    bool kanaCnv = true;
    bool syncMove = false;
    int pendingTransfers = 0;
    int copyrightLength = 0;
    // The task log view keeps this many of the newest lines (the dump file keeps them all): a walk of
    // a wide tree writes a dozen lines a folder, and millions of lines would hold gigabytes.
    static constexpr int keptLogLines = 100000;
    // Set by the abort command; work on the connection queue reads it between items.
    std::atomic<bool> abortRequested = false;
    // A run from the command line that quits by itself: no question of a long walk waits for a person.
    bool unattended = false;
    std::optional<std::string> lastPassword;

    // Where a command id goes: the tool strips and the opening of rows hand their ids here. The
    // application connects it to its dispatcher; until then ids are dropped.
    std::function<void(const std::string&)> dispatchMenuCommand;
    // The subsystems' operations as the application installed them, for what opening a row does
    // to one file (view it, upload or download it); none in a window made on its own.
    const CommandHandlers* operations = nullptr;

    // Window state and keep-alive.
    void saveWindowState();
    void keepAliveTick();
    bool isConnected() const;

    // Task log, title, controls and status bar.
    void appendTaskLog(const std::string& text);
    void logFromAnyThread(LogKind kind, const std::string& text);
    // The same as a function that any thread may call, also after the window has gone.
    std::function<void(LogKind, const std::string&)> logFunction();
    void removeBanner();
    void updateTitle();
    void updateControls();
    void updateKanjiControls();
    void updateStatusBar();
    void setBusy(bool value);
    void updateBusyIndicator();
    // Appends every line other threads have logged so far.
    void drainTaskLog();
    // Appends lines of other threads for at most a short slice, then yields the UI thread.
    void drainTaskLogSlice();
    // The options as the UI thread last published them, for readers on any thread.
    std::shared_ptr<const Options> optionsSnapshot() const;
    void publishOptions();

    // Local folder and item opening.
    void refreshLocalList();
    bool setLocalDirectory(const std::filesystem::path& folder);
    void openItem(const FileItem& item, bool remote);
    // Into a sub-folder or "..", the other pane following when the move is synchronised
    // (Commands/MainWindowControllerNavigation.cpp). `listedFolder`: the remote pane lists the name
    // as a folder that is no link.
    void changeDirectory(bool remote, const std::string& name, bool listedFolder = false);
    // Renames the selected remote items into a folder of the current one ("..": its parent).
    void moveRemoteItems(const std::string& destination);
    // Fetches a remote file into the private temporary folder and opens it.
    void openRemoteFile(const FileItem& item);
    std::optional<std::string> inputDialog(const std::string& templateName,
                                           const std::optional<std::string>& title, const std::string& text);

    // Path boxes, folder choice and pane hooks.
    void chooseDirectory(bool remote);
    void localPathEntered(const std::string& text);
    void remotePathEntered(const std::string& text);
    void pathChosen(PathComboBox* box, const std::string& text);
    void pathSelected(const std::string& path, bool remote);
    void activatePane(bool remote);
    void selectionChanged();
    bool remoteParentAllowed() const;
    static FileItem localItem(const std::filesystem::path& entry);
    // A typed local path with a leading "~" taken as the home folder.
    static std::filesystem::path expandHome(const std::string& text);

    // The connection queue and the remote listing.
    void runFTP(Work work, Completion completion = {});
    static void listRemoteWork(FTPClient& client, RemoteListing& listing, bool dotFiles);
    static void changeDirectoryAndListWork(FTPClient& client, const std::string& path, RemoteListing& listing,
                                           bool dotFiles, bool listedFolder);
    void showRemoteListing(bool success, const RemoteListing& listing);
    void changeRemoteDirectory(const std::string& path, bool listedFolder = false);
    void reloadRemoteList();
    // Takes a session that is already connected as the window's own and lists its folder.
    void adoptSession(std::shared_ptr<FTPClient> session, const HostSetting& host);

    // Display options.
    void applyDisplayOptions();
    void saveSortOptions();
    // The list font of the options and the row height it needs.
    static QFont listFontFor(const Options& options);
    static int rowHeightFor(const QFont& font);

    // Connecting and disconnecting (Commands/MainWindowControllerSession.cpp). `connect` returns at
    // once; the completion runs on the UI thread with whether the host was connected and listed.
    using QMainWindow::connect;
    using QMainWindow::disconnect;
    void connect(const HostSetting& host, const std::optional<std::string>& password,
                 Completion completion = {});
    void disconnect();
    // Quick connect (Commands/MainWindowControllerQuickConnect.cpp).
    void quickConnect();
    // Connection history (Commands/MainWindowControllerHistory.cpp): the entry of a disconnect,
    // the entries at the end of the "connect" menu, and the connect of a chosen entry.
    void addToHistory(const std::optional<std::string>& password);
    void menuNeedsUpdate(QMenu* menu);
    void historyItem(int tag);

    // The engines' questions (Commands/MainWindowControllerPrompts.cpp): UI-thread bodies, and the
    // callbacks that reach them from a session's thread.
    std::optional<std::string> passwordPrompt(bool retry);
    std::optional<std::pair<std::string, bool>> userNamePrompt();
    std::optional<std::string> accountPrompt();
    std::optional<std::string> sshTextPrompt(const std::string& prompt);
    // Whether the password may go out unencrypted to a server that declined TLS.
    bool plainLoginPrompt(const std::string& host);
    Alerts::Request confirmPlainLogin(const std::string& host);
    bool clearDataPrompt(const std::string& host);
    Alerts::Request confirmClearData(const std::string& host);
    void otpSequenceLowNotice();
    void installSessionCallbacks(FTPClient& session);

    // Certificate and host-key trust (Commands/MainWindowControllerTrust.cpp).
    // The session's trust handler: the stored list is checked on the session's thread, the user
    // asked on the UI thread.
    TrustHandler certificateTrustHandler();
    bool askCertificateTrust(const std::string& host, const std::vector<Certificate>& chain,
                             const std::string& key, const std::optional<SocketAddress>& peer);
    // The certificate question's dialog carries the certificate's SHA-256 (hex) in this property,
    // and the numeric address the connection reached (empty when unknown) in the next.
    static constexpr const char* certificateFingerprintProperty = "certificateSHA256";
    static constexpr const char* certificatePeerProperty = "certificatePeer";
    bool hostKeyPrompt(const std::string& text);
    Alerts::Request confirmHostKey(const std::string& text);
    static std::string trustedCertificateKey(const std::string& host, const Certificate& certificate);
    static void rememberTrustedCertificate(const std::string& key);

    // Dial-up and VPN around a connection (Commands/MainWindowControllerNetwork.cpp). The first two
    // run on the connection queue before the server is contacted and throw FTPError with the
    // message the task log shows; `disconnectVPN` stops the named VPN when it is active and never
    // fails. All three block their thread while a service is waited for.
    void dialUpForHost(const HostSetting& host);
    void connectVPNForHost(const HostSetting& host);
    void disconnectVPN(const std::string& name);
    // The clock the service waits run on; tests hand in one of their own.
    WaitClock* serviceClock = &WaitClock::system();

    // The window's transfer queue and workers, made on first use and kept for the window's life
    // (Transfers/MainWindowControllerTransfers.cpp).
    TransferEngine& transfers();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setUpViews();
    void restoreWindowFrame();
    // Moves and if need be shrinks the window so its frame, title bar and borders included, lies
    // within the available area of its screen; a maximised window is left to the window manager.
    void keepFrameOnScreen();
    // The status bar's free-space field for the local folder.
    const std::string& freeSpaceText();
    struct FreeSpace {
        std::filesystem::path folder;
        std::chrono::steady_clock::time_point read;
        std::string text;
    } freeSpace_;
    void restoreColumnWidths();
    void writeStartupBanner();
    void appendLines(const std::vector<std::string>& lines);
    // Forgets the oldest lines past keptLogLines, a quarter of it at a time, so that few appends pay.
    void forgetOldestLogLines();
    void showBusyIndicator();
    // The session's state as a queue step saw it; ignored when the session is no longer ours.
    void publishSessionState(const std::shared_ptr<FTPClient>& session, const SessionState& state);
    // What the connect's queue step hands its completion.
    struct ConnectOutcome;
    void finishConnect(const ConnectOutcome& outcome, const Completion& completion);
    void offerToSavePassword(const HostSetting& host, const std::string& password);
    // Opens a downloaded file with the desktop's application for it; a file that would run as a
    // program is opened only when the user agrees, told which application would run it.
    void openDownloaded(const std::filesystem::path& file);
    bool agreesToRun(const std::filesystem::path& file);

    std::shared_ptr<TaskLogBuffer> logBuffer_ = std::make_shared<TaskLogBuffer>();
    const std::unique_ptr<TaskLogDump> logDump_ = TaskLogDump::fromEnvironment();
    mutable std::mutex optionsMutex_;
    std::shared_ptr<const Options> optionsSnapshot_;
    QTimer keepAliveTimer_;
    QTimer busyIndicatorTimer_;
    std::shared_ptr<TransferWindow> transferWindow_;
    std::shared_ptr<TransferEngine> transfers_;
};

} // namespace qarvo
