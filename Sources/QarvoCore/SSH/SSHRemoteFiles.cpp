/*
 * Carries out file commands for a session by one of two routes. A command asks
 * SFTPChannelUse::open for the channel and, if it gets one, sends its requests inside run;
 * otherwise it builds a shell command line with quoted paths for SSHRemote::run. Relative paths
 * are resolved against remote.cwd, which changeDirectory replaces only after the server has
 * confirmed the new folder. Shell commands run with check set throw on a nonzero status, while
 * size and setModificationTime pass false and turn the status into their return value.
 */
#include "SSH/SSHRemoteFiles.h"

#include "SSH/LossyUTF8.h"
#include "SSH/SFTPChannelUse.h"
#include "SSH/SFTPSession.h"
#include "SSH/SSHPath.h"
#include "SSH/SSHRemote.h"
#include "Session/FTPError.h"
#include "Settings/AppLanguage.h"

#include <charconv>
#include <ctime>

namespace qarvo {

namespace {

Bytes quotedPath(const SSHRemote& remote, const Bytes& path) {
    return SSHPath::shellQuote(SSHRemoteFiles::absolutePath(remote, path));
}

// Mode bits as the octal text chmod expects: decimal 420 becomes "644". A 32-bit value needs at
// most 11 octal digits, so the buffer is large enough; to_chars writes no terminator, so the
// string is built from the range.
std::string octal(std::uint32_t mode) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, mode, 8).ptr;
    return std::string(digits, end);
}

// The result is a view into the argument, so the text behind it must outlive the result. Blank
// text gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

Bytes SSHRemoteFiles::absolutePath(const SSHRemote& remote, const Bytes& path) {
    return SSHPath::absolute(remote.cwd, path);
}

void SSHRemoteFiles::changeDirectory(SSHRemote& remote, const Bytes& path) {
    const Bytes target = absolutePath(remote, path);
    if (auto use = SFTPChannelUse::open(remote)) {
        Bytes canonical;
        SFTPAttrs attrs;
        // Both results live outside the lambda, so the folder test and the change of cwd happen
        // only once both requests have succeeded; an exception leaves cwd as it was.
        use->run([&](SFTPSession& sftp) {
            canonical = sftp.realpath(target);
            attrs = sftp.stat(canonical, true);
        });
        if (!attrs.isDirectory()) throw FTPError(L("フォルダではありません.", "Not a folder."));
        remote.cwd = canonical;
        return;
    }
    // The assignment comes after the call returns, so a failing cd throws and the old folder stays
    // current.
    remote.cwd = remote.printWorkingFolder("cd " + SSHPath::shellQuote(target));
}

// The shared body of mkdir, rmdir and remove. The verb must end in a space, because the quoted
// path is appended directly to it.
void SSHRemoteFiles::pathRequest(SSHRemote& remote, const Bytes& path, std::uint8_t sftpType,
                                 std::string_view verb) {
    const Bytes target = absolutePath(remote, path);
    if (auto use = SFTPChannelUse::open(remote)) {
        use->run([&](SFTPSession& sftp) {
            const auto type = static_cast<SFTPPacket::Type>(sftpType);
            // An SFTP mkdir request carries an attribute block after the path, while rmdir and
            // remove carry the path alone.
            sftp.simpleRequest(type == SFTPPacket::mkdir ? sftp.sendRequestWithEmptyAttrs(type, target)
                                                         : sftp.sendRequest(type, target));
        });
        return;
    }
    remote.run(verb + SSHPath::shellQuote(target), true);
}

void SSHRemoteFiles::makeDirectory(SSHRemote& remote, const Bytes& path) {
    pathRequest(remote, path, SFTPPacket::mkdir, "mkdir ");
}

void SSHRemoteFiles::removeDirectory(SSHRemote& remote, const Bytes& path) {
    pathRequest(remote, path, SFTPPacket::rmdir, "rmdir ");
}

void SSHRemoteFiles::removeFile(SSHRemote& remote, const Bytes& path) {
    pathRequest(remote, path, SFTPPacket::remove, "rm -f ");
}

