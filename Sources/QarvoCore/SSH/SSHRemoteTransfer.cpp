/*
 * Moves the bytes of one file over the SFTP channel when SFTPChannelUse::open gives one, otherwise
 * through a remote command. There an offset below 1 selects an scp exchange of the whole file, and
 * a larger one selects tail or cat to continue. The command routes share withSCPProcess, which
 * makes the client reachable for SSHRemote::cancel, and they test the cancel flag before each
 * chunk. An scp exchange alternates headers, data and single status bytes, so its steps must keep
 * their order: a skipped reply leaves one side waiting or makes data read as a header.
 */
#include "SSH/SSHRemoteTransfer.h"

#include "SSH/LossyUTF8.h"
#include "SSH/SFTPChannelUse.h"
#include "SSH/SSHMaster.h"
#include "SSH/SSHPath.h"
#include "SSH/SSHProcess.h"
#include "SSH/SSHRemote.h"
#include "SSH/SSHRemoteFiles.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"

#include <algorithm>
#include <charconv>

namespace qarvo {

namespace {

// Limits the wait for the client to end after the last scp step; if it still runs then,
// withSCPProcess terminates it.
constexpr double scpExitWait = 10;

FTPError scpFailed() {
    return FTPError(L("SCP の転送に失敗しました.", "SCP transfer failed."));
}

FTPError invalidSCPResponse() {
    return FTPError(L("SCP の応答が正しくありません.", "Invalid SCP response."));
}

// Leaves by exception, so that the catch block in withSCPProcess unregisters and ends the client.
void cancelStep(const SSHRemote& remote) {
    if (remote.isCancelled()) throw FTPError(SessionMessages::transferCancelled.text());
}

// In the scp protocol the same zero byte acknowledges a message from the other side and marks the
// end of the file data sent.
void sendZero(SSHProcess& process) {
    static constexpr std::uint8_t zero[1] = {0};
    process.writeAll(zero);
}

// Starts one client ssh for the command, registers it for cancelling, runs the exchange, and on
// every way out unregisters it and ends it if it still runs.
template <typename Exchange> void withSCPProcess(SSHRemote& remote, const Bytes& command, Exchange exchange) {
    auto process = remote.master()->spawnClient(
        std::nullopt, command, [](const std::string&) {}, remote.timeout());
    // Registered before the first read or write, so that a cancel from another thread can reach
    // the client while the exchange is blocked.
    remote.setActive(process);
    try {
        exchange(*process);
    } catch (...) {
        remote.setActive(nullptr);
        if (!process->exitStatus()) process->terminate();
        throw;
    }
    remote.setActive(nullptr);
    if (!process->exitStatus()) process->terminate();
}

// The exit status of a finished stream command; a process that leaves none counts as `missing`.
int finalStatus(SSHProcess& process, int missing) {
    return process.waitExit(std::nullopt).value_or(missing);
}

// The last message line of the client becomes the error text; without one the general SCP failure
// is used.
FTPError commandFailure(SSHProcess& process) {
    const auto messages = process.messages();
    if (messages.empty()) return scpFailed();
    return FTPError(messages.back());
}

// The size field of a "C" header: "C<mode> <size> <name>", the name possibly holding spaces.
std::int64_t headerSize(const Bytes& line) {
    const std::string text = lossyUTF8(line);
    std::vector<std::string_view> fields;
    std::string_view rest = text;
    // Stops after two fields, so spaces in the name do not matter: "C0644 1234 my file.txt" yields
    // "C0644" and "1234".
    while (fields.size() < 2) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        rest.remove_prefix(start);
        const auto end = rest.find(' ');
        fields.push_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    if (fields.size() < 2) throw invalidSCPResponse();
    std::int64_t size = 0;
    const auto field = fields[1];
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), size);
    // The field must be a whole, non-negative number; "12k" stops at the k and is refused, as a
    // wrong size would misplace the end of the data.
    if (error != std::errc() || end != field.data() + field.size() || size < 0) throw invalidSCPResponse();
    return size;
}

