/*
 * Carries out file operations with shell commands on the server: short ones go through
 * remote_.run, while file contents pass through the input and output of a client process. A
 * transfer from offset 0 speaks the scp protocol with its headers and zero-byte acknowledgements;
 * a later offset resumes with tail or cat. Each transfer first clears an old cancel, then checks
 * for a new one before every chunk. Protocol errors and failed stream commands are thrown as
 * FTPError, whereas size and time requests report a failed command in their result.
 */
#include "SSH/ShellFileOperations.h"

#include "Platform/SafeName.h"
#include "Platform/ScopeGuard.h"
#include "Platform/StringHelpers.h"
#include "SSH/LossyUTF8.h"
#include "SSH/SSHMaster.h"
#include "SSH/SSHPath.h"
#include "SSH/SSHProcess.h"
#include "SSH/SSHRemote.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"
#include "Text/ListParser.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace qarvo {
namespace {

// Bounds the wait for scp to exit after a transfer. The result of that wait is not used, because
// the protocol's closing zero byte has already settled success.
constexpr double scpExitWait = 10;

FTPError scpFailed() {
    return FTPError(L("SCP の転送に失敗しました.", "SCP transfer failed."));
}

FTPError invalidSCPResponse() {
    return FTPError(L("SCP の応答が正しくありません.", "Invalid SCP response."));
}

// The view borrows the memory of the bytes, so they must outlive it.
std::string_view asText(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// chmod reads its mode in base 8, so the number 420 has to go out as "644".
std::string octal(std::uint32_t mode) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, mode, 8).ptr;
    return std::string(digits, end);
}

// A character without a special meaning stands for itself, which covers the escaped space and the
// escaped backslash.
int escapeValue(char c) {
    switch (c) {
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'r':
        return '\r';
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'v':
        return '\v';
    default:
        return static_cast<unsigned char>(c);
    }
}

// A zero byte is scp's go-ahead: it tells the other side that the last step succeeded and the next
// may follow.
void sendZero(SSHProcess& process) {
    static constexpr std::uint8_t zero[1] = {0};
    process.writeAll(zero);
}

// The exit status of a finished stream command; a process that leaves none counts as `missing`.
int finalStatus(SSHProcess& process, int missing) {
    return process.waitExit(std::nullopt).value_or(missing);
}

// The last message of the process becomes the error text; without one, the general SCP failure is
// used.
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
    // Stopping after two fields keeps spaces in the name out of the way: "C0644 1234 my file.txt"
    // yields "C0644" and "1234".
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
    // The size decides how many bytes the download reads, so the whole field must be a
    // non-negative number that fits: "12x", "-5" and an overflowing value are all refused.
    if (error != std::errc() || end != field.data() + field.size() || size < 0) throw invalidSCPResponse();
    return size;
}

} // namespace

Bytes ShellFileOperations::quoted(const Bytes& path) const {
    return SSHPath::shellQuote(remote_.absolutePath(path));
}

Bytes ShellFileOperations::folderPath(const Bytes& path) {
    return remote_.printWorkingFolder("cd " + quoted(path));
}

// The path is appended directly, so the verb must bring its own trailing space, as "mkdir " does.
void ShellFileOperations::pathCommand(std::string_view verb, const Bytes& path) {
    remote_.run(verb + quoted(path), true);
}

void ShellFileOperations::makeDirectory(const Bytes& path) {
    pathCommand("mkdir ", path);
}

void ShellFileOperations::removeDirectory(const Bytes& path) {
    pathCommand("rmdir ", path);
}

// With -f, rm neither asks questions nor fails on a file that is already gone.
void ShellFileOperations::removeFile(const Bytes& path) {
    pathCommand("rm -f ", path);
}

// One command runs per path, in order, so an exception leaves the earlier files deleted and the
// later ones untouched.
void ShellFileOperations::removeFiles(const std::vector<Bytes>& paths) {
    for (const Bytes& path : paths)
        removeFile(path);
}

