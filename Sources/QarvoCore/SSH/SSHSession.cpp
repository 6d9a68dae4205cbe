/*
 * Translates session calls with text names into work on an SSHRemote. connect logs in through a
 * shared SSHMaster, answers password prompts from the given password or the user, and publishes
 * the new SSHRemote in remote_. Later operations fetch it through remote(), which throws when
 * there is none and replaces one whose SFTP channel a cancel has ended; names are then encoded by
 * sshName. lock_ guards the remote_ pointer only: disconnect and cancel take the pointer under it
 * and do their work after letting go.
 */
#include "SSH/SSHSession.h"

#include "Platform/SecretWipe.h"
#include "Platform/StringHelpers.h"
#include "SSH/SFTPStatusError.h"
#include "SSH/SSHFileOperations.h"
#include "SSH/SSHLocalFileTransfer.h"
#include "SSH/SSHMaster.h"
#include "SSH/SSHPath.h"
#include "SSH/SSHPromptAnswers.h"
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

// Reads the mode the server actually granted, which can differ from the configured one after a
// fallback.
int protocolOf(const SSHRemote& remote) {
    return remote.isSFTP() ? static_cast<int>(HostSetting::protocolSFTP)
                           : static_cast<int>(HostSetting::protocolSCP);
}

// The same conversion an FTP transfer of this session would make.
TransferCodeConverter converterFor(const SessionHooks& hooks, TransferCodeConverter::Direction direction,
                                   bool ascii) {
    // The removeEOF hook takes effect for uploads alone; a download passes false whatever the hook
    // says.
    return TransferCodeConverter(direction, ascii, hooks.hostTextCode, hooks.localTextCode, hooks.textKanaCnv,
                                 TransferCodeConverter::LocalLineEnding::lf,
                                 direction == TransferCodeConverter::Direction::upload && hooks.removeEOF,
                                 TransferCodeConverter::HostLineEnding::lf);
}

// An SFTP refusal reaches the caller as the session's error with the server's text.
template <typename Operation> auto withStatusAsFTPError(Operation&& operation) {
    // Just SFTPStatusError is translated; an FTPError or any other exception passes through
    // unchanged, as does the operation's result.
    try {
        return operation();
    } catch (const SFTPStatusError& error) {
        throw FTPError(error.description());
    }
}

} // namespace

// The file-name code and the active protocol start as configured; connect may replace both.
SSHSession::SSHSession(const HostSetting& setting, SessionHooks& hooks, Choice choice)
    : setting_(setting), hooks_(hooks), choice_(choice), encoding_(setting.nameKanjiCode),
      activeProtocol_(static_cast<int>(setting.sshProtocol)) {}

// The password is kept only to log in again while the session lasts.
SSHSession::~SSHSession() {
    wipeSecret(password_);
    wipeSecret(reenteredPassword_);
}

