/*
 * Carries out the file operations of a session over its SFTP channel. Paths are made absolute
 * through the remote, then onChannel holds the channel for one piece of work, which sends requests
 * and matches replies to them by id. The work returns nothing, so results leave it through
 * captured locals, and a refusal by the server leaves it as an exception. Transfers first clear
 * the remote's cancel state and then poll it while they run.
 */
#include "SSH/SFTPFileOperations.h"

#include "Platform/SafeName.h"
#include "SSH/LossyUTF8.h"
#include "SSH/SFTPChannelUse.h"
#include "SSH/SSHRemote.h"
#include "Session/FTPError.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"

#include <deque>
#include <exception>
#include <string_view>
#include <tuple>

namespace qarvo {
namespace {

// A view of the same bytes, neither copied nor decoded; it must not outlive them.
std::string_view asText(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The third space-separated field of the long name: the owner in "perms links owner group ...".
std::string ownerField(const Bytes& longName) {
    // The views below point into this string, so it has to stay a named local until the owner is
    // copied out.
    const std::string text = lossyUTF8(longName);
    std::string_view rest = text;
    // For "-rw-r--r-- 1 ann staff" the first two rounds skip the permissions and the link count,
    // and field 2 returns "ann". A run of spaces counts as one separator, and a text with fewer
    // than three fields gives an empty owner.
    for (int field = 0;; ++field) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) return {};
        rest.remove_prefix(start);
        const auto end = rest.find(' ');
        if (field == 2) return std::string(rest.substr(0, end));
        if (end == std::string_view::npos) return {};
        rest.remove_prefix(end);
    }
}

} // namespace

void SFTPFileOperations::onChannel(const std::function<void(SFTPSession&)>& work) {
    auto use = SFTPChannelUse::open(remote_);
    if (!use) throw FTPError(SessionMessages::transferCancelled.text(), FTPError::Kind::cancelled);
    use->run(work);
}

Bytes SFTPFileOperations::folderPath(const Bytes& path) {
    const Bytes target = remote_.absolutePath(path);
    Bytes canonical;
    SFTPAttrs attrs;
    // The stat follows links, so a link to a folder is accepted, and the path handed back is the
    // server's realpath answer rather than the one asked for.
    onChannel([&](SFTPSession& sftp) { std::tie(canonical, attrs) = sftp.realpathAndStat(target); });
    if (!attrs.isDirectory()) throw FTPError(L("フォルダではありません.", "Not a folder."));
    return canonical;
}

void SFTPFileOperations::pathRequest(const Bytes& path, SFTPPacket::Type type) {
    const Bytes target = remote_.absolutePath(path);
    onChannel([&](SFTPSession& sftp) {
        // MKDIR carries an attribute block after the path, here one with no flag set; RMDIR and
        // REMOVE carry the path alone.
        sftp.simpleRequest(type == SFTPPacket::mkdir ? sftp.sendRequestWithEmptyAttrs(type, target)
                                                     : sftp.sendRequest(type, target));
    });
}

void SFTPFileOperations::makeDirectory(const Bytes& path) {
    pathRequest(path, SFTPPacket::mkdir);
}

void SFTPFileOperations::removeDirectory(const Bytes& path) {
    pathRequest(path, SFTPPacket::rmdir);
}

void SFTPFileOperations::removeFile(const Bytes& path) {
    pathRequest(path, SFTPPacket::remove);
}