void ShellFileOperations::rename(const Bytes& from, const Bytes& to) {
    remote_.run("mv " + quoted(from) + " " + quoted(to), true);
}

void ShellFileOperations::chmod(const Bytes& path, std::uint32_t mode) {
    remote_.run("chmod " + octal(mode) + " " + quoted(path), true);
}

std::optional<std::int64_t> ShellFileOperations::size(const Bytes& path) {
    // Redirecting the file into wc makes it print the count alone, without the name. Some systems
    // pad that number with spaces, hence the trimming below.
    const auto result = remote_.run("wc -c < " + quoted(path), false);
    if (result.status != 0) return std::nullopt;
    const std::string text = lossyUTF8(result.output);
    const std::string_view digits = trimmedView(text, whiteSpace);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string ShellFileOperations::touchStamp(Date date) {
    // Rounding down keeps times before 1970 in the right second: half a second before the epoch
    // becomes -1, not 0. Five seconds after it gives the stamp "197001010000.05".
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M.%S", &utc);
    return stamp;
}

// The TZ setting covers just this touch and stops the server from reading the UTC digits in its
// own time zone.
bool ShellFileOperations::setModificationTime(const Bytes& path, Date date) {
    return remote_.run("TZ=UTC0 touch -t " + touchStamp(date) + " " + quoted(path), false).status == 0;
}

std::optional<ShellFileOperations::Date> ShellFileOperations::modificationTime(const Bytes&) {
    return std::nullopt;
}

Bytes ShellFileOperations::listCommand(const Bytes& cwd, bool dotFiles) {
    // -b escapes line breaks and other control bytes, so a hostile name cannot print extra lines.
    return "cd " + SSHPath::shellQuote(cwd) + (dotFiles ? " && LC_ALL=C ls -lab" : " && LC_ALL=C ls -lb");
}

Bytes ShellFileOperations::unescapeListedName(std::string_view name) {
    Bytes bytes;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (name[i] != '\\' || i + 1 == name.size()) {
            bytes.push_back(static_cast<std::uint8_t>(name[i]));
            continue;
        }
        ++i;
        if (name[i] >= '0' && name[i] <= '7') {
            int value = 0;
            // At most three digits belong to one escape, so "\0601" gives "0" followed by "1", and
            // "\303\251" gives the two bytes C3 and A9 in hex.
            for (int digits = 0; digits < 3 && i < name.size() && name[i] >= '0' && name[i] <= '7';
                 ++digits, ++i)
                value = value * 8 + (name[i] - '0');
            // The digit loop ends one past the last digit; stepping back lets the outer loop's
            // increment land on the next character.
            --i;
            bytes.push_back(static_cast<std::uint8_t>(value));
        } else {
            bytes.push_back(static_cast<std::uint8_t>(escapeValue(name[i])));
        }
    }
    return bytes;
}

// Decoding happens twice: first for the whole output, so that the parser has text, then for each
// unescaped name, since bytes written as octal escapes only appear at that point.
std::vector<SSHFileOperations::Entry> ShellFileOperations::list(bool dotFiles, HostType hostType,
                                                                const Decoder& decoder,
                                                                std::vector<std::string>& unsafeNames) {
    const auto output = remote_.run(listCommand(remote_.cwd, dotFiles), true).output;
    std::vector<Entry> result;
    auto items = ListParser::parse(decoder(output), std::chrono::system_clock::now(), hostType, &unsafeNames);
    for (FileItem& item : items) {
        // An escape can spell a "/" or NUL that the listed text did not hold.
        const Bytes name = unescapeListedName(item.name);
        // The name "a\057b" passes the parser as one component but unescapes to "a/b", so it is
        // reported in unsafeNames and left out of the result.
        if (!SafeName::isSingleComponent(asText(name))) {
            SafeName::report(unsafeNames, decoder(name), item.isDirectory);
            continue;
        }
        item.name = decoder(name);
        result.push_back({std::nullopt, std::move(item)});
    }
    return result;
}