void scpDownload(SSHRemote& remote, const Bytes& quoted, const SSHRemoteTransfer::Consumer& consumer) {
    withSCPProcess(remote, "scp -f " + quoted, [&](SSHProcess& process) {
        // The sending scp waits for this zero before it emits its first header.
        sendZero(process);
        Bytes line = SSHRemoteTransfer::scpReadLine(process);
        while (!line.empty() && line.front() == 'T') { // times are not kept
            // The server holds back its next line until this one is acknowledged.
            sendZero(process);
            line = SSHRemoteTransfer::scpReadLine(process);
        }
        // An error line from the server also arrives here in place of a header, and its text
        // becomes the exception.
        if (line.empty() || line.front() != 'C') throw FTPError(SSHRemoteTransfer::scpErrorText(line));
        std::int64_t remaining = headerSize(line);
        sendZero(process);
        while (remaining > 0) {
            cancelStep(remote);
            // Never asks for more than the file has left, because the status byte follows the data
            // directly. A file of 600000 bytes is read as 262144, 262144 and 75712.
            const auto count = static_cast<std::size_t>(
                std::min<std::int64_t>(remaining, static_cast<std::int64_t>(SSHRemoteTransfer::chunkSize)));
            const Bytes chunk = process.readExactly(count);
            consumer(chunk);
            remaining -= static_cast<std::int64_t>(count);
        }
        // After the data the server sends one status byte, 0 if it could read the whole file;
        // another value is followed by an error line. An empty file skips the loop and comes
        // straight here.
        const Bytes end = process.readExactly(1);
        if (end[0] != 0)
            throw FTPError(SSHRemoteTransfer::scpErrorText(SSHRemoteTransfer::scpReadLine(process)));
        sendZero(process);
        process.closeInput();
        process.waitExit(scpExitWait);
    });
}

void tailDownload(SSHRemote& remote, const Bytes& quoted, std::int64_t offset,
                  const SSHRemoteTransfer::Consumer& consumer) {
    // tail counts bytes from 1, so an offset of 1000 becomes "+1001" and skips exactly 1000 bytes.
    withSCPProcess(remote, "tail -c +" + std::to_string(offset + 1) + " " + quoted, [&](SSHProcess& process) {
        process.closeInput();
        for (;;) {
            cancelStep(remote);
            const Bytes chunk = process.readSome();
            if (chunk.empty()) break;
            consumer(chunk);
        }
        // This stream announces no length, so an empty read alone cannot tell a complete file from
        // a broken one; the exit status decides, and a missing status counts as failure.
        if (finalStatus(process, -1) != 0) throw commandFailure(process);
    });
}

void scpUpload(SSHRemote& remote, const Bytes& path, const Bytes& quoted, std::int64_t size,
               const SSHRemoteTransfer::Producer& producer) {
    const Bytes name = SSHPath::lastComponent(path);
    withSCPProcess(remote, "scp -t " + quoted, [&](SSHProcess& process) {
        // The receiving scp reports with this byte that it is ready; the header may only follow
        // then.
        SSHRemoteTransfer::scpReadAck(process);
        // For 5 bytes named a.txt this sends "C0644 5 a.txt" and a line feed. The line feed ends
        // the header, which is why upload refuses names holding a line break.
        process.writeAll("C0644 " + std::to_string(size) + " " + name + "\n");
        SSHRemoteTransfer::scpReadAck(process);
        std::int64_t sent = 0;
        while (sent < size) {
            cancelStep(remote);
            const auto chunk = producer();
            if (chunk.empty()) break;
            // Never more than announced: the excess would be read as the next scp command.
            if (sent + static_cast<std::int64_t>(chunk.size()) > size) throw scpFailed();
            process.writeAll(chunk);
            sent += static_cast<std::int64_t>(chunk.size());
        }
        // A producer that ended early must not reach the closing zero, which the server would
        // count as file data. Throwing ends the client instead.
        if (sent != size) throw scpFailed();
        // The zero closes the file data, and the acknowledgement that follows tells whether the
        // server could store it.
        sendZero(process);
        SSHRemoteTransfer::scpReadAck(process);
        process.closeInput();
        process.waitExit(scpExitWait);
    });
}