void SSHSession::connect(const std::string& password) {
    // With Choice::fallback SFTP is tried first, whatever protocol the setting names.
    const bool sftp = choice_ == Choice::fallback || setting_.sshProtocol == HostSetting::protocolSFTP;
    const std::string host = trimmed(setting_.hostAdrs);
    // The name was trimmed before, so one made of blanks counts as missing too.
    if (host.empty()) throw FTPError(SessionMessages::hostNotSpecified.text());
    hooks_.log(LogKind::info, sftp ? L("SFTP (SSH) で接続します.", "Connecting with SFTP (SSH).")
                                   : L("SCP (SSH) で接続します.", "Connecting with SCP (SSH)."));
    const int port = static_cast<int>(setting_.sshPort());
    hooks_.log(LogKind::info, L("ホスト " + host + " (" + std::to_string(port) + ") に接続しています.",
                                "Connecting to host " + host + " (" + std::to_string(port) + ")."));
    // Has to be settled before enterStartFolder, which already encodes a name with it.
    if (encoding_ == KanjiCode::noConversion) encoding_ = KanjiCode::utf8n;

    // Shared with the prompt callback, so a password typed during the login can be read back below
    // once the login is done.
    auto state = std::make_shared<PromptState>(PromptState{password, false});
    const std::string user = setting_.anonymous ? "anonymous" : setting_.userName;
    // The callback can be kept beyond this call. Through the weak pointer it notices that the
    // session is gone and gives no answer instead of using this.
    std::weak_ptr<int> alive = alive_;
    // The login runs under login_, so that cancel has something to stop while remote_ is still
    // empty.
    auto master = login_.run([&](const SSHMaster::LoginWatch& watch) {
        return SSHMaster::sharedMaster(
            host, port, user, setting_.sshKeyFile, hooks_.timeout,
            [this, alive, state](const SSHPrompt& prompt) -> std::optional<std::string> {
                if (alive.expired()) return std::nullopt;
                return promptAnswer(prompt, *state);
            },
            SSHPromptAnswers::logLines(hooks_, alive), watch);
    });
    std::shared_ptr<SSHRemote> made;
    try {
        made = std::make_shared<SSHRemote>(sftp, master, choice_ == Choice::fallback,
                                           SSHPromptAnswers::log(hooks_, alive_), hooks_.timeout);
    } catch (...) {
        // No SSHRemote exists to give the master use back, so it is released here before the error
        // goes on.
        SSHMaster::release(master);
        throw;
    }
    {
        // From here on cancel, isConnected and remote() can see the connection.
        std::lock_guard guard(lock_);
        remote_ = made;
    }
    hooks_.log(LogKind::info, SessionMessages::connected.text());
    // Taken from the prompt state and not from the argument, because the user may have typed a
    // different one.
    password_ = state->password;
    // Must follow the assignment of remote_, since changeDirectory fetches the connection through
    // remote().
    enterStartFolder();
    // Needed even after enterStartFolder: with no start folder, or one that could not be entered,
    // nothing has set the displayed folder yet.
    currentDirectory_ = decode(made->cwd);
    // Under fallback this records the mode obtained, so a server that refused SFTP shows as SCP.
    activeProtocol_ =
        choice_ == Choice::fallback ? protocolOf(*made) : static_cast<int>(setting_.sshProtocol);
}

// A start folder that cannot be entered leaves the session where the server put it.
void SSHSession::enterStartFolder() {
    if (setting_.remoteInitDir.empty()) return;
    try {
        changeDirectory(setting_.remoteInitDir);
    } catch (const FTPError& error) {
        hooks_.log(LogKind::error, error.message());
    } catch (const std::exception& error) {
        hooks_.log(LogKind::error, error.what());
    }
}

// Answers one login question; none means no answer. With a password from the caller, the first
// password prompt gets that one and the second asks the user with retry set. Without one, the
// first prompt asks the user with retry false.
std::optional<std::string> SSHSession::promptAnswer(const SSHPrompt& prompt, PromptState& state) {
    if (prompt.kind != SSHPrompt::Kind::password) return SSHPromptAnswers::fromUser(prompt, hooks_);
    // The password the caller had is offered once, to the first question that is no retry.
    if (!prompt.retry && !state.used && !state.password.empty()) {
        state.used = true;
        return state.password;
    }
    if (!hooks_.askPassword) return std::nullopt;
    // Computed before used is set below, so it tells whether an earlier answer has already been
    // given.
    const bool retry = prompt.retry || state.used;
    auto typed = hooks_.askPassword(retry);
    if (!typed) return std::nullopt;
    state.password = *typed;
    // Remembered separately only when it replaces an earlier attempt; a first typed password goes
    // into the state alone.
    if (retry) reenteredPassword_ = *typed;
    state.used = true;
    return typed;
}

void SSHSession::disconnect() noexcept {
    std::shared_ptr<SSHRemote> remote;
    {
        std::lock_guard guard(lock_);
        // Taking the pointer out under the lock means a second call finds nothing to close. The
        // local copy keeps the object alive while close runs without the lock.
        remote = std::exchange(remote_, nullptr);
    }
    if (remote) remote->close();
    wipeSecret(password_);
    wipeSecret(reenteredPassword_);
    hooks_.log(LogKind::info, SessionMessages::disconnected.text());
}

void SSHSession::cancel() noexcept {
    std::shared_ptr<SSHRemote> remote;
    {
        std::lock_guard guard(lock_);
        // The copy keeps the SSHRemote alive even if disconnect drops remote_ at the same moment,
        // and cancelling outside the lock does not hold up other callers.
        remote = remote_;
    }
    if (remote) remote->cancel();
    // During connect this is the call that matters, as remote_ is not set until the login is over.
    login_.cancel();
}

