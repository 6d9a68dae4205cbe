/*
 * Chooses, swaps and shares the remote session that carries out the client's operations. Both
 * constructors leave a session in place, so forwarding calls have an object to reach even before
 * connect. connect may replace it through install, up to twice when FTP gives way to SSH. The
 * connecting thread uses the session directly, while cancel and resetCancel take their own shared
 * pointer under the lock. Calls that only FTP can answer test the session's type and otherwise
 * return a neutral value or throw.
 */
#include "FTP/FTPClient.h"

#include "SSH/SSHSession.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"
#include "Text/FileItem.h"
#include "Text/FileNameCodec.h"

#include <utility>

namespace qarvo {

FTPClient::FTPClient(HostSetting hostSetting)
    : setting(std::move(hostSetting)), adopted_(false),
      session_(std::make_shared<FTPSession>(setting, options_, *this)) {
    timeout = static_cast<double>(options_.timeOut);
}

FTPClient::FTPClient(HostSetting hostSetting, std::unique_ptr<RemoteSession> session)
    : setting(std::move(hostSetting)), adopted_(true), session_(std::move(session)) {
    timeout = static_cast<double>(options_.timeOut);
}

FTPClient::~FTPClient() = default;

// The parameter has been moved from after the first line, so the copies are read from options_.
void FTPClient::setOptions(Options options) {
    options_ = std::move(options);
    timeout = static_cast<double>(options_.timeOut);
    removeEOF = options_.rmEOF;
}

void FTPClient::install(std::shared_ptr<RemoteSession> next) {
    std::lock_guard guard(sessionLock_);
    session_ = std::move(next);
}

// The session is chosen here, once per connect: by the host's protocol, or SSH when an FTP connect
// that allows it finds no FTP server.
void FTPClient::connect(const std::string& password, const std::optional<FolderWay>& start) {
    // The system would take a port past 65535 modulo 65536: the connection would reach another one.
    if (setting.port < 1 || setting.port > 65535) {
        // Port 65557, for example, would turn into 21.
        const std::string port = std::to_string(setting.port);
        throw FTPError(L("ポート番号 " + port + " には接続できません (1 から 65535 まで).",
                         "Cannot connect to port " + port + " (ports are 1 to 65535)."),
                       FTPError::Kind::unreachable);
    }
    // An adopted session is never replaced, and `start` has no effect on it.
    if (adopted_) return session().connect(password);
    if (setting.usesSSH()) {
        install(std::make_shared<SSHSession>(setting, *this, SSHSession::Choice::bySetting));
        return session().connect(password);
    }
    // An earlier connect may have fallen back to SSH and left that session here; this one tries
    // FTP afresh.
    if (!ftp()) install(std::make_shared<FTPSession>(setting, options_, *this));
    if (start) ftp()->startAt(*start);
    try {
        session().connect(password);
    } catch (const FTPError& error) {
        // ftp() cannot be null here: the adopted and SSH cases have returned, and an FTP session
        // was ensured above.
        if (!ftp()->allowsSSHFallback(error)) throw;
        fallBackToSSH(password, error);
    }
}

// The FTP error stands when SSH does not answer either: it says what the user asked for.
void FTPClient::fallBackToSSH(const std::string& password, const FTPError& ftpError) {
    log(LogKind::info, L("FTP のサーバーにつながらないので、SFTP / SCP (SSH) を試します.",
                         "No FTP server responded. Trying SFTP / SCP (SSH)."));
    install(std::make_shared<SSHSession>(setting, *this, SSHSession::Choice::fallback));
    try {
        session().connect(password);
    } catch (const FTPError& error) {
        log(LogKind::error, error.message());
        throw ftpError;
    } catch (const std::exception& error) {
        log(LogKind::error, error.what());
        throw ftpError;
    }
}

void FTPClient::disconnect() noexcept {
    session().disconnect();
}

// The copy keeps the session alive if install replaces it meanwhile, and the lock is released
// before the caller uses it.
std::shared_ptr<RemoteSession> FTPClient::sharedSession() const {
    std::lock_guard guard(sessionLock_);
    return session_;
}

void FTPClient::cancel() noexcept {
    sharedSession()->cancel();
}

void FTPClient::resetCancel() noexcept {
    sharedSession()->resetCancel();
}

// The result is a reference, so the empty set must outlive the call.
const std::set<std::string>& FTPClient::features() const {
    static const std::set<std::string> none;
    return ftp() ? ftp()->features() : none;
}

// Without FTP only the two end states are reported, with no phase in between.
FTPClient::Phase FTPClient::phase() const {
    if (ftp()) return ftp()->phase();
    return isConnected() ? Phase::ready : Phase::closed;
}

FirewallType FTPClient::firewallType() const {
    return ftp() ? ftp()->firewallType() : FirewallType::none;
}

FTPReply FTPClient::readReply() {
    if (!ftp()) throw FTPError(SessionMessages::notConnected.text());
    return ftp()->readReply();
}

std::string FTPClient::decode(std::span<const std::uint8_t> bytes) const {
    return FileNameCodec::decode(bytes, encoding());
}

std::vector<std::uint8_t> FTPClient::encode(const std::string& text) const {
    return FileNameCodec::encode(text, encoding(), setting.nameKanaCnv);
}

// Defined here because the header only forward-declares FileItem.
std::vector<FileItem> FTPClient::list(bool dotFiles) {
    return session().list(dotFiles);
}

} // namespace qarvo