// A folder of small files is removed at one round trip per window, not per file.
void SFTPFileOperations::removeFiles(const std::vector<Bytes>& paths) {
    onChannel([&](SFTPSession& sftp) {
        std::deque<std::uint32_t> pending;
        std::exception_ptr failure;
        std::size_t sent = 0;
        for (;;) {
            // After the first refusal nothing more is sent, but requests already out are still
            // awaited so that their replies are not left for a later operation. With a window of
            // 4, a refusal of the first file still collects the answers for the next three, which
            // may well be removed, and the fifth is never asked for.
            for (; !failure && sent < paths.size() && pending.size() < SFTPSession::statWindow; ++sent)
                pending.push_back(sftp.sendRequest(SFTPPacket::remove, remote_.absolutePath(paths[sent])));
            if (pending.empty()) break;
            const std::uint32_t id = pending.front();
            pending.pop_front();
            try {
                sftp.simpleRequest(id);
            } catch (const SFTPStatusError&) {
                // Only the first refusal is kept for the caller. Other exceptions, such as a
                // closed pipe, are not caught here and end the loop at once.
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
    });
}

void SFTPFileOperations::rename(const Bytes& from, const Bytes& to) {
    const Bytes oldPath = remote_.absolutePath(from);
    const Bytes newPath = remote_.absolutePath(to);
    onChannel([&](SFTPSession& sftp) {
        sftp.simpleRequest(sftp.sendRequest(SFTPPacket::rename, oldPath, newPath));
    });
}

void SFTPFileOperations::chmod(const Bytes& path, std::uint32_t mode) {
    const Bytes target = remote_.absolutePath(path);
    onChannel([&](SFTPSession& sftp) {
        // Permissions are the only field set, so the request says nothing about size or times.
        sftp.simpleRequest(sftp.sendRequest(SFTPPacket::setstat, target, SFTPAttrs{.permissions = mode}));
    });
}

std::optional<std::int64_t> SFTPFileOperations::size(const Bytes& path) {
    const Bytes target = remote_.absolutePath(path);
    SFTPAttrs attrs;
    onChannel([&](SFTPSession& sftp) { attrs = sftp.stat(target, true); });
    if (attrs.sizeBeyondRange && remote_.log())
        remote_.log()(LogKind::error, L("サーバーの示したサイズはファイルの大きさとして扱えません.",
                                        "The server's size is beyond any file's; it is not used."));
    return attrs.size;
}

std::uint32_t SFTPFileOperations::sftpSeconds(Date date) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
    if (seconds < 0) return 0;
    // Without this limit the cast would wrap: 4294967296 would be sent as 0, which is 1970.
    if (seconds > 0xFFFFFFFFLL) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(seconds);
}

// Sends the request and returns its id without waiting. The caller must either wait for that id or
// discard it, or the session would go on expecting someone to collect the reply. The access time
// is set to the same second as the modification time.
std::uint32_t SFTPFileOperations::sendTimes(SFTPSession& sftp, const Bytes& path, Date date) {
    const std::uint32_t seconds = sftpSeconds(date);
    return sftp.sendRequest(SFTPPacket::setstat, remote_.absolutePath(path),
                            SFTPAttrs{.mtime = seconds, .atime = seconds});
}

bool SFTPFileOperations::setModificationTime(const Bytes& path, Date date) {
    onChannel([&](SFTPSession& sftp) { sftp.simpleRequest(sendTimes(sftp, path, date)); });
    // A refusal has already thrown by now, so reaching this line means the server accepted the
    // time.
    return true;
}

void SFTPFileOperations::stampModificationTime(const Bytes& path, Date date) {
    // Costs no round trip: the reply is dropped when it arrives, so a refusal by the server goes
    // unnoticed, unlike in setModificationTime.
    onChannel([&](SFTPSession& sftp) { sftp.discard(sendTimes(sftp, path, date)); });
}

std::optional<SFTPFileOperations::Date> SFTPFileOperations::modificationTime(const Bytes& path) {
    const Bytes target = remote_.absolutePath(path);
    std::optional<std::uint32_t> mtime;
    onChannel([&](SFTPSession& sftp) { mtime = sftp.stat(target, true).mtime; });
    if (!mtime) return std::nullopt;
    return Date(std::chrono::seconds(*mtime));
}

FileItem SFTPFileOperations::listedItem(const SFTPSession::Entry& entry,
                                        const std::optional<SFTPAttrs>& linkTarget) {
    const SFTPAttrs& attrs = entry.attrs;
    FileItem item;
    item.isLink = attrs.isLink();
    item.isDirectory = attrs.isDirectory();
    std::optional<std::int64_t> size = attrs.size;
    if (item.isLink && linkTarget) {
        item.isDirectory = linkTarget->isDirectory();
        // The target's size only fills a gap: a link listed with its own size of 11 keeps 11 even
        // if the target holds 4096 bytes.
        if (!size) size = linkTarget->size;
    }
    // -1 stands for no size, both for folders and for files whose size the server did not tell.
    item.size = item.isDirectory ? -1 : size.value_or(-1);
    if (attrs.mtime) item.date = std::chrono::sys_seconds(std::chrono::seconds(*attrs.mtime));
    item.hasTime = true;
    // Keeps the mode bits and drops the file type: 0100644 becomes 0644.
    if (attrs.permissions) item.permissions = *attrs.permissions & 07777;
    item.owner = ownerField(entry.longName);
    return item;
}

std::vector<SSHFileOperations::Entry> SFTPFileOperations::list(bool dotFiles, HostType,
                                                               const Decoder& decoder,
                                                               std::vector<std::string>& unsafeNames) {
    std::vector<Entry> result;
    onChannel([&](SFTPSession& sftp) {
        std::vector<SFTPSession::Entry> entries;
        std::vector<Bytes> links;
        for (auto& entry : sftp.readDirectory(remote_.cwd)) {
            // The dot test below calls front(), so it relies on this check to keep empty names
            // out.
            if (!SafeName::isSingleComponent(asText(entry.name))) {
                SafeName::report(unsafeNames, decoder(entry.name), entry.attrs.isDirectory());
                continue;
            }
            if (!dotFiles && entry.name.front() == '.') continue;
            // The path is built before the entry is moved from on the next line.
            if (entry.attrs.isLink()) links.push_back(remote_.absolutePath(entry.name));
            entries.push_back(std::move(entry));
        }
        // The targets are asked all at once: one round trip per link made a folder of links slow.
        // A dangling link gets none and stays a link with its own attributes.
        const auto targets = sftp.statAll(links, true);
        // The targets are in the order of the links, so this index advances on link entries only:
        // in file, link, file, link the last entry takes targets[1].
        std::size_t link = 0;
        for (const auto& entry : entries)
            result.push_back(
                {entry.name, listedItem(entry, entry.attrs.isLink() ? targets[link++] : std::nullopt)});
    });
    return result;
}

std::optional<std::int64_t> SFTPFileOperations::download(const Bytes& path, std::int64_t offset,
                                                         const Consumer& consumer) {
    // A cancel left over from an earlier operation would otherwise stop this one at its first
    // check.
    remote_.clearCancelled();
    const Bytes absolute = remote_.absolutePath(path);
    std::optional<std::int64_t> size;
    onChannel([&](SFTPSession& sftp) {
        size = sftp.download(absolute, offset, consumer, [this] { return remote_.isCancelled(); });
    });
    // Empty when the server told no usable size; when it told one and fewer bytes came, the
    // session has already thrown.
    return size;
}

// The total size is ignored because each WRITE carries its own offset and length; the file ends
// where the producer returns an empty chunk.
void SFTPFileOperations::upload(const Bytes& path, std::int64_t offset, bool truncate,
                                std::optional<std::int64_t>, const Producer& producer) {
    remote_.clearCancelled();
    const Bytes absolute = remote_.absolutePath(path);
    onChannel([&](SFTPSession& sftp) {
        sftp.upload(absolute, offset, truncate, producer, [this] { return remote_.isCancelled(); });
    });
}

} // namespace qarvo
