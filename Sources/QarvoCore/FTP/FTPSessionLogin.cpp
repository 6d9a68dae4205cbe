// Connecting and logging in: encryption attempts, the control connection, TLS, USER/PASS/ACCT,
// features and the start folder.
#include "FTP/FTPSession.h"
#include "FTP/OneTimePassword.h"
#include "FTP/TLSHostMemory.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"
#include "Settings/UUID.h"
#include "Transport/SocketAddress.h"

#include <algorithm>
#include <cctype>

namespace qarvo {
namespace {

// Text made of blanks alone gives an empty string; without that check substr would throw on npos.
// Inner blanks stay: "  a b " gives "a b".
std::string trimmed(const std::string& text, const char* blanks = " \t") {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string cannotLogin() {
    return L("ログインできません.", "Cannnot login.");
}
std::string cannotConnect() {
    return SessionMessages::cannotConnect.text();
}

// CR and LF each end a line, so "a\r\nb" gives "a", "" and "b", and an empty text gives one empty
// line. The caller has to skip the empty ones.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

// The tunnel opens first because firewallType and proxyAddresses depend on it. If the login fails,
// the tunnel is closed again and the phase set to closed before the error goes on.
void FTPSession::connect(const std::string& password) {
    // Cleared so that allowsSSHFallback judges this attempt and not an earlier one.
    ftpGreeted_ = false;
    if (setting.usesTunnel()) tunnel_.open();
    try {
        connectFTP(password, false);
        activeProtocol_ = static_cast<int>(HostSetting::protocolFTP);
        setPhase(Phase::ready);
    } catch (const FTPError&) {
        setPhase(Phase::closed);
        tunnel_.close();
        throw;
    }
    // The exchange empties startWay_, so the way is walked once. It happens after the login, where
    // enterStartFolder saw startWay_ set and left the folder alone, and outside the try, so
    // trouble here does not close the tunnel.
    if (auto way = std::exchange(startWay_, std::nullopt)) enterWay(*way);
}

// way_ takes the new way only once retrace has succeeded.
void FTPSession::enterWay(const FolderWay& way) {
    if (retrace(way)) {
        way_ = way;
        return updateCurrentDirectory();
    }
    loseFolder("", L("フォルダ " + way.path() + " に移動できません.",
                     "Cannot change to the folder " + way.path() + "."));
}

// SSH is worth trying only while nothing has shown that an FTP server is there: after a greeting
// the failure is that server's answer. A fixed protocol, a tunnel, a firewall or a cancel rules it
// out too.
bool FTPSession::allowsSSHFallback(const FTPError& error) const {
    return setting.sshProtocol == HostSetting::protocolAuto && !setting.usesTunnel() && !ftpGreeted_ &&
           !firewallInEffect() && error.kind() != FTPError::Kind::cancelled;
}

void FTPSession::logAttempt(CryptMode mode) {
    switch (mode) {
    case CryptMode::ftpis:
        log(LogKind::info,
            L("FTP over Implicit SSL/TLS (FTPIS)を使用します.", "Using FTP over Implicit SSL/TLS (FTPIS)."));
        break;
    case CryptMode::ftpes:
        log(LogKind::info,
            L("FTP over Explicit SSL/TLS (FTPES)を使用します.", "Using FTP over Explicit SSL/TLS (FTPES)."));
        break;
    case CryptMode::none:
        log(LogKind::info,
            L("通信は暗号化されていません.\n第三者にパスワードおよび内容を傍受される可能性があります.",
              "Communication is not encrypted.\nPassword and other data may be intercepted by a third "
              "party."));
        break;
    }
}

// Tries the enabled modes in the order implicit TLS, explicit TLS, plain, and stops at the first
// that logs in. With all three on, an unreachable FTPIS port and a refused AUTH still lead to the
// plain attempt; a failed FTPIS handshake leads to FTPES but not to plain.
void FTPSession::connectFTP(const std::string& password, bool reconnecting) {
    const std::string host = trimmed(setting.hostAdrs);
    if (host.empty()) throw FTPError(SessionMessages::hostNotSpecified.text());
    std::vector<CryptMode> modes;
    if (reconnecting) {
        // A reconnection keeps the protection the session had: never a weaker mode.
        modes = {cryptMode_};
    } else {
        if (setting.useFTPIS) modes.push_back(CryptMode::ftpis);
        if (setting.useFTPES) modes.push_back(CryptMode::ftpes);
        if (setting.useNoEncryption) modes.push_back(CryptMode::none);
    }
    // Thrown as it stands when no mode is enabled; otherwise the last attempt's error replaces it.
    FTPError pending(cannotConnect());
    bool plainAllowed = true;
    for (CryptMode mode : modes) {
        // Breaking is enough because plain is the last entry in the list. Once plainAllowed is
        // false, no later error sets it back.
        if (mode == CryptMode::none && !plainAllowed) break;
        logAttempt(mode);
        try {
            openAndLogin(mode, host, password, reconnecting);
            // Recorded after the whole login has worked, as a reconnection uses this mode alone.
            cryptMode_ = mode;
            if (mode != CryptMode::none) rememberTLSHost(host);
            return;
        } catch (const FTPError& error) {
            // A refused login is the answer of this server whatever the protection: no other attempt.
            if (error.kind() != FTPError::Kind::loginRefused) log(LogKind::error, error.message());
            // Each attempt opens its own control connection, so the failed one is closed before
            // the error is rethrown or the next mode starts.
            closeControl();
            if (error.kind() == FTPError::Kind::loginRefused || endsConnect(error, mode)) throw;
            if (!allowsPlainAttempt(error)) plainAllowed = false;
            pending = error;
        }
    }
    throw pending;
}

// A failed handshake is final for FTPES, where the server had already agreed to AUTH. For FTPIS it
// still leaves the explicit attempt open.
bool FTPSession::endsConnect(const FTPError& error, CryptMode mode) {
    switch (error.kind()) {
    case FTPError::Kind::cancelled:
    case FTPError::Kind::certificateRefused:
        return true;
    case FTPError::Kind::tlsFailed:
        return mode == CryptMode::ftpes;
    default:
        return false;
    }
}

// Plain may follow only when nothing answered or the server declined TLS. A handshake that began
// and failed does not qualify.
bool FTPSession::allowsPlainAttempt(const FTPError& error) {
    return error.kind() == FTPError::Kind::unreachable || error.kind() == FTPError::Kind::noTLS;
}

// On a host that also allows TLS, a password goes out in clear only when the user said so: a
// server, or anyone in the path, that declines TLS must not turn the login into a plain one
// silently. The answer holds for the session; a host where TLS once worked never gets a plain login.
void FTPSession::approvePlainLogin(const std::string& user, const std::string& host) {
    // No question is needed where the host has no TLS mode enabled, where the user has already
    // said yes, or for an anonymous login.
    if ((!setting.useFTPIS && !setting.useFTPES) || plainLoginApproved_ || isAnonymous(user)) return;
    // Checked before the question, so the user is not offered a yes for such a host. The
    // loginRefused kind makes connectFTP stop instead of trying another mode.
    if (TLSHostMemory::contains(TLSHostMemory::key(host, setting.port)))
        throw FTPError(L("このサーバーとは以前 TLS で接続しています. 暗号化しないログインは行いません.",
                         "This server has used TLS before; the login is not sent unencrypted."),
                       FTPError::Kind::loginRefused);
    if (!hooks_.askPlainLogin || !hooks_.askPlainLogin(host))
        throw FTPError(L("サーバーが暗号化に応じないため、ログインしませんでした.",
                         "The server did not agree to encryption; the login was not sent unencrypted."),
                       FTPError::Kind::loginRefused);
    // Only a yes is kept; after a no, the next login asks again.
    plainLoginApproved_ = true;
}

// The login has already succeeded here, so a failure to store the host is logged and does not end
// the session.
void FTPSession::rememberTLSHost(const std::string& host) {
    try {
        TLSHostMemory::insert(TLSHostMemory::key(host, setting.port));
    } catch (const std::exception& error) {
        log(LogKind::error, error.what());
    }
}

// Case does not matter: "Anonymous" and "FTP" match. The lambda takes unsigned char because
// tolower is undefined for negative values.
bool FTPSession::isAnonymous(const std::string& user) {
    std::string lower = user;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "anonymous" || lower == "ftp";
}

// One complete attempt in one mode. A reconnection leaves the phase and mlsdRefused_ as they were
// and does not enter the start folder.
void FTPSession::openAndLogin(CryptMode mode, const std::string& host, const std::string& password,
                              bool reconnecting) {
    // Nothing read or learnt on the previous connection may carry over: bytes left in buffer_
    // would be taken for the new server's replies, and old TLS flags would claim a protection not
    // yet negotiated.
    features_.clear();
    buffer_.clear();
    crlfOnly_ = false;
    bareLineFeedSeen_ = false;
    if (!reconnecting) mlsdRefused_ = false;
    isTLS_ = false;
    protectData_ = false;
    currentType_.clear();
    encoding_ = setting.nameKanjiCode;
    if (!reconnecting) setPhase(Phase::connecting);
    const auto [connectHost, connectPort] = controlEndpoint(host);

    // connectHost may be the gateway, while the third argument stays the server's own name.
    control_ = openConnection(connectHost, connectPort, host);
    // The socket is shared and can outlive the session. The weak pointer expires with alive_, and
    // the callback then does not touch `this`.
    std::weak_ptr<int> session = alive_;
    control_->notice = [this, session](const std::string& text) {
        if (session.lock()) log(LogKind::error, text);
    };
    // The UUID makes the ID new for every control connection, even to the same host and port.
    peerID_ = host + ":" + std::to_string(setting.port) + ":" + UUID::make();
    if (mode == CryptMode::ftpis) {
        // Implicit TLS starts before the greeting, so the check for a plain server has to come
        // before the handshake.
        rejectPlainGreetingOnImplicitTLS();
        startControlTLS();
    }
    readGreeting();
    ftpGreeted_ = true;
    if (!reconnecting) setPhase(Phase::loggingIn);
    // Clamped before the cast: a negative setting becomes 0 and one too large for an int becomes
    // 2147483647 instead of wrapping.
    control_->setControlOptions(static_cast<int>(std::clamp<std::int64_t>(options_.timeOut, 0, INT32_MAX)));

    firewallLogin(host);
    const std::string user = setting.anonymous ? "anonymous" : setting.userName;
    // Ends the whole connect, since another mode would lack the user name just the same.
    if (user.empty()) throw FTPError(cannotLogin(), FTPError::Kind::loginRefused);
    // Protection is settled before login sends the password. FTPIS has its control channel
    // encrypted already and needs only the data part. The plain check gets the bare user name,
    // because a gateway suffix would hide "anonymous" from it.
    if (mode == CryptMode::ftpes) negotiateExplicitTLS(host);
    if (mode == CryptMode::ftpis) protectDataConnections(host);
    if (mode == CryptMode::none) approvePlainLogin(user, host);
    login(gatewayUserName(user, host), password);
    // Features come before the initial commands and the start folder, so encoding_ is settled by
    // the time those are sent.
    negotiateFeatures();
    runInitialCommands();
    if (!reconnecting) enterStartFolder();
}

// The first lookup is the one openSOCKSConnection uses to tell an address from a name; the full
// lookup follows only when it finds nothing. The list returned is never empty.
std::vector<SocketAddress> FTPSession::resolveServer(const std::string& host, int port, int family) {
    auto addresses = SocketAddress::resolve(host, port, family, true);
    if (addresses.empty()) addresses = SocketAddress::resolve(host, port, family);
    if (addresses.empty())
        throw FTPError(L("ホスト " + host + " が見つかりません.", "Host " + host + " not found."),
                       FTPError::Kind::unreachable);
    const std::string first = addresses.front().addressPortString();
    log(LogKind::info, L("ホスト " + host + " (" + first + ") に接続しています.",
                         "Connecting to host " + host + " (" + first + ")."));
    return addresses;
}

// A direct connection gets all resolved addresses to try. A failure becomes unreachable, which
// lets connectFTP go on to the next mode.
std::shared_ptr<Socket> FTPSession::openConnection(const std::string& host, int port,
                                                   const std::string& serverName) {
    if (FirewallTypes::isSocks(firewallType())) return openSOCKSConnection(host, port, serverName);
    const auto addresses = resolveServer(host, port, AF_UNSPEC);
    std::shared_ptr<Socket> socket;
    try {
        socket = Socket::connect(addresses, serverName, timeout());
    } catch (const FTPError&) {
        throw FTPError(cannotConnect(), FTPError::Kind::unreachable);
    }
    log(LogKind::info, SessionMessages::connected.text());
    return socket;
}

// An FTP server speaks first and begins with a digit, such as the "2" of 220, whereas a TLS server
// waits for the client. The byte is only peeked at, and silence lets the handshake go ahead. The
// noTLS kind keeps the explicit and plain attempts open.
void FTPSession::rejectPlainGreetingOnImplicitTLS() {
    auto first = control_->peekByte(600);
    if (first && *first >= '0' && *first <= '9')
        throw FTPError(L("このサーバーは FTPIS (暗号化) に対応していません.",
                         "This server does not support FTPIS (implicit TLS)."),
                       FTPError::Kind::noTLS);
}

// The kind decides what connectFTP does next: a refused certificate ends the connect in any mode,
// a failed handshake only under FTPES. A cancel passes through unchanged.
void FTPSession::startControlTLS() {
    try {
        control_->startTLS(peerID_, hooks_.trustHandler);
    } catch (const FTPError& error) {
        if (error.kind() == FTPError::Kind::cancelled) throw;
        throw error.as(control_->certificateRefused() ? FTPError::Kind::certificateRefused
                                                      : FTPError::Kind::tlsFailed);
    }
    isTLS_ = true;
}

// Whatever keeps a positive greeting away means that no FTP server answered there.
void FTPSession::readGreeting() {
    FTPReply reply;
    try {
        // A server may send 120 first to say it will be ready later; the loop waits for the reply
        // that follows.
        reply = readReply();
        while (reply.isPreliminary())
            reply = readReply();
    } catch (const FTPError& error) {
        if (error.kind() == FTPError::Kind::cancelled) throw;
        throw error.as(FTPError::Kind::unreachable);
    }
    // Fixed by the greeting alone: true when no bare line feed was seen while reading it.
    // openAndLogin resets both flags before each connection.
    crlfOnly_ = !bareLineFeedSeen_;
    if (!reply.isComplete()) throw FTPError(cannotConnect(), FTPError::Kind::unreachable);
}

// AUTH SSL is sent only when AUTH TLS gets something other than 234. If both fail, noTLS allows a
// plain attempt. PBSZ and PROT come after the handshake, as FTP over TLS requires.
void FTPSession::negotiateExplicitTLS(const std::string& host) {
    if (command("AUTH TLS").code != 234 && command("AUTH SSL").code != 234)
        throw FTPError(cannotLogin(), FTPError::Kind::noTLS);
    startControlTLS();
    protectDataConnections(host);
}

// Implicit or explicit, a TLS session whose server will not protect the data connections sends
// listings and files in clear only with the user's yes; the answer holds for the session.
void FTPSession::protectDataConnections(const std::string& host) {
    // PBSZ has to come before PROT, and a refused PBSZ means PROT is not sent at all. protectData_
    // needs 200 from both.
    if (command("PBSZ 0").code == 200 && command("PROT P").code == 200) {
        protectData_ = true;
        return;
    }
    approveClearData(host);
}

// A no is raised as loginRefused, so connectFTP does not move on to a weaker mode.
void FTPSession::approveClearData(const std::string& host) {
    if (clearDataApproved_) return;
    if (!hooks_.askClearData || !hooks_.askClearData(host))
        throw FTPError(L("サーバーがデータの暗号化に応じないため、接続をやめました.",
                         "The server did not agree to encrypt the data connections; the connection was "
                         "stopped."),
                       FTPError::Kind::loginRefused);
    clearDataApproved_ = true;
}

// Each round starts again at USER, so a refused password is followed by a fresh reply and, with
// one-time passwords, a fresh challenge. A server that answers USER with 230 is sent no password.
// The loop ends with a login, an error or an unanswered question.
void FTPSession::login(const std::string& user, const std::string& givenPassword) {
    std::string password = givenPassword;
    for (;;) {
        FTPReply reply = command("USER " + user);
        if (reply.code >= 300 && reply.code <= 399) {
            // The argument tells the first question (false) from the one after a refusal (true,
            // below).
            if (password.empty() && hooks_.askPassword)
                if (auto answer = hooks_.askPassword(false)) password = *answer;
            if (password.empty()) throw FTPError(cannotLogin(), FTPError::Kind::loginRefused);
            std::string text = transformPassword(password, reply.text, static_cast<int>(setting.security));
            // A single space stands for an empty password: a truly empty one was refused above, so
            // this is the way to send PASS with nothing after it.
            if (text == " ") text.clear();
            reply = command("PASS " + text, "PASS [xxxxxx]");
            // Only a 5xx answer asks for another password. A 4xx such as 421 falls through to the
            // final check and ends the login.
            if (reply.code >= 500 && reply.code <= 599) {
                std::optional<std::string> again =
                    hooks_.askPassword ? hooks_.askPassword(true) : std::nullopt;
                if (!again) throw FTPError(cannotLogin(), FTPError::Kind::loginRefused);
                reenteredPassword_ = *again;
                password = *again;
                continue;
            }
            // The server wants an account as well, usually with 332. If none is set or given, the
            // reply stays 3xx and the check below refuses the login.
            if (reply.code >= 300 && reply.code <= 399) {
                std::string account = setting.account;
                if (account.empty() && hooks_.askAccount)
                    if (auto answer = hooks_.askAccount()) account = *answer;
                // An account can be a secret as much as a password.
                if (!account.empty()) reply = command("ACCT " + account, "ACCT [xxxxxx]");
            }
        }
        if (!reply.isComplete()) throw FTPError(cannotLogin(), FTPError::Kind::loginRefused);
        // Holds the password as given, not the text sent, because a one-time answer would not work
        // a second time.
        sessionPassword_ = password;
        return;
    }
}

// Serves both the gateway's login and the server's, each with its own security setting. A
// passwordTransform hook replaces everything below, including the notices and the low-sequence
// warning.
std::string FTPSession::transformPassword(const std::string& password, const std::string& reply,
                                          int security) {
    if (hooks_.passwordTransform) return hooks_.passwordTransform(password, reply, security);
    logDebug("OTP: " + reply);
    const auto result = OneTimePassword::check(password, reply, security);
    if (result.pass == password) logDebug("No OTP used.");
    if (result.autoDetected && result.algorithm)
        log(LogKind::info, OneTimePassword::notice(*result.algorithm));
    // A failure is only reported; result.pass is still returned and sent.
    if (result.failed) log(LogKind::error, OneTimePassword::failureNotice());
    if (result.sequenceIsLow() && hooks_.onOTPSequenceLow) hooks_.onOTPSequenceLow();
    return result.pass;
}

void FTPSession::negotiateFeatures() {
    FTPReply reply = command("FEAT");
    if (reply.code == 211) {
        auto lines = reply.lines();
        for (size_t i = 1; i < lines.size(); ++i) {
            std::string line = trimmed(lines[i], " \t\r\n");
            std::transform(line.begin(), line.end(), line.begin(),
                           [](unsigned char c) { return std::toupper(c); });
            const std::string word = line.substr(0, line.find(' '));
            if (!word.empty()) features_.insert(word);
        }
    }
    // A name code chosen in the settings is left alone. Otherwise encoding_ becomes UTF-8 whatever
    // OPTS answers, and detectNameCode then stops guessing, since it acts only on noConversion.
    if (setting.nameKanjiCode == KanjiCode::noConversion && features_.count("UTF8")) {
        command("OPTS UTF8 ON");
        encoding_ = KanjiCode::utf8n;
    }
}

// Blank lines are skipped and the rest sent untrimmed, in order. The replies are not looked at, so
// a refused command does not stop the login.
void FTPSession::runInitialCommands() {
    for (const auto& line : splitLines(setting.initCmd))
        if (!trimmed(line, " \t").empty()) command(line);
}

void FTPSession::enterStartFolder() {
    // Nothing is known of the login folder until the server names it: taken for "/", it would
    // fetch the root's files of the same names.
    currentDirectory_.clear();
    way_ = FolderWay();
    folderLost_ = false;
    // A connection that is to stand where another one went starts from the login folder.
    if (startWay_) return;
    // A start folder that cannot be entered does not fail the login: the error is dropped and the
    // session stays where it is.
    bool changed = false;
    if (!setting.remoteInitDir.empty()) {
        try {
            changeDirectory(setting.remoteInitDir);
            changed = true;
        } catch (const FTPError&) {
        }
    }
    // Asked whether or not the change worked, because currentDirectory_ was cleared above.
    updateCurrentDirectory();
    // A change that succeeded has told already what it took the folder for.
    if (currentDirectory_.empty() && !changed) logFolderTaken();
}

} // namespace qarvo