// Throwing unwinds through withStreamCommand, whose guard then ends the running client.
void ShellFileOperations::cancelStep() const {
    if (remote_.isCancelled())
        throw FTPError(SessionMessages::transferCancelled.text(), FTPError::Kind::cancelled);
}

void ShellFileOperations::withStreamCommand(const Bytes& command,
                                            const std::function<void(SSHProcess&)>& exchange) {
    auto process = remote_.master()->spawnClient(
        std::nullopt, command, [](const std::string&) {}, remote_.timeout());
    remote_.setActive(process);
    // The guard also runs when the exchange throws, so a cancel or protocol error does not leave
    // the client running. A process that has already exited is not terminated.
    ScopeGuard end([&]() noexcept {
        remote_.setActive(nullptr);
        if (!process->exitStatus()) process->terminate();
    });
    exchange(*process);
}

// The server's scp waits for a zero byte before it starts, after each header and after the data.
// For the header "C0644 600000 a.bin" the loop reads chunks of 262144, 262144 and 75712 bytes, and
// 600000 is returned.
std::int64_t ShellFileOperations::scpDownload(const Bytes& quotedPath, const Consumer& consumer) {
    std::int64_t size = 0;
    withStreamCommand("scp -f " + quotedPath, [&](SSHProcess& process) {
        sendZero(process);
        Bytes line = scpReadLine(process);
        while (!line.empty() && line.front() == 'T') { // times are not kept
            sendZero(process);
            line = scpReadLine(process);
        }
        // In place of a header scp may send an error line; its leading marker is still there, and
        // scpErrorText drops it.
        if (line.empty() || line.front() != 'C') throw FTPError(scpErrorText(line));
        size = headerSize(line);
        std::int64_t remaining = size;
        sendZero(process);
        while (remaining > 0) {
            cancelStep();
            // Asking for no more than what remains leaves the status byte after the data for its
            // own read below.
            const auto count = static_cast<std::size_t>(
                std::min<std::int64_t>(remaining, static_cast<std::int64_t>(chunkSize)));
            const Bytes chunk = process.readExactly(count);
            consumer(chunk);
            remaining -= static_cast<std::int64_t>(count);
        }
        // The status byte after the data is zero when scp read the file without trouble; otherwise
        // the text of an error follows it.
        const Bytes end = process.readExactly(1);
        if (end[0] != 0) throw FTPError(scpErrorText(scpReadLine(process)));
        sendZero(process);
        process.closeInput();
        process.waitExit(scpExitWait);
    });
    return size;
}

void ShellFileOperations::tailDownload(const Bytes& quotedPath, std::int64_t offset,
                                       const Consumer& consumer) {
    // tail counts bytes from 1, so an offset of 100 asks for "+101" and skips exactly the first
    // 100.
    withStreamCommand("tail -c +" + std::to_string(offset + 1) + " " + quotedPath, [&](SSHProcess& process) {
        process.closeInput();
        for (;;) {
            cancelStep();
            const Bytes chunk = process.readSome();
            if (chunk.empty()) break;
            consumer(chunk);
        }
        // An empty read looks the same after a full copy and after a failure, so the exit status
        // decides, and a missing one counts as failure.
        if (finalStatus(process, -1) != 0) throw commandFailure(process);
    });
}

void ShellFileOperations::scpUpload(const Bytes& path, std::int64_t size, const Producer& producer) {
    const Bytes name = SSHPath::lastComponent(path);
    withStreamCommand("scp -t " + SSHPath::shellQuote(path), [&](SSHProcess& process) {
        // scp acknowledges once when it is ready, before any header; reading that byte here keeps
        // later acknowledgements matched to their steps.
        scpReadAck(process);
        process.writeAll("C0644 " + std::to_string(size) + " " + name + "\n");
        scpReadAck(process);
        std::int64_t sent = 0;
        while (sent < size) {
            cancelStep();
            const auto chunk = producer();
            if (chunk.empty()) break;
            // Never more than announced: the excess would be read as the next scp command.
            if (sent + static_cast<std::int64_t>(chunk.size()) > size) throw scpFailed();
            process.writeAll(chunk);
            sent += static_cast<std::int64_t>(chunk.size());
        }
        // When the producer ends early, the server still expects data and would take the closing
        // zero as part of the file, so the transfer is broken off instead.
        if (sent != size) throw scpFailed();
        sendZero(process);
        // This acknowledgement comes after the server has written the file, so an error such as a
        // full disk can still surface here.
        scpReadAck(process);
        process.closeInput();
        process.waitExit(scpExitWait);
    });
}

