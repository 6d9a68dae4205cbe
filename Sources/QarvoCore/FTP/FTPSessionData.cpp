// The one data-connection engine under listings, downloads, uploads and keep-alive: passive or
// active set-up, TLS, the body, cancel and the final reply.
#include "FTP/FTPDataConnection.h"
#include "FTP/FTPSession.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"

#include <algorithm>
#include <utility>

namespace qarvo {
namespace {

constexpr size_t listingChunk = 65536;
// What a server sends after ABOR during a transfer: the transfer's final reply and ABOR's own.
constexpr int abortReplies = 2;

std::string cancelledMessage() {
    return L("転送を中止しました", "Transfer cancelled");
}

std::optional<int> smallNumber(const std::string& digits, int limit) {
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    const int value = std::stoi(digits);
    return value <= limit ? std::optional<int>(value) : std::nullopt;
}

} // namespace

std::optional<std::pair<std::string, int>> FTPSession::parsePASVReply(const std::string& text) {
    // The first run of six numbers separated by commas or dots, whatever surrounds it.
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (size_t start = 0; start < text.size();) {
        std::vector<std::string> numbers;
        size_t at = start;
        while (numbers.size() < 6 && at < text.size() && isDigit(text[at])) {
            const size_t begin = at;
            while (at < text.size() && isDigit(text[at]))
                ++at;
            numbers.push_back(text.substr(begin, at - begin));
            if (numbers.size() < 6) {
                if (at >= text.size() || (text[at] != ',' && text[at] != '.')) break;
                ++at;
            }
        }
        // No start inside this chain of numbers holds six either: the scan goes on after it, so a
        // long run of digits is read once, not once per digit.
        if (numbers.size() < 6) {
            start = std::max(at, start + 1);
            continue;
        }
        int values[6];
        for (int i = 0; i < 6; ++i) {
            // Numbers beyond an address byte or a port half make the reply unusable.
            auto value = smallNumber(numbers[static_cast<size_t>(i)], 255);
            if (!value) return std::nullopt;
            values[i] = *value;
        }
        const std::string host = std::to_string(values[0]) + "." + std::to_string(values[1]) + "." +
                                 std::to_string(values[2]) + "." + std::to_string(values[3]);
        return std::make_pair(host, values[4] * 256 + values[5]);
    }
    return std::nullopt;
}

std::optional<int> FTPSession::parseEPSVReply(const std::string& text) {
    const size_t open = text.find("(|||");
    if (open == std::string::npos) return std::nullopt;
    const size_t close = text.find("|)", open + 4);
    if (close == std::string::npos) return std::nullopt;
    const std::string digits = text.substr(open + 4, close - open - 4);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return smallNumber(digits, 65535);
}

bool FTPSession::cancelRequested() {
    std::lock_guard guard(cancelLock_);
    return cancelled_;
}

void FTPSession::transferData(const std::string& commandText, const DataBody& body) {
    try {
        runTransfer(commandText, body);
    } catch (const FTPError& error) {
        // A cancel that ended the wait for a reply ends the transfer as one during its data does.
        if (error.kind() == FTPError::Kind::cancelled)
            throw FTPError(cancelledMessage(), FTPError::Kind::cancelled);
        throw;
    }
}

// Open → command → body → close → final reply.
void FTPSession::runTransfer(const std::string& commandText, const DataBody& body) {
    if (!control_) throw FTPError(SessionMessages::notConnected.text());
    FTPDataConnection data(*this);
    data.open();
    // Only a look: the data socket stays watched, so a cancel during the body shuts it at once.
    if (cancelRequested()) throw FTPError(cancelledMessage(), FTPError::Kind::cancelled);
    const FTPReply opening = command(commandText);
    if (!opening.isPreliminary()) throw FTPError(opening.text, FTPError::Kind::refused, opening.code);
    try {
        body(data.establish(), opening);
    } catch (...) {
        closeData(data);
        skipFinalReply();
        throw;
    }
    closeData(data);
    const FTPReply reply = readReply();
    if (!reply.isComplete()) throw FTPError(reply.text, FTPError::Kind::refused, reply.code);
}

void FTPSession::closeData(FTPDataConnection& data) {
    if (!data.close()) return;
    abortTransfer();
    throw FTPError(cancelledMessage(), FTPError::Kind::cancelled);
}

// The final reply of a failed transfer is read so that later replies stay in step; the failure
// itself is what the caller hears of.
void FTPSession::skipFinalReply() {
    try {
        readReply();
    } catch (const FTPError&) {
    }
}

void FTPSession::abortTransfer() {
    if (!control_) return;
    setPhase(Phase::draining);
    try {
        log(LogKind::command, "ABOR");
        control_->write(std::string("ABOR\r\n"));
    } catch (const FTPError&) {
        closeControl();
        return;
    }
    // Servers answer twice, the transfer's own final reply and then ABOR's (426 and 225, 426 and
    // 451, 226 and 226), whatever the codes; both are read so that later replies stay in step.
    int answered = 0;
    try {
        while (answered < abortReplies && readTransferReply())
            ++answered;
    } catch (const FTPError& error) {
        if (error.kind() == FTPError::Kind::cancelled) throw;
    }
    if (control_ && answered < abortReplies) setPhase(Phase::unsettled);
}

std::optional<FTPReply> FTPSession::readTransferReply() {
    if (!control_) return std::nullopt;
    if (!lineWaiting() && !control_->waitReadable(1000)) return std::nullopt;
    return readReply();
}

void FTPSession::drainPendingReplies() {
    const bool unsettled = phase_ == Phase::unsettled;
    setPhase(Phase::ready);
    try {
        if (unsettled) settleAbort();
        while (control_ && (lineWaiting() || control_->waitReadable(0)))
            readReply();
    } catch (const FTPError& error) {
        // A lost connection shows in `control_`; the caller decides what that means.
        if (error.kind() == FTPError::Kind::cancelled) throw;
    }
}

// A server slower than the abort wait would hand its late replies to the next command. Replies come
// in order, so the first reply that cannot belong to the abort is the NOOP's and ends the stale ones.
void FTPSession::settleAbort() {
    log(LogKind::command, "NOOP");
    try {
        control_->write(std::string("NOOP\r\n"));
    } catch (const FTPError&) {
        closeControl();
        return;
    }
    const auto belongsToAbort = [](const FTPReply& reply) {
        return reply.code == 225 || reply.code == 226 || reply.code / 100 == 4;
    };
    for (int i = 0; i <= abortReplies && control_; ++i)
        if (!belongsToAbort(readReply())) return;
}

std::string FTPSession::listCommand(bool dotFiles) const {
    if (setting.listCmdOnly) {
        if (setting.useMLSD && !mlsdRefused_ && (features_.count("MLST") || features_.count("MLSD")))
            return "MLSD";
        return dotFiles ? "LIST -a" : "LIST";
    }
    std::string text = "NLST";
    if (!setting.lsName.empty()) text += " " + setting.lsName;
    // Without an option word the letter alone would glue onto the command.
    if (dotFiles) text += setting.lsName.empty() ? " -a" : "a";
    return text;
}

void FTPSession::discardListing() {
    transferData(listCommand(false), [](Socket& data, const FTPReply&) {
        std::vector<std::uint8_t> chunk(listingChunk);
        while (data.read(chunk.data(), chunk.size()) > 0) {
        }
    });
}

} // namespace qarvo
