#pragma once
// A transfer window for tests: a session snapshot the test sets, every report recorded, and the
// questions answered from what the test put in. Lives on the MainThreadQueue.
#include "Platform/SerialQueue.h"
#include "Transfers/TransferWindow.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qarvo::test {

class FakeTransferWindow : public TransferWindow {
public:
    struct Shown {
        int worker;
        std::int64_t outstanding;
        TransPacket packet;
        KanjiCode textCode;
    };

    std::optional<HostSetting> host;
    std::shared_ptr<FTPClient> session;
    std::optional<std::string> password;
    Options settings;
    // The session's folder as the window last saw it.
    FolderWay folder = FolderWay::named("/");
    // Called for every worker session before it connects (options, time-out, log); taken when
    // a request is queued.
    std::function<void(FTPClient&)> configure;

    // Answers, taken in order; when they run out: keep, skip, skip.
    std::deque<DeleteAnswer> deleteAnswers;
    std::deque<ErrorAnswer> errorAnswers;
    std::deque<RestartAnswer> restartAnswers;
    // Runs on the main thread when a deletion or error question comes, before it is answered.
    std::function<void()> onQuestion;

    std::optional<HostSetting> currentHost() const override { return host; }
    std::shared_ptr<FTPClient> client() const override { return session; }
    std::optional<std::string> lastPassword() const override { return password; }
    int activeProtocol() const override { return host ? static_cast<int>(host->sshProtocol) : 0; }
    FolderWay folderWay() const override { return folder; }
    Options options() const override { return settings; }
    SerialQueue& connectionQueue() override { return queue_; }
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

    // Waits until the last worker of a batch has ended `batches` times in all; false after the time-out.
    bool waitUntilEnded(int batches = 1, std::chrono::seconds timeout = std::chrono::seconds(120));
    // Copies of what was recorded, safe from the test's thread.
    std::vector<std::string> log() const;
    std::vector<Shown> shown() const;
    std::vector<std::string> questions() const;
    std::vector<bool> busyChanges() const;
    // What each panel showed, in order: "show N path", "finished N", "hide N".
    std::vector<std::string> panelEvents() const;
    int progressReports() const;
    // Transfers reported complete.
    int finished() const;
    int ends() const;

private:
    mutable std::mutex lock_;
    std::condition_variable ended_;
    int ends_ = 0;
    int progress_ = 0;
    int finished_ = 0;
    std::vector<std::string> log_;
    std::vector<Shown> shown_;
    std::vector<std::string> questions_;
    std::vector<bool> busy_;
    std::vector<std::string> panels_;
    SerialQueue queue_{"test.ftp"};
};

} // namespace qarvo::test