void appendUpload(SSHRemote& remote, const Bytes& quoted, const SSHRemoteTransfer::Producer& producer) {
    // The bytes land at the current end of the remote file; the offset given to upload only
    // selects this route.
    withSCPProcess(remote, "cat >> " + quoted, [&](SSHProcess& process) {
        for (;;) {
            cancelStep(remote);
            const auto chunk = producer();
            if (chunk.empty()) break;
            process.writeAll(chunk);
        }
        // End of input is what makes cat finish, so it has to come before the wait for the exit
        // status.
        process.closeInput();
        if (finalStatus(process, 1) != 0) throw commandFailure(process);
    });
}

} // namespace

void SSHRemoteTransfer::download(SSHRemote& remote, const Bytes& path, std::int64_t offset,
                                 const Consumer& consumer) {
    // A cancel left over from an earlier transfer would otherwise stop this one at its first step.
    remote.clearCancelled();
    const Bytes absolute = SSHRemoteFiles::absolutePath(remote, path);
    if (auto use = SFTPChannelUse::open(remote)) {
        use->run([&](SFTPSession& sftp) {
            sftp.download(absolute, offset, consumer, [&remote] { return remote.isCancelled(); });
        });
        return;
    }
    const Bytes quoted = SSHPath::shellQuote(absolute);
    if (offset < 1)
        scpDownload(remote, quoted, consumer);
    else
        tailDownload(remote, quoted, offset, consumer);
}

void SSHRemoteTransfer::upload(SSHRemote& remote, const Bytes& path, std::int64_t offset, bool truncate,
                               std::optional<std::int64_t> size, const Producer& producer) {
    remote.clearCancelled();
    const Bytes absolute = SSHRemoteFiles::absolutePath(remote, path);
    if (auto use = SFTPChannelUse::open(remote)) {
        use->run([&](SFTPSession& sftp) {
            sftp.upload(absolute, offset, truncate, producer, [&remote] { return remote.isCancelled(); });
        });
        return;
    }
    const Bytes quoted = SSHPath::shellQuote(absolute);
    // Appending sends no header, so this route needs neither the size nor the check of the name
    // below.
    if (offset >= 1) return appendUpload(remote, quoted, producer);
    // The scp header must state the size before any data, so an unknown or negative size is
    // refused before a client is started.
    if (!size || *size < 0) throw scpFailed();
    // A line break would end the header early and let the rest of the name be read as a command.
    const Bytes name = SSHPath::lastComponent(absolute);
    if (std::find_if(name.begin(), name.end(), [](std::uint8_t b) { return b == '\n' || b == '\r'; }) !=
        name.end())
        throw FTPError(L("ファイル名が正しくありません.", "Invalid file name."));
    scpUpload(remote, absolute, quoted, *size, producer);
}

Bytes SSHRemoteTransfer::scpReadLine(SSHProcess& process) {
    Bytes line;
    for (;;) {
        // Read one byte at a time because file data may follow the line feed directly; a larger
        // read would swallow its beginning.
        const Bytes byte = process.readExactly(1);
        if (byte[0] == '\n') return line;
        line.push_back(byte[0]);
        // Bounds the memory that an endless line can take: 65536 bytes are still accepted, one
        // more throws.
        if (line.size() > longestLine) throw invalidSCPResponse();
    }
}

void SSHRemoteTransfer::scpReadAck(SSHProcess& process) {
    const Bytes ack = process.readExactly(1);
    if (ack[0] != 0) throw FTPError(scpErrorText(scpReadLine(process)));
}

std::string SSHRemoteTransfer::scpErrorText(const Bytes& line) {
    std::span<const std::uint8_t> text = line;
    // Accepts both forms its callers pass: scpDownload hands over a whole line with the marker
    // byte in front, while scpReadAck has already consumed that byte.
    if (!text.empty() && (text[0] == 1 || text[0] == 2)) text = text.subspan(1);
    const std::string decoded = lossyUTF8(text);
    const auto first = decoded.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return scpFailed().message();
    return decoded.substr(first, decoded.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace qarvo