bool SSHSession::isConnected() const {
    std::lock_guard guard(lock_);
    return remote_ != nullptr;
}

// Gives the caller shared ownership, so the record outlives a disconnect that happens during the
// operation.
std::shared_ptr<SSHRemote> SSHSession::remote() {
    std::shared_ptr<SSHRemote> current;
    {
        std::lock_guard guard(lock_);
        current = remote_;
    }
    if (!current) throw FTPError(SessionMessages::notConnected.text());
    // SCP mode has no channel to lose, so its record is used as it is.
    if (!current->isSFTP() || current->hasSFTPChannel()) return current;
    // A cancel ended the channel: a new one on the same master, in the same folder. The master use
    // passes to the new record.
    auto reopened = std::make_shared<SSHRemote>(true, current->master(), false,
                                                SSHPromptAnswers::log(hooks_, alive_), hooks_.timeout);
    // The new record starts in a folder of its own, so the old one is carried over; relative names
    // would otherwise point elsewhere.
    reopened->cwd = current->cwd;
    // Comes only after the new record was built. If its constructor throws, the old record still
    // holds the master use; without this call the old record would give back the use its successor
    // depends on.
    current->passMasterUse();
    std::lock_guard guard(lock_);
    remote_ = reopened;
    return reopened;
}

// A name for the SSH side: bytes in the session's file-name code. A NUL would cut the path short
// on the server, so such a name is refused.
Bytes SSHSession::sshName(const std::string& name) const {
    Bytes bytes = FileNameCodec::encode(name, encoding_, setting_.nameKanaCnv);
    if (std::find(bytes.begin(), bytes.end(), 0) != bytes.end())
        throw FTPError(L("名前に NUL 文字があります.", "The name contains a NUL character."));
    return bytes;
}

std::string SSHSession::decode(const Bytes& bytes) const {
    return FileNameCodec::decode(bytes, encoding_);
}

void SSHSession::changeDirectory(const std::string& name) {
    auto session = remote();
    // The parent folder is passed as plain bytes and bypasses the file-name conversion.
    const Bytes path = name == ".." ? bytesOf("..") : sshName(name);
    withStatusAsFTPError([&] { session->changeDirectory(path); });
    // Read back from the session, because the server's spelling can differ from the name that was
    // asked for.
    currentDirectory_ = decode(session->cwd);
}

FTPReply SSHSession::command(const std::string& text, const std::optional<std::string>& logAs) {
    auto session = remote();
    // logAs replaces the text in the log only, so a caller can keep part of a command out of it;
    // the server still gets the full text.
    hooks_.log(LogKind::command, logAs.value_or(text));
    // A folder that is no absolute path must not be read as an option of cd.
    Bytes folder = session->cwd;
    if (folder.empty() || folder.front() != '/') folder.insert(folder.begin(), {'.', '/'});
    // Each command gets a shell of its own, so the folder is entered anew every time, and "&&"
    // keeps the command from running elsewhere when cd fails. The text is not quoted because it is
    // itself a command line.
    const auto result = session->run("cd " + SSHPath::shellQuote(folder) + " && " + sshName(text), false);
    const std::string output = trimmed(decode(result.output), "\r\n");
    // Logs the output line by line and skips blank lines: "a", an empty line and "b" give two
    // entries. The reply returned below keeps the whole text.
    for (std::size_t start = 0; start < output.size();) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        if (end > start) hooks_.log(LogKind::reply, output.substr(start, end - start));
        start = end + 1;
    }
    for (const auto& line : result.messages)
        hooks_.log(LogKind::reply, line);
    // The shell has no FTP reply codes, so status 0 becomes 200 and everything else 500, including
    // the -1 of a command that left no status.
    return FTPReply{result.status == 0 ? 200 : 500, output};
}

// Fetches the connection and encodes the name before the operation runs, so a missing connection
// or a refused name throws without a request to change files.
template <typename Operation> void SSHSession::fileCommand(const std::string& name, Operation&& operation) {
    auto session = remote();
    const Bytes path = sshName(name);
    withStatusAsFTPError([&] { operation(session->files(), path); });
}

