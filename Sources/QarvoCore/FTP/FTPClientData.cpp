// The one data-connection engine under listings, downloads, uploads and keep-alive: passive or
// active set-up, TLS, the body, cancel and the final reply.
#include "FTP/FTPClient.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"
#include "Transport/ListenSocket.h"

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

std::optional<std::pair<std::string, int>> FTPClient::parsePASVReply(const std::string& text) {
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

std::optional<int> FTPClient::parseEPSVReply(const std::string& text) {
    const size_t open = text.find("(|||");
    if (open == std::string::npos) return std::nullopt;
    const size_t close = text.find("|)", open + 4);
    if (close == std::string::npos) return std::nullopt;
    const std::string digits = text.substr(open + 4, close - open - 4);
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return smallNumber(digits, 65535);
}

std::string FTPClient::controlHost() const {
    if (control_->target) return control_->target->hostString();
    if (auto peer = control_->peerAddress()) return *peer;
    return control_->host();
}

std::shared_ptr<Socket> FTPClient::openPassiveData() {
    const std::string host = controlHost();
    if (!control_->isIPv6Net) {
        FTPReply reply = command("PASV");
        if (reply.code == 227) {
            if (auto address = parsePASVReply(reply.text)) {
                // A server must not aim our data connection at another host: only the control
                // connection's own peer is used, whatever the reply names.
                if (!setting.noPasvAdrs && address->first != host)
                    logDebug("PASV address " + address->first + " is not the server's; using " + host + ".");
                return openConnection(host, address->second, control_->host());
            }
        }
    }
    FTPReply reply = command("EPSV");
    if (reply.code == 229)
        if (auto port = parseEPSVReply(reply.text)) return openConnection(host, *port, control_->host());
    throw FTPError(L("PASV モードが使えません: " + reply.text, "PASV mode is not available: " + reply.text));
}

void FTPClient::sendPort(const std::string& address, int port, bool ipv6) {
    const std::string word = ipv6 ? "EPRT" : "PORT";
    const std::string text =
        ipv6 ? "EPRT |2|" + address + "|" + std::to_string(port) + "|"
             : "PORT " + address + "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
    if (!command(text).isComplete())
        throw FTPError(
            L(word + " コマンドが受け付けられません.", "The " + word + " command was not accepted."));
}

std::shared_ptr<Socket> FTPClient::acceptActiveData(ListenSocket& listener) {
    // Only the server we talk to may connect (the control connection is direct).
    std::optional<std::vector<std::uint8_t>> allowed;
    if (auto peer = control_->peerSocketAddress()) allowed = peer->rawAddress();
    auto data = listener.accept(timeout, control_->host(), allowed);
    logDebug("Skt=" + std::to_string(data->fd()) + " : accept from " + data->peerAddress().value_or("?"));
    return data;
}

void FTPClient::watchForCancel(const std::shared_ptr<Socket>& data) {
    bool cancelled;
    {
        std::lock_guard guard(cancelLock_);
        activeData_ = data;
        cancelled = cancelled_;
    }
    // A cancel that came while the connection was being made acts at once.
    if (cancelled) data->abort();
}

bool FTPClient::cancelRequested() {
    std::lock_guard guard(cancelLock_);
    return cancelled_;
}

bool FTPClient::takeCancelled() {
    std::lock_guard guard(cancelLock_);
    activeData_.reset();
    return cancelled_;
}

void FTPClient::transferData(const std::string& commandText, const DataBody& body) {
    try {
        runTransfer(commandText, body);
    } catch (const FTPError& error) {
        // A cancel that ended the wait for a reply ends the transfer as one during its data does.
        if (error.kind() == FTPError::Kind::cancelled)
            throw FTPError(cancelledMessage(), FTPError::Kind::cancelled);
        throw;
    }
}

void FTPClient::runTransfer(const std::string& commandText, const DataBody& body) {
    if (!control_) throw FTPError(SessionMessages::notConnected.text());
    lastDataConnectionTime_ = std::chrono::system_clock::now();
    struct Stamp {
        Date& time;
        ~Stamp() { time = std::chrono::system_clock::now(); }
    } stamp{lastDataConnectionTime_};

    std::shared_ptr<Socket> data;
    std::unique_ptr<ListenSocket> listener;
    bool awaitingBind = false;
    std::optional<PortMapper::Mapping> mapping;
    struct Unmapper {
        FTPClient& client;
        std::optional<PortMapper::Mapping>& mapping;
        ~Unmapper() { client.unmapListenerPort(mapping); }
    } unmapper{*this, mapping};
    if (setting.pasv || tunnelMaster) {
        data = openPassiveData();
        watchForCancel(data);
    } else if (FirewallTypes::isSocks(firewallType())) {
        data = openSOCKSBind();
        awaitingBind = true;
    } else {
        logDebug("Use normal BIND.");
        listener = std::make_unique<ListenSocket>(*control_);
        std::string address = listener->address();
        int port = listener->port();
        if ((mapping = mapListenerPort(*listener))) {
            address = mapping->externalAddress;
            port = mapping->externalPort;
        }
        if (!listener->isIPv6()) std::replace(address.begin(), address.end(), '.', ',');
        sendPort(address, port, listener->isIPv6());
    }
    struct Closer {
        std::shared_ptr<Socket>& socket;
        ~Closer() {
            if (socket) socket->close();
        }
    } closer{data};

    // Only a look: the data socket stays watched, so a cancel during the body shuts it at once.
    if (cancelRequested()) throw FTPError(cancelledMessage(), FTPError::Kind::cancelled);
    const FTPReply opening = command(commandText);
    if (!opening.isPreliminary()) throw FTPError(opening.text, FTPError::Kind::refused, opening.code);

    std::exception_ptr bodyError;
    try {
        if (awaitingBind) {
            // The proxy's second reply says the server has connected to it.
            completeSOCKSBind(*data);
            watchForCancel(data);
        }
        if (listener) {
            data = acceptActiveData(*listener);
            listener.reset();
            watchForCancel(data);
        }
        data->setNoDelay();
        if (protectData_) data->startDataTLS(peerID_, *control_);
        body(*data, opening);
    } catch (...) {
        bodyError = std::current_exception();
    }
    listener.reset();
    if (data) data->close();
    if (takeCancelled()) {
        abortTransfer();
        throw FTPError(cancelledMessage(), FTPError::Kind::cancelled);
    }
    FTPReply reply;
    try {
        reply = readReply();
    } catch (...) {
        if (bodyError) std::rethrow_exception(bodyError);
        throw;
    }
    if (bodyError) std::rethrow_exception(bodyError);
    if (!reply.isComplete()) throw FTPError(reply.text);
}

void FTPClient::abortTransfer() {
    if (!control_) return;
    drainBeforeNextCommand_ = true;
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
    abortUnsettled_ = control_ && answered < abortReplies;
}

std::optional<FTPReply> FTPClient::readTransferReply() {
    if (!control_) return std::nullopt;
    if (!lineWaiting() && !control_->waitReadable(1000)) return std::nullopt;
    return readReply();
}

void FTPClient::drainPendingReplies() {
    drainBeforeNextCommand_ = false;
    try {
        if (std::exchange(abortUnsettled_, false)) settleAbort();
        while (control_ && (lineWaiting() || control_->waitReadable(0)))
            readReply();
    } catch (const FTPError& error) {
        // A lost connection shows in `control_`; the caller decides what that means.
        if (error.kind() == FTPError::Kind::cancelled) throw;
    }
}

// A server slower than the abort wait would hand its late replies to the next command. Replies come
// in order, so the first reply that cannot belong to the abort is the NOOP's and ends the stale ones.
void FTPClient::settleAbort() {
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

std::string FTPClient::listCommand(bool dotFiles) const {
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

void FTPClient::discardListing() {
    transferData(listCommand(false), [](Socket& data, const FTPReply&) {
        std::vector<std::uint8_t> chunk(listingChunk);
        while (data.read(chunk.data(), chunk.size()) > 0) {
        }
    });
}

} // namespace qarvo