// No offset reaches the server: cat adds at the file's current end, so the producer must start
// with the byte that belongs there.
void ShellFileOperations::appendUpload(const Bytes& quotedPath, const Producer& producer) {
    withStreamCommand("cat >> " + quotedPath, [&](SSHProcess& process) {
        for (;;) {
            cancelStep();
            const auto chunk = producer();
            if (chunk.empty()) break;
            process.writeAll(chunk);
        }
        // End of input is what lets cat finish; without it the wait for its exit status would not
        // end.
        process.closeInput();
        if (finalStatus(process, 1) != 0) throw commandFailure(process);
    });
}

std::optional<std::int64_t> ShellFileOperations::download(const Bytes& path, std::int64_t offset,
                                                          const Consumer& consumer) {
    // A cancel left over from an earlier operation would otherwise stop this transfer at its first
    // check.
    remote_.clearCancelled();
    if (offset < 1) return scpDownload(quoted(path), consumer);
    // tail tells no size: the file ends where its output does.
    tailDownload(quoted(path), offset, consumer);
    return std::nullopt;
}

void ShellFileOperations::upload(const Bytes& path, std::int64_t offset, bool,
                                 std::optional<std::int64_t> size, const Producer& producer) {
    remote_.clearCancelled();
    if (offset >= 1) return appendUpload(quoted(path), producer);
    // scp's header states the size before any data, so a new upload cannot start without it; an
    // append sends no header and has returned by now.
    if (!size || *size < 0) throw scpFailed();
    // A line break would end the header early and let the rest of the name be read as a command.
    const Bytes absolute = remote_.absolutePath(path);
    const Bytes name = SSHPath::lastComponent(absolute);
    if (std::find_if(name.begin(), name.end(), [](std::uint8_t b) { return b == '\n' || b == '\r'; }) !=
        name.end())
        throw FTPError(L("ファイル名が正しくありません.", "Invalid file name."));
    scpUpload(absolute, *size, producer);
}

// Reading byte by byte stops exactly at the LF, leaving what follows for the next read. The limit
// keeps a stream without an LF from growing the line endlessly: 65536 bytes pass, one more throws.
Bytes ShellFileOperations::scpReadLine(SSHProcess& process) {
    Bytes line;
    for (;;) {
        const Bytes byte = process.readExactly(1);
        if (byte[0] == '\n') return line;
        line.push_back(byte[0]);
        if (line.size() > longestLine) throw invalidSCPResponse();
    }
}

void ShellFileOperations::scpReadAck(SSHProcess& process) {
    const Bytes ack = process.readExactly(1);
    if (ack[0] != 0) throw FTPError(scpErrorText(scpReadLine(process)));
}

// The marker is dropped only if present, because scpReadAck has already consumed it while a line
// read in place of a header still holds it. Byte 1 followed by "no" and plain "no" both give "no";
// blank text gives the general failure message.
std::string ShellFileOperations::scpErrorText(const Bytes& line) {
    std::span<const std::uint8_t> text = line;
    if (!text.empty() && (text[0] == 1 || text[0] == 2)) text = text.subspan(1);
    const std::string decoded = lossyUTF8(text);
    const std::string_view trimmedText = trimmedView(decoded, whiteSpace);
    if (trimmedText.empty()) return scpFailed().message();
    return std::string(trimmedText);
}

} // namespace qarvo
