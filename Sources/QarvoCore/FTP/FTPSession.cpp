/*
 * Runs the control connection of an FTP session: it sends commands, assembles replies and tracks
 * the session's phase. command writes one encoded line, then readReply collects lines from
 * readLine, which takes them from buffer_ and refills it through readControl. Bytes beyond a line
 * stay in buffer_ for the next read, so commands must not overlap. A cancel may come from another
 * thread and reaches the sockets through pointers guarded by cancelLock_. A failed read or write
 * ends in closeControl, which drops the connection and its buffered bytes.
 */
#include "FTP/FTPSession.h"

#include "Platform/SecretWipe.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"
#include "Text/FileNameCodec.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qarvo {
namespace {

// A reply line longer than this is not FTP; it ends the connection instead of growing memory.
constexpr size_t maximumReplyLine = 64 * 1024;
// A reply of more lines or bytes than any server's HELP or FEAT is one that never ends.
constexpr size_t maximumReplyLines = 10000;
constexpr size_t maximumReplyBytes = 1024 * 1024;
constexpr size_t controlReadSize = 4096;

std::string notConnectedMessage() {
    return SessionMessages::notConnected.text();
}

// The whole three characters as a decimal integer with an optional sign, as a reply code.
std::optional<int> replyCode(const std::string& line) {
    // "220 ready" gives 220, while "22x" or a line of two characters gives nothing. The digit
    // check comes before stoi, which would otherwise accept "22x" as 22.
    if (line.size() < 3) return std::nullopt;
    const std::string digits = line.substr(0, 3);
    size_t start = (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
    if (start == 3) return std::nullopt;
    for (size_t i = start; i < 3; ++i)
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
    return std::stoi(digits);
}

} // namespace

FTPSession::FTPSession(const HostSetting& hostSetting, const Options& options, FTPSessionHooks& hooks)
    : setting(hostSetting), options_(options), hooks_(hooks), tunnel_(hostSetting, hooks),
      encoding_(hostSetting.nameKanjiCode) {}

FTPSession::~FTPSession() {
    forgetPasswords();
}

// The password is kept only to log in again while the session lasts.
void FTPSession::forgetPasswords() noexcept {
    wipeSecret(sessionPassword_);
    wipeSecret(reenteredPassword_);
}

bool FTPSession::isSecure() const {
    // Encryption of the control connection alone is not enough: its peer must be trusted and the
    // data connections protected too.
    return isTLS_ && control_ && control_->isTrusted() && protectData_;
}

namespace {

const char* phaseName(FTPSession::Phase phase) {
    switch (phase) {
    case FTPSession::Phase::closed:
        return "closed";
    case FTPSession::Phase::connecting:
        return "connecting";
    case FTPSession::Phase::loggingIn:
        return "logging in";
    case FTPSession::Phase::ready:
        return "ready";
    case FTPSession::Phase::draining:
        return "draining";
    case FTPSession::Phase::unsettled:
        return "unsettled";
    case FTPSession::Phase::lost:
        return "lost";
    case FTPSession::Phase::reconnecting:
        return "reconnecting";
    }
    return "?";
}

} // namespace

void FTPSession::setPhase(Phase next) {
    // Setting the current phase again is ignored, so the debug log shows real changes only.
    if (next == phase_) return;
    logDebug(std::string("Session: ") + phaseName(phase_) + " -> " + phaseName(next));
    phase_ = next;
}

bool FTPSession::sessionOpen() const {
    // The phases after a login count as open, including lost and reconnecting, so true does not
    // mean that control_ is set.
    return phase_ != Phase::closed && phase_ != Phase::connecting && phase_ != Phase::loggingIn;
}

void FTPSession::logDebug(const std::string& text) {
    if (options_.debugConsole) log(LogKind::debug, text);
}

std::string FTPSession::decode(std::span<const std::uint8_t> bytes) const {
    return FileNameCodec::decode(bytes, encoding_);
}

std::vector<std::uint8_t> FTPSession::encode(const std::string& text) const {
    return FileNameCodec::encode(text, encoding_, setting.nameKanaCnv);
}

// Sends one command and waits for its reply. A refusal such as 550 is returned, not thrown, so the
// caller must check the code.
FTPReply FTPSession::command(const std::string& text, const std::optional<std::string>& logAs) {
    // A name must never carry a second command onto the wire.
    if (text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        throw FTPError(L("コマンドに改行または NUL 文字が含まれています",
                         "The command contains a line break or NUL character"));
    if (!control_) throw FTPError(notConnectedMessage());
    // Late replies to earlier commands are read first; otherwise the next one would be taken for
    // the answer to this command.
    if (repliesPending()) {
        drainPendingReplies();
        // The server may have closed or timed out while its late replies were read.
        if (!control_) throw FTPError::connectionClosed();
    }
    log(LogKind::command, logAs.value_or(text));
    std::vector<std::uint8_t> line = encode(text);
    line.push_back('\r');
    line.push_back('\n');
    try {
        control_->write(line);
    } catch (const FTPError&) {
        // Part of the line may already have been sent, so the connection cannot be used for
        // another command.
        closeControl();
        throw;
    }
    return readReply();
}

// Where the line ends: at CR LF once the greeting showed the server ends its lines so (a bare LF is
// then part of the line), else at any LF.
std::optional<size_t> FTPSession::lineEnd(size_t from) const {
    // In the buffer "a\nb\r\n" the line ends at index 4 when crlfOnly_ is set, and at index 1 when
    // it is not.
    for (auto at = buffer_.begin() + static_cast<std::ptrdiff_t>(from);
         (at = std::find(at, buffer_.end(), '\n')) != buffer_.end(); ++at)
        if (!crlfOnly_ || (at != buffer_.begin() && *(at - 1) == '\r'))
            return static_cast<size_t>(at - buffer_.begin());
    return std::nullopt;
}

bool FTPSession::lineWaiting() const {
    // Looks only at bytes already buffered and reads nothing from the socket.
    return lineEnd(0).has_value();
}

std::string FTPSession::readLine(Socket::Deadline deadline) {
    if (!control_) throw FTPError(notConnectedMessage());
    size_t searched = 0;
    for (;;) {
        if (auto newline = lineEnd(searched)) {
            size_t end = *newline;
            if (end > 0 && buffer_[end - 1] == '\r') {
                --end;
            } else {
                bareLineFeedSeen_ = true;
            }
            std::string text = decode(std::span<const std::uint8_t>(buffer_.data(), end));
            buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(*newline + 1));
            return text;
        }
        // The next search starts at the new bytes. A CR that ended the last read is still found,
        // because lineEnd looks back one byte in the buffer.
        searched = buffer_.size();
        // Checked only while no line end is found, so the buffer can exceed the limit by one read
        // at most: 65536 + 4096 bytes.
        if (buffer_.size() > maximumReplyLine) {
            closeControl();
            throw FTPError(L("サーバーの応答行が長すぎます", "The server's reply line is too long"),
                           FTPError::Kind::protocol);
        }
        std::uint8_t chunk[controlReadSize];
        const size_t count = readControl(chunk, sizeof chunk, deadline);
        // A read of zero bytes means that the server closed the connection, and an unfinished line
        // in the buffer is dropped.
        if (count == 0) {
            closeControl();
            throw FTPError::connectionClosed();
        }
        buffer_.insert(buffer_.end(), chunk, chunk + count);
    }
}

// One read of the control connection, which a cancel from another thread ends by closing it.
size_t FTPSession::readControl(std::uint8_t* chunk, size_t size, Socket::Deadline deadline) {
    {
        std::lock_guard guard(cancelLock_);
        // Published so that cancel can abort this read. Clearing the flag in the same step keeps
        // an older cancel from ending it.
        controlWait_ = control_;
        controlWaitCancelled_ = false;
    }
    size_t count = 0;
    std::optional<FTPError> failure;
    try {
        count = control_->read(chunk, size, deadline);
    } catch (const FTPError& error) {
        // Held back until the wait is withdrawn below, because an aborted read fails too and a
        // cancel must be reported as a cancel.
        failure = error;
    }
    bool cancelled;
    {
        std::lock_guard guard(cancelLock_);
        controlWait_.reset();
        cancelled = std::exchange(controlWaitCancelled_, false);
    }
    if (cancelled) {
        closeControl();
        throw FTPError(SessionMessages::connectionCancelled.text(), FTPError::Kind::cancelled);
    }
    if (failure) {
        closeControl();
        throw *failure;
    }
    return count;
}

Socket::Deadline FTPSession::replyDeadline() const {
    // A timeout of zero or less waits without limit. The cap of 1e9 seconds is 1e18 nanoseconds,
    // which still fits a 64-bit count.
    if (timeout() <= 0) return std::nullopt;
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                  std::chrono::duration<double>(std::min(timeout(), 1e9)));
}

