/*
 * Stands between the transfer engine and the main window: it hands out the session's data for the
 * workers' connections, shows each worker's packets in a panel and passes on log lines and
 * questions. A panel is made at a worker's first packet, kept in panels_, hidden by hidePanel and
 * shown again at a later packet. Most methods test main_ first and do nothing or return a neutral
 * value without a window. makePanel and panelCount do not, and rely on their callers for it.
 */
#include "Transfers/TransferWindowAdapter.h"

#include "FTP/FTPClient.h"
#include "Platform/FormatSize.h"
#include "Settings/OptionStore.h"
#include "Shell/MainWindowController.h"
#include "Shell/StatusBar.h"
#include "Transfers/TransferDialog.h"
#include "Transfers/TransferEngine.h"
#include "Transfers/TransferProgressText.h"
#include "Transfers/TransferQuestions.h"
#include "Transfers/TransferQueue.h"

#include <vector>

namespace qarvo {

namespace {
// The status field that shows the bytes of the running download.
constexpr int receivedField = 5;

// A question the window's session already had answered yes is not asked again by its workers.
std::function<bool(const std::string&)> answeredOnce(bool approved,
                                                     const std::function<bool(const std::string&)>& ask) {
    // With approval given, the worker gets a function that says yes to every message; otherwise it
    // asks through the session's own handler.
    if (approved) return [](const std::string&) { return true; };
    return ask;
}
} // namespace

TransferWindowAdapter::TransferWindowAdapter(MainWindowController& main) : main_(&main) {
    statusTick_.setSingleShot(true);
    statusTick_.setInterval(33);
    // The window is the connection's context, so Qt drops the callback together with it and the
    // captured reference is not used afterwards.
    QObject::connect(&statusTick_, &QTimer::timeout, &main, [&main] {
        main.updateStatusBar();
        main.updateControls();
    });
}

TransferWindowAdapter::~TransferWindowAdapter() = default;

TransferDialog* TransferWindowAdapter::panel(int worker) const {
    const auto found = panels_.find(worker);
    // The stored pointer can be null although the worker has an entry; callers treat that like a
    // missing panel, and showPacket makes a new one.
    return found == panels_.end() ? nullptr : found->second.data();
}

std::optional<HostSetting> TransferWindowAdapter::currentHost() const {
    return main_ ? main_->currentHost : std::nullopt;
}

std::shared_ptr<FTPClient> TransferWindowAdapter::client() const {
    return main_ ? main_->client : nullptr;
}

// A worker's own connection logs in as the window's session did, with a password typed at a prompt
// too; that one is the session's, not the window's last connect password, which the history stores.
std::optional<std::string> TransferWindowAdapter::lastPassword() const {
    if (!main_) return std::nullopt;
    if (!main_->sessionState.password.empty()) return main_->sessionState.password;
    return main_->lastPassword;
}

int TransferWindowAdapter::activeProtocol() const {
    return main_ ? main_->sessionState.activeProtocol : 0;
}

FolderWay TransferWindowAdapter::folderWay() const {
    return main_ ? main_->sessionState.folderWay : FolderWay::lost();
}

Options TransferWindowAdapter::options() const {
    return OptionStore::shared().options;
}

SerialQueue& TransferWindowAdapter::connectionQueue() {
    // The engine asks only after it found the window's session, so the window is there.
    return main_->ftpQueue;
}

// Reads the session's state now and returns a function that applies it later to a worker's
// FTPClient. Handlers come from the client held in own, and approvals, host text code and kana
// setting stay as they are at this moment, while the options are read when the function runs.
std::function<void(FTPClient&)> TransferWindowAdapter::workerClientSetup() const {
    // Without a window the function is empty; calling an empty std::function throws, so it has to
    // be tested first.
    if (!main_) return {};
    const std::shared_ptr<FTPClient> own = main_->client;
    const bool plainLoginApproved = main_->sessionState.plainLoginApproved;
    const bool clearDataApproved = main_->sessionState.clearDataApproved;
    const KanjiCode hostTextCode = main_->hostKanjiCode;
    const bool kanaCnv = main_->kanaCnv;
    return [window = main_, own, plainLoginApproved, clearDataApproved, hostTextCode,
            kanaCnv](FTPClient& session) {
        const Options settings = OptionStore::shared().options;
        session.setOptions(settings);
        if (window) session.log = window->logFunction();
        if (own) {
            session.trustHandler = own->trustHandler;
            session.askPassword = own->askPassword;
            session.askSSHText = own->askSSHText;
            session.askSSHHostKey = own->askSSHHostKey;
            // The user's answers hold for the whole session, its transfer connections included.
            session.askPlainLogin = answeredOnce(plainLoginApproved, own->askPlainLogin);
            session.askClearData = answeredOnce(clearDataApproved, own->askClearData);
        }
        session.hostTextCode = hostTextCode;
        // A stored number that is no known code falls back to sjis.
        session.localTextCode = KanjiCodes::fromRaw(settings.localKanjiCode).value_or(KanjiCode::sjis);
        session.textKanaCnv = kanaCnv;
    };
}

void TransferWindowAdapter::appendTaskLog(const std::string& line) {
    if (main_) main_->appendTaskLog(line);
}

void TransferWindowAdapter::logLocalCommand(const std::string& command) {
    if (main_) main_->appendTaskLog(main_->rc.string("IDS_LOCALCMD", {command}));
}

void TransferWindowAdapter::setPendingTransfers(std::int64_t count) {
    if (!main_) return;
    main_->pendingTransfers = static_cast<int>(count);
    // The number is stored at once but shown at the next tick, so a run of small files costs one
    // refresh per 33 ms. A running tick is not restarted, or steady changes would keep the display
    // from updating.
    if (!statusTick_.isActive()) statusTick_.start();
}

void TransferWindowAdapter::setTransferBusy(bool busy) {
    if (main_) main_->setBusy(busy);
}

void TransferWindowAdapter::transfersEnded() {
    if (!main_) return;
    // The final state is shown directly below, so a waiting tick has nothing left to do.
    statusTick_.stop();
    main_->pendingTransfers = 0;
    main_->updateStatusBar();
    main_->updateControls();
    main_->status->setField(receivedField, "");
    // Without automatic refresh both file lists stay as they are. With it, the remote list is
    // reloaded only while still connected.
    if (!OptionStore::shared().options.autoRefreshFileList) return;
    main_->refreshLocalList();
    if (main_->isConnected()) main_->reloadRemoteList();
}

// Needs the window, which showPacket has tested before calling.
TransferDialog& TransferWindowAdapter::makePanel(int worker) {
    auto* panel = new TransferDialog(worker, main_->rc, main_);
    QObject::connect(panel, &TransferDialog::buttonPressed, panel,
                     [this, worker](const std::string& id) { panelButton(worker, id); });
    // A frame drawn for one panel can change the common measure, so all panels are arranged again.
    QObject::connect(panel, &TransferDialog::framed, panel, [this] { standPanels(); });
    // Entered before standPanels runs, because that looks for its panels in this map.
    panels_[worker] = panel;
    standPanels(panel);
    return *panel;
}

// Panels placed one by one, some framed by the window manager and some not yet, would stand by
// different measures and cover each other: all of them stand anew by the largest frame among them.
void TransferWindowAdapter::standPanels(TransferDialog* arriving) {
    if (!main_) return;
    std::vector<TransferDialog*> shown;
    QSize frame;
    // The arriving panel counts although it is not visible yet. Other hidden panels are left out;
    // showPacket arranges them when they come back.
    for (const auto& [worker, panel] : panels_)
        if (panel && (panel == arriving || panel->isVisible())) {
            shown.push_back(panel);
            // expandedTo takes the larger value of each dimension: 300 x 148 and 310 x 120 give
            // 310 x 148.
            frame = frame.expandedTo(panel->frameSize(main_));
        }
    // A second loop, because the largest frame is known only after all panels were measured. Only
    // the arriving panel is shown and raised; the others just move.
    for (TransferDialog* panel : shown)
        if (panel == arriving)
            panel->place(main_, panelCount(), frame);
        else
            panel->moveOver(main_, panelCount(), frame);
}

// Counts the workers the host allows rather than the panels on screen, so a panel's place does not
// shift when others come and go. Without a host it is 1.
int TransferWindowAdapter::panelCount() const {
    return main_->currentHost ? TransferQueue::workerCount(main_->currentHost->maxThreadCount) : 1;
}

void TransferWindowAdapter::panelButton(int worker, const std::string& id) {
    // The engine is held weakly, so a button pressed after its end does nothing.
    const auto engine = engine_.lock();
    if (!engine) return;
    // The cancel button concerns this panel's worker alone, while the other two act on the queue
    // or on everything.
    if (id == "IDCANCEL")
        engine->skip(worker);
    else if (id == "TRANS_STOP_NEXT")
        engine->clearQueue();
    else if (id == "TRANS_STOP_ALL")
        engine->stopAll();
}

void TransferWindowAdapter::showPacket(int worker, std::int64_t outstanding, const TransPacket& packet,
                                       KanjiCode textCode) {
    using Command = TransPacket::Command;
    if (!main_) return;
    TransferDialog* shown = panel(worker);
    if (!shown)
        shown = &makePanel(worker);
    else if (shown->isHidden())
        standPanels(shown);
    // The outstanding count leads the title, so 12 gives "(12)" followed by the command's text.
    const std::string title = "(" + std::to_string(outstanding) + ")" +
                              main_->rc.string(TransferProgressText::titleId(packet.command));
    // Creating a folder is the one kind of packet whose cancel button is disabled.
    const bool mkd = packet.command == Command::mkdLocal || packet.command == Command::mkdRemote;
    shown->update(title, packet, textCode, packet.isTransfer(), !mkd);
}

void TransferWindowAdapter::showProgress(int worker, std::int64_t done, const TransPacket& packet,
                                         std::chrono::steady_clock::time_point start) {
    if (!main_) return;
    if (TransferDialog* shown = panel(worker)) {
        // When resuming, done includes the bytes that were there before: with existSize 600 and
        // done 1000, this run moved 400, and the rate is reckoned from those alone.
        const std::int64_t thisRun =
            packet.mode == TransPacket::Mode::resume ? done - packet.existSize : done;
        shown->formatProgress(done, packet.size, thisRun, start);
    }
    // Only downloads write to the status field; uploads show their progress in the panel alone.
    if (packet.command == TransPacket::Command::retr)
        main_->status->setField(receivedField, main_->rc.string("IDS_MSGJPN250", {formatSize(done)}));
}

void TransferWindowAdapter::showFinished(int worker) {
    // No test of main_ is needed, since a missing panel is already covered by the null check.
    if (TransferDialog* shown = panel(worker)) shown->showFinished();
}

void TransferWindowAdapter::hidePanel(int worker) {
    if (TransferDialog* shown = panel(worker)) shown->hide();
}

void TransferWindowAdapter::alertInvalidPath(const TransPacket& packet) {
    if (!main_) return;
    main_->seams.alerts->inform(main_->rc.string("IDS_INVALID_PATH", {packet.remote.string()}), "", main_,
                                Alerts::Style::warning);
}

TransferWindow::DeleteAnswer TransferWindowAdapter::askDelete(const TransPacket& packet) {
    // Nobody can be asked without a window, so the item stays.
    if (!main_) return DeleteAnswer::keep;
    return TransferQuestions::askDelete(main_, main_->rc, packet);
}

TransferWindow::ErrorAnswer TransferWindowAdapter::askTransferError(const TransPacket& packet,
                                                                    const std::string& message) {
    if (!main_) return {};
    return TransferQuestions::askTransferError(main_, packet, message);
}

TransferWindow::RestartAnswer TransferWindowAdapter::askRestartWithoutResume(const TransPacket&) {
    // As with askDelete, the answer without a window is the one that changes nothing: the file is
    // skipped rather than fetched anew.
    if (!main_) return RestartAnswer::skip;
    return TransferQuestions::askRestartWithoutResume(main_);
}

} // namespace qarvo