void SSHRemoteFiles::rename(SSHRemote& remote, const Bytes& from, const Bytes& to) {
    // Both names are resolved against the current folder, so a relative target does not depend on
    // the folder of the source.
    const Bytes oldPath = absolutePath(remote, from);
    const Bytes newPath = absolutePath(remote, to);
    if (auto use = SFTPChannelUse::open(remote)) {
        use->run([&](SFTPSession& sftp) {
            sftp.simpleRequest(sftp.sendRequest(SFTPPacket::rename, oldPath, newPath));
        });
        return;
    }
    remote.run("mv " + SSHPath::shellQuote(oldPath) + " " + SSHPath::shellQuote(newPath), true);
}

void SSHRemoteFiles::chmod(SSHRemote& remote, const Bytes& path, std::uint32_t mode) {
    const Bytes target = absolutePath(remote, path);
    if (auto use = SFTPChannelUse::open(remote)) {
        use->run([&](SFTPSession& sftp) {
            sftp.simpleRequest(sftp.sendRequest(SFTPPacket::setstat, target, SFTPAttrs{.permissions = mode}));
        });
        return;
    }
    remote.run("chmod " + octal(mode) + " " + SSHPath::shellQuote(target), true);
}

std::optional<std::int64_t> SSHRemoteFiles::size(SSHRemote& remote, const Bytes& path) {
    if (auto use = SFTPChannelUse::open(remote)) {
        std::optional<std::int64_t> result;
        use->run([&](SFTPSession& sftp) { result = sftp.stat(absolutePath(remote, path), true).size; });
        return result;
    }
    // Reading from redirected input keeps the file name out of the output of wc, leaving just the
    // count and possibly some padding.
    const auto result = remote.run("wc -c < " + quotedPath(remote, path), false);
    if (result.status != 0) return std::nullopt;
    const std::string text = lossyUTF8(result.output);
    const std::string_view digits = trimmed(text);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole trimmed text has to be a number: "1024" gives 1024, while "12 x" stops at the
    // space and gives none.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::uint32_t SSHRemoteFiles::sftpSeconds(Date date) {
    // Rounding goes towards the earlier second, so half a second before 1970 counts as -1 and is
    // clamped to 0.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
    if (seconds < 0) return 0;
    if (seconds > 0xFFFFFFFFLL) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(seconds);
}

// Five seconds after the start of 1970 gives "197001010000.05". Fractions of a second are dropped
// first, as the format has no place for them.
std::string SSHRemoteFiles::touchStamp(Date date) {
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(date));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M.%S", &utc);
    return stamp;
}

bool SSHRemoteFiles::setModificationTime(SSHRemote& remote, const Bytes& path, Date date) {
    const Bytes target = absolutePath(remote, path);
    if (auto use = SFTPChannelUse::open(remote)) {
        const std::uint32_t seconds = sftpSeconds(date);
        use->run([&](SFTPSession& sftp) {
            // Both times are set together because the SFTP attribute block carries them as a pair
            // under one flag.
            sftp.simpleRequest(
                sftp.sendRequest(SFTPPacket::setstat, target, SFTPAttrs{.mtime = seconds, .atime = seconds}));
        });
        return true;
    }
    return remote.run("TZ=UTC0 touch -t " + touchStamp(date) + " " + SSHPath::shellQuote(target), false)
               .status == 0;
}

std::optional<SSHRemoteFiles::Date> SSHRemoteFiles::modificationTime(SSHRemote& remote, const Bytes& path) {
    auto use = SFTPChannelUse::open(remote);
    // There is no shell route here, so a session without a channel gives none.
    if (!use) return std::nullopt;
    std::optional<std::uint32_t> mtime;
    use->run([&](SFTPSession& sftp) { mtime = sftp.stat(absolutePath(remote, path), true).mtime; });
    if (!mtime) return std::nullopt;
    return Date(std::chrono::seconds(*mtime));
}

} // namespace qarvo
