#pragma once
// What the transfer engine needs of the window that owns it: the session it works for, the
// reports it shows and the questions it asks. The engine calls every member on the main thread
// (through MainThread), except connectionQueue(), which any thread may use.
#include "FTP/FTPClient.h"
#include "Settings/HostSetting.h"
#include "Settings/Options.h"
#include "Transfers/TransPacket.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qarvo {

class SerialQueue;

class TransferWindow {
public:
    enum class DeleteAnswer { deleteThis, deleteAll, keep, stopAll };
    enum class RestartAnswer { restart, skip, stopAll };
    struct ErrorAnswer {
        enum class Choice { overwrite, resume, skip, stopAll };
        Choice choice = Choice::skip;
        // The choice holds for every further failure of the batch.
        bool forAll = false;
    };

    virtual ~TransferWindow() = default;

    // The session the transfers belong to.
    virtual std::optional<HostSetting> currentHost() const = 0;
    virtual std::shared_ptr<FTPClient> client() const = 0;
    virtual std::optional<std::string> lastPassword() const = 0;
    // The protocol the window's session settled on after the automatic choice, as its last queue
    // step saw it (never read from the session itself, which the connection queue may be using).
    virtual int activeProtocol() const = 0;
    // Where the window's session stands as a new login reaches it, as its last queue step saw it.
    virtual FolderWay folderWay() const = 0;
    virtual Options options() const = 0;
    // The window's own connection queue, where the shared worker takes turns with remote work.
    virtual SerialQueue& connectionQueue() = 0;
    // Sets up a worker's new session with the options, log, trust and prompt callbacks and text
    // codes of the window's present session; taken when a request is queued, so that it stays
    // with the request's host, and called on the main thread.
    virtual std::function<void(FTPClient&)> workerClientSetup() const = 0;

    // Reports.
    virtual void appendTaskLog(const std::string& line) = 0;
    // A local command as the task log shows it ("MKD /path", "DELE /path", "RMD /path").
    virtual void logLocalCommand(const std::string& command) = 0;
    virtual void setPendingTransfers(std::int64_t count) = 0;
    // Only the shared worker, which uses the window's own connection, makes the window busy.
    virtual void setTransferBusy(bool busy) = 0;
    // The last worker ended: nothing pending, the byte count cleared, the lists reloaded when the
    // options ask for it.
    virtual void transfersEnded() = 0;

    // A worker's progress panel; `textCode` is the one the worker's session converts the packet
    // with (no conversion for a binary one).
    virtual void showPacket(int worker, std::int64_t outstanding, const TransPacket& packet,
                            KanjiCode textCode) = 0;
    virtual void showProgress(int worker, std::int64_t done, const TransPacket& packet,
                              std::chrono::steady_clock::time_point start) = 0;
    virtual void showFinished(int worker) = 0;
    virtual void hidePanel(int worker) = 0;
    // A download whose remote path climbs out of its folder: refused, the user told.
    virtual void alertInvalidPath(const TransPacket& packet) = 0;

    // Modal questions; the asking worker waits.
    virtual DeleteAnswer askDelete(const TransPacket& packet) = 0;
    virtual ErrorAnswer askTransferError(const TransPacket& packet, const std::string& message) = 0;
    virtual RestartAnswer askRestartWithoutResume(const TransPacket& packet) = 0;
};

} // namespace qarvo