FTPReply FTPSession::readReply() {
    // One deadline for the whole reply, however slowly its bytes come.
    const Socket::Deadline deadline = replyDeadline();
    std::vector<std::string> lines;
    size_t bytes = 0;
    int code = 0;
    for (;;) {
        std::string line = readLine(deadline);
        bytes += line.size();
        // The limits cover the whole reply: 10000 lines are kept and the next one ends the
        // connection. The bytes are those of the decoded text without line ends.
        if (lines.size() == maximumReplyLines || bytes > maximumReplyBytes) {
            closeControl();
            throw FTPError(L("サーバーの応答が長すぎます", "The server's reply is too long"),
                           FTPError::Kind::protocol);
        }
        lines.push_back(line);
        if (code == 0) {
            // Only the very first line is tested, since an SSH server announces itself there
            // before any code could come.
            if (lines.size() == 1 && line.rfind("SSH-", 0) == 0)
                throw FTPError(L("FTP のサーバーではありません (SSH のサーバーです).",
                                 "Not an FTP server (this is an SSH server)."),
                               FTPError::Kind::protocol);
            auto number = replyCode(line);
            // Lines before the first code are skipped in the search but stay in the reply's text.
            if (!number) continue;
            code = *number;
            if (line.size() > 3 && line[3] == '-') continue;
            break;
        }
        // After "230-Welcome", the line "230-More" does not end the reply; "230 Done" or a bare
        // "230" does.
        auto number = replyCode(line);
        if (number && *number == code && (line.size() == 3 || line[3] == ' ')) break;
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    log(code < 400 ? LogKind::reply : LogKind::error, text);
    // With 421 the server announces that it is closing the connection. The reply is still
    // returned, but control_ is empty afterwards.
    if (code == 421) closeControl();
    return {code, text};
}

std::string FTPSession::debugByteStrings(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (std::uint8_t byte : bytes) {
        // The percent sign is escaped as well, so the output stays unambiguous: "a%" followed by
        // LF becomes "a%25%0A".
        if (byte >= 32 && byte <= 126 && byte != '%') {
            out += static_cast<char>(byte);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        }
    }
    return out;
}

void FTPSession::closeControl() {
    if (control_) control_->close();
    control_.reset();
    buffer_.clear();
    isTLS_ = false;
    // Late replies of a closed connection never come.
    if (phase_ == Phase::ready || repliesPending()) setPhase(Phase::lost);
}

void FTPSession::disconnect() noexcept {
    // Set before QUIT, so that closeControl no longer finds the phase ready if the connection
    // fails on the way.
    setPhase(Phase::closed);
    plainLoginApproved_ = false;
    clearDataApproved_ = false;
    forgetPasswords();
    if (control_) {
        try {
            command("QUIT");
        } catch (...) {
        }
        // Tested again because command drops control_ when the write or read fails, or when the
        // reply is 421.
        if (control_) {
            if (control_->isTLS()) control_->shutdownTLS();
            control_->close();
        }
    }
    control_.reset();
    buffer_.clear();
    isTLS_ = false;
    // Closed after the control connection, which may run through the tunnel and has just used it
    // for QUIT.
    tunnel_.close();
    log(LogKind::info, SessionMessages::disconnected.text());
}

void FTPSession::cancel() noexcept {
    tunnel_.cancel();
    std::shared_ptr<Socket> data;
    std::shared_ptr<Socket> waitingControl;
    {
        std::lock_guard guard(cancelLock_);
        // Stays set until resetCancel, so a data connection finished after this moment is aborted
        // as soon as it is published.
        cancelled_ = true;
        data = activeData_;
        waitingControl = controlWait_;
        if (waitingControl) controlWaitCancelled_ = true;
    }
    // The local copies keep both sockets alive, and the aborts run outside the lock that the
    // waiting thread takes next.
    if (data) data->abort();
    if (waitingControl) waitingControl->abort();
}

void FTPSession::resetCancel() noexcept {
    std::lock_guard guard(cancelLock_);
    // Needed before the next transfer, whose data connection would otherwise be aborted at once.
    // The flag for control reads is cleared by readControl itself.
    cancelled_ = false;
}

} // namespace qarvo
