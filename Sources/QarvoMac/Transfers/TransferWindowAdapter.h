#pragma once
// The main window as its transfer engine sees it: the session the workers copy, the task log and
// status bar, one floating progress panel per worker, and the questions of a running batch. Every
// member runs on the UI thread and does nothing once the window is gone.
#include "Transfers/TransferWindow.h"

#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>

namespace qarvo {

class MainWindowController;
class TransferDialog;
class TransferEngine;

class TransferWindowAdapter : public TransferWindow {
public:
    explicit TransferWindowAdapter(MainWindowController& main);
    ~TransferWindowAdapter() override;

    // The engine whose queue the panels' buttons stop.
    void setEngine(std::weak_ptr<TransferEngine> engine) { engine_ = std::move(engine); }
    // The panel of a worker, while it has one.
    TransferDialog* panel(int worker) const;

    std::optional<HostSetting> currentHost() const override;
    std::shared_ptr<FTPClient> client() const override;
    std::optional<std::string> lastPassword() const override;
    int activeProtocol() const override;
    FolderWay folderWay() const override;
    Options options() const override;
    SerialQueue& connectionQueue() override;
    std::function<void(FTPClient&)> workerClientSetup() const override;

    void appendTaskLog(const std::string& line) override;
    void logLocalCommand(const std::string& command) override;
    void setPendingTransfers(std::int64_t count) override;
    void setTransferBusy(bool busy) override;
    void transfersEnded() override;

    void showPacket(int worker, std::int64_t outstanding, const TransPacket& packet,
                    KanjiCode textCode) override;
    void showProgress(int worker, std::int64_t done, const TransPacket& packet,
                      std::chrono::steady_clock::time_point start) override;
    void showFinished(int worker) override;
    void hidePanel(int worker) override;
    void alertInvalidPath(const TransPacket& packet) override;

    DeleteAnswer askDelete(const TransPacket& packet) override;
    ErrorAnswer askTransferError(const TransPacket& packet, const std::string& message) override;
    RestartAnswer askRestartWithoutResume(const TransPacket& packet) override;

private:
    TransferDialog& makePanel(int worker);
    // Places the panel and every other one shown together, by one frame size.
    void standPanels(TransferDialog* arriving = nullptr);
    // The panels a batch of the window's host shows at most: one per worker.
    int panelCount() const;
    void panelButton(int worker, const std::string& id);

    QPointer<MainWindowController> main_;
    std::weak_ptr<TransferEngine> engine_;
    // Children of the window, so they go with it.
    std::map<int, QPointer<TransferDialog>> panels_;
    // Every finished file changes the waiting count: the status bar and the controls follow it
    // at the screen's pace.
    QTimer statusTick_;
};

} // namespace qarvo
