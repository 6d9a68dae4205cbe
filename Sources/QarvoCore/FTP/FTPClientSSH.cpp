// The SSH side of a session: SFTP and SCP connections through the account's shared ssh master,
// the prompts of its login, the jump-host tunnel of FTP, and the file commands handed to the
// session's SSHRemote.
#include "FTP/FTPClient.h"
#include "SSH/SFTPStatusError.h"
#include "SSH/SSHFileOperations.h"
#include "SSH/SSHLocalFileTransfer.h"
#include "SSH/SSHMaster.h"
#include "SSH/SSHPath.h"
#include "SSH/SSHProcess.h"
#include "SSH/SSHRemote.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"
#include "Text/FileItem.h"
#include "Text/FileNameCodec.h"
#include "Text/TransferCodeConverter.h"

#include <algorithm>
#include <utility>

namespace qarvo {
namespace {

// Strips spaces and tabs from both ends and keeps inner ones. Text of blanks alone gives an empty
// string, which connectSSH then reports as a missing host.
std::string trimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Strips CR and LF at both ends only, so "\na\nb\r\n" becomes "a\nb" and the inner break stays for
// remoteShellCommand to split on.
std::string trimLineEnds(const std::string& text) {
    const auto first = text.find_first_not_of("\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of("\r\n") - first + 1);
}

// An SFTP refusal reaches the caller as the engine's error with the server's text.
template <typename Operation> auto withStatusAsFTPError(Operation&& operation) {
    try {
        return operation();
    } catch (const SFTPStatusError& error) {
        // Only SFTPStatusError is translated. An FTPError thrown inside the operation, such as
        // sshName's refusal of a name, passes through unchanged.
        throw FTPError(error.description());
    }
}

} // namespace

// Logs in through a master, builds the SSHRemote on it, publishes that as the session and then
// enters the start folder. A blank host throws before anything is contacted.
int FTPClient::connectSSH(const std::string& password, bool sftp, bool fallback) {
    const std::string host = trimBlanks(setting.hostAdrs);
    if (host.empty()) throw FTPError(SessionMessages::hostNotSpecified.text());
    log(LogKind::info, sftp ? L("SFTP (SSH) で接続します.", "Connecting with SFTP (SSH).")
                            : L("SCP (SSH) で接続します.", "Connecting with SCP (SSH)."));
    const int port = static_cast<int>(setting.sshPort());
    log(LogKind::info, L("ホスト " + host + " (" + std::to_string(port) + ") に接続しています.",
                         "Connecting to host " + host + " (" + std::to_string(port) + ")."));
    // Settled before the first name is converted, because the start folder and the remote's cwd
    // below already go through encoding_.
    if (encoding_ == KanjiCode::noConversion) encoding_ = KanjiCode::utf8n;

    // Shared with the prompt callback, which records in it what the user typed. After the login it
    // holds the password last offered or typed.
    auto state = std::make_shared<SSHPromptState>(SSHPromptState{password, false});
    const std::string user = setting.anonymous ? "anonymous" : setting.userName;
    // The callback goes to a shared master and holds a plain this. The weak token lets it give no
    // answer once the client is gone, instead of touching a dead object.
    std::weak_ptr<int> alive = alive_;
    auto master = cancellableSSHLogin([&](const SSHMaster::LoginWatch& watch) {
        return SSHMaster::sharedMaster(
            host, port, user, setting.sshKeyFile, timeout,
            [this, alive, state](const SSHPrompt& prompt) -> std::optional<std::string> {
                if (alive.expired()) return std::nullopt;
                return sshPromptAnswer(prompt, *state);
            },
            sshLogForwarder(), watch);
    });
    std::shared_ptr<SSHRemote> remote;
    try {
        remote = std::make_shared<SSHRemote>(sftp, master, fallback, sessionLog(), timeout);
    } catch (...) {
        // The master's use was taken by the login, but no SSHRemote exists to give it back, so a
        // failed construction must release it here.
        SSHMaster::release(master);
        throw;
    }
    {
        // cancelSSH, closeSSH and requireSSH access this pointer under the same lock, possibly
        // from another thread.
        std::lock_guard guard(cancelLock_);
        ssh = remote;
    }
    log(LogKind::info, SessionMessages::connected.text());
    // Taken from the state rather than from the argument, since the user may have typed another
    // password during the login.
    sessionPassword_ = state->password;
    // Must follow the assignment of ssh: it goes through requireSSH, which throws while no remote
    // is set.
    enterSSHStartFolder();
    // Set here as well because an empty or refused start folder leaves currentDirectory_ without
    // an update from changeDirectorySSH.
    currentDirectory_ = decode(remote->cwd);
    // The remote is asked which protocol it uses; with fallback allowed, that can differ from the
    // sftp argument.
    return remote->isSFTP() ? static_cast<int>(HostSetting::protocolSFTP)
                            : static_cast<int>(HostSetting::protocolSCP);
}

// A start folder that cannot be entered leaves the session where the server put it.
void FTPClient::enterSSHStartFolder() {
    if (setting.remoteInitDir.empty()) return;
    try {
        changeDirectorySSH(setting.remoteInitDir);
    } catch (const FTPError& error) {
        log(LogKind::error, error.message());
    } catch (const std::exception& error) {
        log(LogKind::error, error.what());
    }
}

// Answers one question of a login, with state carrying over from question to question. An empty
// optional means that there is no answer, because no callback is set or the user gave none.
std::optional<std::string> FTPClient::sshPromptAnswer(const SSHPrompt& prompt, SSHPromptState& state) {
    switch (prompt.kind) {
    case SSHPrompt::Kind::password: {
        // The password the caller had is offered once, to the first question that is no retry.
        if (!prompt.retry && !state.used && !state.password.empty()) {
            state.used = true;
            return state.password;
        }
        if (!askPassword) return std::nullopt;
        // With a saved password, the first question uses it up, so a second one asks with retry
        // true and the typed text also goes to reenteredPassword_. With no saved password, the
        // first question asks with retry false and reenteredPassword_ stays as it was.
        const bool retry = prompt.retry || state.used;
        auto typed = askPassword(retry);
        if (!typed) return std::nullopt;
        state.password = *typed;
        if (retry) reenteredPassword_ = *typed;
        state.used = true;
        return typed;
    }
    // A missing callback counts as a refusal: the answer is then "no", not an absent answer.
    case SSHPrompt::Kind::hostKey:
        // A new host key is never accepted without the user.
        return askSSHHostKey && askSSHHostKey(prompt.text) ? "yes" : "no";
    // The account password is not tried on these questions; the user sees the prompt's own text
    // and answers it.
    case SSHPrompt::Kind::passphrase:
    case SSHPrompt::Kind::other:
        return askSSHText ? askSSHText(prompt.text) : std::nullopt;
    }
    return std::nullopt;
}

// No password is ever offered to a jump host by itself: every question but the host key is the
// user's to answer.
std::optional<std::string> FTPClient::tunnelPromptAnswer(const SSHPrompt& prompt) {
    if (prompt.kind == SSHPrompt::Kind::hostKey)
        return askSSHHostKey && askSSHHostKey(prompt.text) ? "yes" : "no";
    return askSSHText ? askSSHText(prompt.text) : std::nullopt;
}

// Hands out a logger for ssh's own lines that drops them once the client's alive_ token is gone.
std::function<void(const std::string&)> FTPClient::sshLogForwarder() {
    std::weak_ptr<int> alive = alive_;
    return [this, alive](const std::string& line) {
        if (!alive.expired()) log(LogKind::reply, line);
    };
}

// Guarded like sshLogForwarder, but the caller chooses the kind of each entry. The SSHRemote
// objects of this session log through it.
FTPClient::LogFunction FTPClient::sessionLog() {
    std::weak_ptr<int> alive = alive_;
    return [this, alive](LogKind kind, const std::string& text) {
        if (!alive.expired()) log(kind, text);
    };
}

// Logs in to the jump host and keeps its master in tunnelMaster until releaseTunnel gives it back.
void FTPClient::openTunnel() {
    const std::string jumpHost = trimBlanks(setting.tunnelHost);
    // An unset port falls back to the ssh default: 0 becomes 22, while 2222 stays 2222.
    const int port = setting.tunnelPort < 1 ? 22 : static_cast<int>(setting.tunnelPort);
    log(LogKind::info,
        L("SSH トンネル: 踏み台 " + jumpHost + " (" + std::to_string(port) + ") に接続しています.",
          "SSH tunnel: connecting to the jump host " + jumpHost + " (" + std::to_string(port) + ")."));
    std::weak_ptr<int> alive = alive_;
    tunnelMaster = cancellableSSHLogin([&](const SSHMaster::LoginWatch& watch) {
        return SSHMaster::sharedMaster(
            jumpHost, port, trimBlanks(setting.tunnelUser), setting.tunnelKeyFile, timeout,
            [this, alive](const SSHPrompt& prompt) -> std::optional<std::string> {
                if (alive.expired()) return std::nullopt;
                return tunnelPromptAnswer(prompt);
            },
            sshLogForwarder(), watch, true);
    });
    // The tail shared by both languages. Its closing bracket matches the one opened in the
    // messages below.
    const std::string where = tunnelMaster->socksPath() + " \u2192 " + jumpHost + ")";
    log(LogKind::info, L("SSH トンネルを開きました. (" + where, "SSH tunnel opened. (" + where));
}

// A cancel during the login stops its ssh and ends the connect as a cancelled wait for a reply does.
std::shared_ptr<SSHMaster> FTPClient::cancellableSSHLogin(const SSHLogin& login) {
    // A process marks the start of a login and clears a cancel left from before. A null pointer
    // leaves the flag alone, so it can still be read after the process has ended.
    const SSHMaster::LoginWatch watch = [this](const std::shared_ptr<SSHProcess>& process) {
        std::lock_guard guard(cancelLock_);
        sshLogin_ = process;
        if (process) sshLoginCancelled_ = false;
    };
    // Reads and clears the flag in one step under the lock, so a cancel is reported once and does
    // not leak into the next login.
    const auto cancelled = [this] {
        std::lock_guard guard(cancelLock_);
        sshLogin_.reset();
        return std::exchange(sshLoginCancelled_, false);
    };
    try {
        auto master = login(watch);
        // The login has succeeded, so this call only clears the process pointer and a cancel that
        // came too late to stop it.
        cancelled();
        return master;
    } catch (const FTPError&) {
        // Terminating ssh makes the login fail with an error of its own. The flag is what tells a
        // cancel by the user from a real failure, which is rethrown as it is.
        if (cancelled())
            throw FTPError(SessionMessages::connectionCancelled.text(), FTPError::Kind::cancelled);
        throw;
    }
}

std::string FTPClient::tunnelSocketForTest() const {
    return tunnelMaster ? tunnelMaster->socksPath() : std::string();
}

void FTPClient::releaseTunnel() noexcept {
    if (!tunnelMaster) return;
    // Moved out first, so tunnelMaster is already empty when the master is released and a second
    // call finds nothing to release again.
    auto master = std::move(tunnelMaster);
    tunnelMaster.reset();
    SSHMaster::release(master);
}

// Gives a command the remote to work on, or throws when there is none. The returned shared pointer
// keeps the remote alive for that command even if another thread closes the session meanwhile.
std::shared_ptr<SSHRemote> FTPClient::requireSSH() {
    std::shared_ptr<SSHRemote> current;
    {
        std::lock_guard guard(cancelLock_);
        current = ssh;
    }
    if (!current) throw FTPError(SessionMessages::notConnected.text());
    // An SCP remote has no SFTP channel to lose, so only an SFTP remote whose channel is gone goes
    // on to the reopening below.
    if (!current->isSFTP() || current->hasSFTPChannel()) return current;
    // A cancel ended the channel: a new one on the same master, in the same folder. The master use
    // passes to the new record.
    auto reopened = std::make_shared<SSHRemote>(true, current->master(), false, sessionLog(), timeout);
    reopened->cwd = current->cwd;
    // Done only after the new remote has been built: if its constructor throws, the old one still
    // holds the master use.
    current->passMasterUse();
    std::lock_guard guard(cancelLock_);
    ssh = reopened;
    return reopened;
}

// Taken away under the lock cancel() reads it with, so a cancel from another thread during a
// disconnect sees the session or nothing, never a half-reset pointer.
void FTPClient::closeSSH() noexcept {
    std::shared_ptr<SSHRemote> remote;
    {
        std::lock_guard guard(cancelLock_);
        remote.swap(ssh);
    }
    // Closing works on the local pointer outside the lock, so a slow close does not hold up a
    // cancel.
    if (remote) remote->close();
}

void FTPClient::cancelSSH() noexcept {
    std::shared_ptr<SSHRemote> remote;
    std::shared_ptr<SSHProcess> login;
    {
        std::lock_guard guard(cancelLock_);
        remote = ssh;
        login = sshLogin_;
        // Set only while a login is running; a cancel at another time leaves no mark for a later
        // login.
        if (login) sshLoginCancelled_ = true;
    }
    // Both calls run after the lock is released, because the login's watch takes the same lock.
    if (remote) remote->cancel();
    if (login) login->terminate();
}

// A name for the SSH side: bytes in the session's file-name code. A NUL would cut the path short
// on the server, so such a name is refused.
Bytes FTPClient::sshName(const std::string& name) const {
    // The search runs on the encoded bytes, since those are what the server receives.
    Bytes bytes = encode(name);
    if (std::find(bytes.begin(), bytes.end(), 0) != bytes.end())
        throw FTPError(L("名前に NUL 文字があります.", "The name contains a NUL character."));
    return bytes;
}

void FTPClient::changeDirectorySSH(const std::string& name) {
    auto remote = requireSSH();
    // The parent folder is passed as two plain dots and skips the session's name conversion.
    const Bytes path = name == ".." ? bytesOf("..") : sshName(name);
    withStatusAsFTPError([&] { remote->changeDirectory(path); });
    // Read back from the remote instead of being built from name, so ".." shows the folder really
    // reached. If the change throws, the old folder stays.
    currentDirectory_ = decode(remote->cwd);
}

// Runs a command line in the session's folder and returns its output in the form of an FTP reply,
// so a failing command is reported by its code and not by an exception.
FTPReply FTPClient::remoteShellCommand(const std::string& text, const std::optional<std::string>& logAs) {
    auto remote = requireSSH();
    // logAs replaces the command in the log only; what is run is still text.
    log(LogKind::command, logAs.value_or(text));
    // A folder that is no absolute path must not be read as an option of cd.
    Bytes folder = remote->cwd;
    // A folder named "-x" becomes "./-x", and an empty one becomes "./", which stays in the login
    // folder.
    if (folder.empty() || folder.front() != '/') folder.insert(folder.begin(), {'.', '/'});
    // The folder is quoted, but the text is not, because it is itself shell input. The && keeps it
    // from running in the wrong folder when cd fails.
    const auto result = remote->run("cd " + SSHPath::shellQuote(folder) + " && " + sshName(text), false);
    const std::string output = trimLineEnds(decode(result.output));
    // Logs the output line by line and skips empty lines: "a\n\nb" gives "a" and "b". After the
    // last line, start lies past the end and the loop stops.
    for (std::size_t start = 0; start < output.size();) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        if (end > start) log(LogKind::reply, output.substr(start, end - start));
        start = end + 1;
    }
    for (const auto& line : result.messages)
        log(LogKind::reply, line);
    // Exit status 0 becomes 200 and any other status 500. The extra messages logged above are not
    // part of the reply text.
    return FTPReply{result.status == 0 ? 200 : 500, output};
}

// Like the file commands below, it starts with requireSSH, so an SFTP channel ended by a cancel is
// reopened before the name is used.
void FTPClient::makeDirectorySSH(const std::string& name) {
    auto remote = requireSSH();
    withStatusAsFTPError([&] { remote->files().makeDirectory(sshName(name)); });
}

void FTPClient::removeDirectorySSH(const std::string& name) {
    auto remote = requireSSH();
    withStatusAsFTPError([&] { remote->files().removeDirectory(sshName(name)); });
}

void FTPClient::deleteFileSSH(const std::string& name) {
    auto remote = requireSSH();
    withStatusAsFTPError([&] { remote->files().removeFile(sshName(name)); });
}

void FTPClient::renameSSH(const std::string& from, const std::string& to) {
    auto remote = requireSSH();
    // Both names are encoded before the rename call, so a NUL character in either one stops it
    // before the server is asked to rename.
    withStatusAsFTPError([&] { remote->files().rename(sshName(from), sshName(to)); });
}

void FTPClient::chmodSSH(const std::string& name, int mode) {
    auto remote = requireSSH();
    // The mode is passed on without a mask or range check, so the caller must supply valid
    // permission bits.
    withStatusAsFTPError([&] { remote->files().chmod(sshName(name), static_cast<std::uint32_t>(mode)); });
}

// Every failure gives an empty result, whether the session is closed, the name is refused or the
// server reports an error. The caller cannot tell these apart.
std::optional<std::int64_t> FTPClient::sizeSSH(const std::string& name) {
    try {
        auto remote = requireSSH();
        return remote->files().size(sshName(name));
    } catch (...) {
        return std::nullopt;
    }
}

// Treats failures as sizeSSH does: an empty result means that the time is not known, not that the
// file is missing.
std::optional<FTPClient::Date> FTPClient::modificationTimeSSH(const std::string& name) {
    try {
        auto remote = requireSSH();
        return remote->files().modificationTime(sshName(name));
    } catch (...) {
        return std::nullopt;
    }
}

// False covers both a refusal reported by the remote and any exception, so a transfer can go on
// without the date.
bool FTPClient::setModificationTimeSSH(const std::string& name, Date date) {
    try {
        auto remote = requireSSH();
        return remote->files().setModificationTime(sshName(name), date);
    } catch (...) {
        return false;
    }
}
namespace {
// The same conversion an FTP transfer of this session would make.
TransferCodeConverter converterFor(const FTPClient& client, TransferCodeConverter::Direction direction,
                                   bool ascii) {
    // The local side uses LF line ends in both directions; the codes and the kana setting come
    // from the client.
    return TransferCodeConverter(direction, ascii, client.hostTextCode, client.localTextCode,
                                 client.textKanaCnv, TransferCodeConverter::LocalLineEnding::lf, false);
}
} // namespace

// A negative resume position counts as a fresh start: -1 becomes 0, while 500 stays 500. The
// remote name is passed both as text and in its encoded form.
void FTPClient::downloadSSH(const std::string& remote, const std::filesystem::path& local, bool ascii,
                            std::int64_t resumeFrom, const Progress& progress) {
    auto session = requireSSH();
    auto converter = converterFor(*this, TransferCodeConverter::Direction::download, ascii);
    SSHLocalFileTransfer::download(*session, remote, sshName(remote), local,
                                   std::max<std::int64_t>(resumeFrom, 0), converter, progress);
}

// The mirror of downloadSSH, with the same lower limit on the resume position and the converter
// working in the upload direction.
void FTPClient::uploadSSH(const std::filesystem::path& local, const std::string& remote, bool ascii,
                          std::int64_t resumeFrom, const Progress& progress) {
    auto session = requireSSH();
    auto converter = converterFor(*this, TransferCodeConverter::Direction::upload, ascii);
    SSHLocalFileTransfer::upload(*session, local, remote, sshName(remote),
                                 std::max<std::int64_t>(resumeFrom, 0), converter, progress);
}

std::vector<FileItem> FTPClient::listSSH(bool dotFiles) {
    // The temporary pointer from requireSSH lives until the whole call ends, so the remote stays
    // valid while the list is read.
    return SSHLocalFileTransfer::list(*requireSSH(), dotFiles, setting.hostType, encoding_);
}

} // namespace qarvo
