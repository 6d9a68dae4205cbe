#pragma once
// The SSH half of a session on an SFTP or SCP host: one use of the account's control master, the
// SFTP channel (none in SCP mode), the file operations of its mode, the current remote folder as
// the server spells it, and the state through which another thread cancels a running transfer.
#include "Platform/Bytes.h"
#include "Session/LogKind.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qarvo {

class SFTPSession;
class SSHFileOperations;
class SSHMaster;
class SSHProcess;

class SSHRemote {
public:
    using LogCallback = std::function<void(LogKind, const std::string&)>;

    // One remote shell command's outcome: exit status (-1 when none was obtained), standard
    // output, and the message lines of its client ssh.
    struct RunResult {
        int status = -1;
        Bytes output;
        std::vector<std::string> messages;
    };

    // SFTP mode when sftp is wanted and the server offers it; SCP mode when it is not wanted, or
    // when the server refuses it and fallback is allowed. Throws FTPError; the caller keeps the
    // master use it passed in and gives it back on failure.
    SSHRemote(bool sftp, std::shared_ptr<SSHMaster> master, bool fallback, LogCallback log, double timeout);
    ~SSHRemote();
    SSHRemote(const SSHRemote&) = delete;
    SSHRemote& operator=(const SSHRemote&) = delete;

    // Runs one command line in the remote user's shell; with check a status other than 0 throws
    // FTPError with the command's last error line.
    RunResult run(const Bytes& command, bool check);
    // The folder a command's output names after the marker line, without its final line end;
    // login scripts may print anything before the marker, and a folder name may hold line breaks.
    // None when the marker is missing.
    static std::optional<Bytes> folderAfterMarker(const Bytes& output, std::string_view marker);
    // Runs the command line (empty: none), then pwd, and returns the folder it prints; throws
    // FTPError.
    Bytes printWorkingFolder(const Bytes& before);
    // Ends the SFTP channel and gives the master use back; later calls do nothing.
    void close();
    // The master use now belongs to a successor record on the same master: neither close() nor
    // the destructor gives it back.
    void passMasterUse();
    // Any thread: ends the running scp client and, in SFTP mode, the channel.
    void cancel();

    bool isSFTP() const { return isSFTP_; }
    // The file commands, listing and byte streams of the session's mode.
    SSHFileOperations& files() const { return *files_; }
    // A path relative to the current folder made absolute; an absolute one as it is.
    Bytes absolutePath(const Bytes& path) const;
    // Makes the folder current, in the server's spelling of it.
    void changeDirectory(const Bytes& path);
    const std::shared_ptr<SSHMaster>& master() const { return master_; }
    double timeout() const { return timeout_; }
    const LogCallback& log() const { return log_; }
    // The SFTP channel for one operation, held by the caller to its end; none in SCP mode or
    // after a cancel ended it.
    std::shared_ptr<SFTPSession> sftpChannel() const;
    bool hasSFTPChannel() const { return sftpChannel() != nullptr; }

    // Transfers: cleared when one starts, set by cancel.
    bool isCancelled() const;
    void clearCancelled();
    // The scp client of the running transfer; none when no transfer runs.
    void setActive(std::shared_ptr<SSHProcess> process);

    // The current remote folder, exactly as the server reported it.
    Bytes cwd = bytesOf("/");

private:
    void openSFTP(bool fallback);
    Bytes startingFolder();

    bool isSFTP_ = false;
    std::unique_ptr<SSHFileOperations> files_;
    std::shared_ptr<SSHMaster> master_;
    double timeout_;
    LogCallback log_;
    mutable std::mutex cancelLock_;
    std::shared_ptr<SFTPSession> sftp_;
    bool cancelled_ = false;
    std::shared_ptr<SSHProcess> active_;
    bool released_ = false;
};

} // namespace qarvo
