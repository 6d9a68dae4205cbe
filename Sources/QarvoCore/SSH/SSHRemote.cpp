/*
 * Runs a remote session over clients spawned from a shared SSH master: one lasting SFTP channel
 * when it opens, otherwise a new client for each shell command. The constructor chooses the file
 * operations from that outcome, then asks for the starting folder. The channel, the active process
 * and the released and cancelled flags are guarded by cancelLock_; close and cancel take the
 * pointers out under the lock and act on them after unlocking, so slow work does not block other
 * threads.
 */
#include "SSH/SSHRemote.h"

#include "SSH/SFTPFileOperations.h"
#include "SSH/SFTPSession.h"
#include "SSH/SSHMaster.h"
#include "SSH/SSHPath.h"
#include "SSH/SSHProcess.h"
#include "SSH/ShellFileOperations.h"
#include "Session/FTPError.h"
#include "Settings/AppLanguage.h"

#include <algorithm>
#include <openssl/rand.h>

namespace qarvo {
namespace {

// The bound of a command's output, the same as a file list's.
constexpr std::size_t outputLimit = std::size_t{256} << 20;

// Each byte gives two digits, high half first: 0xA7 becomes "a7", so a count of 8 yields 16
// characters.
std::string randomHex(std::size_t count) {
    std::vector<unsigned char> bytes(count);
    if (RAND_bytes(bytes.data(), static_cast<int>(count)) != 1)
        throw FTPError(L("乱数を作れません.", "No random numbers are available."));
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

} // namespace

SSHRemote::SSHRemote(bool sftp, std::shared_ptr<SSHMaster> master, bool fallback, LogCallback log,
                     double timeout)
    : master_(std::move(master)), timeout_(timeout), log_(std::move(log)) {
    if (sftp) openSFTP(fallback);
    // False here means either that SFTP was not asked for or that it failed with fallback allowed;
    // without fallback openSFTP has already thrown.
    if (isSFTP_)
        files_ = std::make_unique<SFTPFileOperations>(*this);
    else
        files_ = std::make_unique<ShellFileOperations>(*this);
    try {
        cwd = startingFolder();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the channel's process has to
        // be ended here.
        if (auto channel = sftpChannel()) channel->process().terminate();
        throw;
    }
}

// A session dropped without disconnecting still gives its master use back, so the master stops.
SSHRemote::~SSHRemote() {
    close();
}

Bytes SSHRemote::absolutePath(const Bytes& path) const {
    return SSHPath::absolute(cwd, path);
}

// When folderPath throws, cwd keeps its old value.
void SSHRemote::changeDirectory(const Bytes& path) {
    cwd = files_->folderPath(path);
}

void SSHRemote::openSFTP(bool fallback) {
    auto process = master_->spawnClient(
        "sftp", std::nullopt,
        [log = log_](const std::string& line) {
            if (log) log(LogKind::reply, line);
        },
        timeout_);
    try {
        auto session = std::make_shared<SFTPSession>(process);
        std::lock_guard guard(cancelLock_);
        sftp_ = std::move(session);
        isSFTP_ = true;
    } catch (const FTPError&) {
        // A refusing ssh ends by itself; its last words explain the refusal.
        if (!process->waitExit(2.0)) {
            process->terminate();
            process->waitExit(2.0);
        }
        // lastError is read only after the waits above, because waitExit also lets the terminal
        // reader take in the child's last lines.
        if (!fallback) {
            const std::string reason = process->lastError();
            throw FTPError(
                L("SFTP を始められません. (" + reason + ")", "Cannot start SFTP. (" + reason + ")"));
        }
        if (log_)
            log_(LogKind::info,
                 L("SFTP が使えないので、SCP で接続します.", "SFTP is not available. Using SCP."));
    }
}

Bytes SSHRemote::startingFolder() {
    if (auto channel = sftpChannel()) return channel->realpath(bytesOf("."));
    return printWorkingFolder({});
}

// Output is drained before waiting for the exit, since a child blocked on a full pipe would never
// end. With check off, the caller has to look at the status itself.
SSHRemote::RunResult SSHRemote::run(const Bytes& command, bool check) {
    auto client = master_->spawnClient(
        std::nullopt, command, [](const std::string&) {}, timeout_);
    client->closeInput();
    RunResult result;
    result.output = client->readToEnd(outputLimit);
    result.status = client->waitExit(std::nullopt).value_or(-1);
    result.messages = client->messages();
    if (check && result.status != 0) {
        if (!result.messages.empty()) throw FTPError(result.messages.back());
        const std::string status = std::to_string(result.status);
        throw FTPError(L("コマンドが失敗しました (終了コード " + status + ").",
                         "Command failed (status " + status + ")."));
    }
    return result;
}

// Only the final line end goes: a folder whose name ends in a space or a line break stays that
// folder.
std::optional<Bytes> SSHRemote::folderAfterMarker(const Bytes& output, std::string_view marker) {
    // The marker must fill a whole line. With marker M, "hi\nM\n/home/a\n" matches at "\nM\n" and
    // leaves "/home/a".
    const std::string line = "\n" + std::string(marker) + "\n";
    const auto found = std::search(output.begin(), output.end(), line.begin(), line.end());
    if (found == output.end()) return std::nullopt;
    auto start = found + static_cast<std::ptrdiff_t>(line.size());
    auto end = output.end();
    if (end != start && *(end - 1) == '\n') --end;
    if (end != start && *(end - 1) == '\r') --end;
    return Bytes(start, end);
}

// The marker is new for every command, so no text of a login script can pose as it.
Bytes SSHRemote::printWorkingFolder(const Bytes& before) {
    const std::string marker = "qarvo-pwd-" + randomHex(8);
    // Joined by &&, a failing earlier step stops pwd and makes run throw instead of reporting a
    // wrong folder. The bare echo ends any unfinished line of login output, so the marker starts
    // its own line.
    Bytes command = before;
    if (!command.empty()) command = command + " && ";
    const auto output = run(command + "echo && echo " + marker + " && pwd", true).output;
    if (auto folder = folderAfterMarker(output, marker)) return *folder;
    throw FTPError(L("現在のフォルダがわかりません.", "The current folder is unknown."));
}

void SSHRemote::close() {
    std::shared_ptr<SFTPSession> channel;
    {
        std::lock_guard guard(cancelLock_);
        // Makes a second close, such as the destructor's, do nothing, so the master use is given
        // back once.
        if (released_) return;
        released_ = true;
        channel.swap(sftp_);
    }
    if (channel) {
        // What went out without waiting (a time stamp, a close) is carried out before the end.
        try {
            if (channel->usable()) channel->settle();
        } catch (...) {
            // A channel that fails now has nothing more to lose.
        }
        channel->process().terminate();
    }
    SSHMaster::release(master_);
}

// Sets the flag that close tests, so a later close or the destructor does not release the master
// use.
void SSHRemote::passMasterUse() {
    std::lock_guard guard(cancelLock_);
    released_ = true;
}

// The channel is taken away for good, so later calls to sftpChannel return null. released_ stays
// as it was, and close still gives the master use back.
void SSHRemote::cancel() {
    std::shared_ptr<SSHProcess> scp;
    std::shared_ptr<SFTPSession> channel;
    {
        std::lock_guard guard(cancelLock_);
        cancelled_ = true;
        scp.swap(active_);
        if (isSFTP_) channel.swap(sftp_);
    }
    if (scp) scp->terminate();
    if (channel) channel->process().terminate();
}

// The returned copy keeps the session object alive even if cancel or close drops sftp_ meanwhile.
std::shared_ptr<SFTPSession> SSHRemote::sftpChannel() const {
    std::lock_guard guard(cancelLock_);
    return sftp_;
}

bool SSHRemote::isCancelled() const {
    std::lock_guard guard(cancelLock_);
    return cancelled_;
}

// Resets the flag only; a channel taken by cancel is not reopened.
void SSHRemote::clearCancelled() {
    std::lock_guard guard(cancelLock_);
    cancelled_ = false;
}

void SSHRemote::setActive(std::shared_ptr<SSHProcess> process) {
    std::lock_guard guard(cancelLock_);
    active_ = std::move(process);
}

} // namespace qarvo