void SSHSession::makeDirectory(const std::string& name) {
    fileCommand(name, [](SSHFileOperations& files, const Bytes& path) { files.makeDirectory(path); });
}

void SSHSession::removeDirectory(const std::string& name) {
    fileCommand(name, [](SSHFileOperations& files, const Bytes& path) { files.removeDirectory(path); });
}

void SSHSession::deleteFile(const std::string& name) {
    fileCommand(name, [](SSHFileOperations& files, const Bytes& path) { files.removeFile(path); });
}

void SSHSession::deleteFiles(const std::vector<std::string>& names) {
    // Returns before remote(), so an empty list is no error even without a connection.
    if (names.empty()) return;
    auto session = remote();
    // All names are encoded before the first deletion; one that sshName refuses stops the whole
    // batch with nothing removed.
    std::vector<Bytes> paths;
    for (const std::string& name : names)
        paths.push_back(sshName(name));
    withStatusAsFTPError([&] { session->files().removeFiles(paths); });
}

void SSHSession::rename(const std::string& from, const std::string& to) {
    // The new name is checked and encoded first; fileCommand takes care of the old one only.
    const Bytes target = sshName(to);
    fileCommand(from, [&](SSHFileOperations& files, const Bytes& path) { files.rename(path, target); });
}

void SSHSession::chmod(const std::string& name, int mode) {
    fileCommand(name, [mode](SSHFileOperations& files, const Bytes& path) {
        files.chmod(path, static_cast<std::uint32_t>(mode));
    });
}

// Sizes and times are extras: any failure reads as "not known".
std::optional<std::int64_t> SSHSession::size(const std::string& name) {
    try {
        // remote() and sshName run inside the try as well, so a lost connection or a refused name
        // also reads as unknown.
        return remote()->files().size(sshName(name));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<RemoteSession::Date> SSHSession::modificationTime(const std::string& name) {
    try {
        return remote()->files().modificationTime(sshName(name));
    } catch (...) {
        return std::nullopt;
    }
}

bool SSHSession::setModificationTime(const std::string& name, Date date) {
    try {
        // False therefore covers both a refusal by the server and any exception on the way.
        return remote()->files().setModificationTime(sshName(name), date);
    } catch (...) {
        return false;
    }
}

void SSHSession::stampModificationTime(const std::string& name, Date date) {
    try {
        remote()->files().stampModificationTime(sshName(name), date);
    } catch (...) {
        // As with setModificationTime: a time that cannot be set is no failure of the transfer.
    }
}

void SSHSession::download(const std::string& remotePath, const std::filesystem::path& local, bool ascii,
                          std::int64_t resumeFrom, const Progress& progress,
                          std::optional<std::int64_t> listedSize) {
    // Text conversion changes byte counts, so a remote offset says nothing about the local file.
    if (ascii && resumeFrom > 0) throw FTPError(FTPError::resumeUnsupported());
    // The listing's size may be stale: the size the server tells decides, where it tells one.
    auto session = remote();
    auto converter = converterFor(hooks_, TransferCodeConverter::Direction::download, ascii);
    // Passes the name twice, as text and as encoded bytes for the server. A negative offset counts
    // as 0, a download from the start.
    SSHLocalFileTransfer::download(*session, remotePath, sshName(remotePath), local,
                                   std::max<std::int64_t>(resumeFrom, 0), converter, progress, listedSize);
}

void SSHSession::upload(const std::filesystem::path& local, const std::string& remotePath, bool ascii,
                        std::int64_t resumeFrom, bool, const std::string&, const Progress& progress) {
    auto session = remote();
    auto converter = converterFor(hooks_, TransferCodeConverter::Direction::upload, ascii);
    // The unnamed flag and string of the signature play no part over SSH and are not passed on.
    SSHLocalFileTransfer::upload(*session, local, remotePath, sshName(remotePath),
                                 std::max<std::int64_t>(resumeFrom, 0), converter, progress);
}

std::vector<FileItem> SSHSession::list(bool dotFiles) {
    // The pointer returned by remote() lives to the end of this statement, which keeps the record
    // alive through the listing.
    return SSHLocalFileTransfer::list(*remote(), dotFiles, setting_.hostType, encoding_, unsafeNames_);
}

} // namespace qarvo
