/*
 * Builds the entries of the current folder along one of two paths: from the attribute records of
 * an SFTP session when a channel for one can be opened, else by running "ls" on the host and
 * parsing its text. The SFTP path reads the folder, filters the names, asks for the targets of the
 * links in one batch and merges each target into its link's entry. The shell path decodes the
 * whole output so that it can be parsed, then takes each name back to bytes and decodes it again.
 * Both check a name before an entry is made from it.
 */
#include "SSH/SSHListing.h"

#include "Platform/SafeName.h"
#include "SSH/LossyUTF8.h"
#include "SSH/SFTPChannelUse.h"
#include "SSH/SSHPath.h"
#include "SSH/SSHRemote.h"
#include "SSH/SSHRemoteFiles.h"
#include "Text/ListParser.h"

#include <chrono>

namespace qarvo {

namespace {

std::string_view asText(const Bytes& bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The third space-separated field of the long name: the owner in "perms links owner group ...".
std::string ownerField(const Bytes& longName) {
    const std::string text = lossyUTF8(longName);
    std::string_view rest = text;
    for (int field = 0;; ++field) {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) return {};
        rest.remove_prefix(start);
        const auto end = rest.find(' ');
        // Tested before the missing-space case below, because an owner that ends the text is still
        // an owner: substr with npos runs to the end.
        if (field == 2) return std::string(rest.substr(0, end));
        if (end == std::string_view::npos) return {};
        rest.remove_prefix(end);
    }
}

// Anything without a special meaning stands for itself, which covers the escaped space and the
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

} // namespace

Bytes SSHListing::shellCommand(const Bytes& cwd, bool dotFiles) {
    // -b escapes line breaks and other control bytes, so a hostile name cannot print extra lines.
    return "cd " + SSHPath::shellQuote(cwd) + (dotFiles ? " && LC_ALL=C ls -lab" : " && LC_ALL=C ls -lb");
}

Bytes SSHListing::unescapeListedName(std::string_view name) {
    Bytes bytes;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A backslash that ends the name has nothing to escape and is kept as a plain byte.
        if (name[i] != '\\' || i + 1 == name.size()) {
            bytes.push_back(static_cast<std::uint8_t>(name[i]));
            continue;
        }
        ++i;
        if (name[i] >= '0' && name[i] <= '7') {
            int value = 0;
            // Takes three octal digits at most, so a digit of the name itself may follow: "\3431"
            // gives 3, 28, 227, thus the byte 0xE3, and then the character "1".
            for (int digits = 0; digits < 3 && i < name.size() && name[i] >= '0' && name[i] <= '7';
                 ++digits, ++i)
                value = value * 8 + (name[i] - '0');
            // The digit loop stops one past the last digit and the outer loop steps on once more;
            // without this the character after the escape would be lost.
            --i;
            bytes.push_back(static_cast<std::uint8_t>(value));
        } else {
            bytes.push_back(static_cast<std::uint8_t>(escapeValue(name[i])));
        }
    }
    return bytes;
}

FileItem SSHListing::sftpItem(const SFTPSession::Entry& entry, const std::optional<SFTPAttrs>& linkTarget) {
    const SFTPAttrs& attrs = entry.attrs;
    FileItem item;
    item.isLink = attrs.isLink();
    item.isDirectory = attrs.isDirectory();
    std::optional<std::int64_t> size = attrs.size;
    if (item.isLink && linkTarget) {
        item.isDirectory = linkTarget->isDirectory();
        if (!size) size = linkTarget->size;
    }
    // A size of -1 stands for a folder as well as for a size the server did not give.
    item.size = item.isDirectory ? -1 : size.value_or(-1);
    if (attrs.mtime) item.date = std::chrono::sys_seconds(std::chrono::seconds(*attrs.mtime));
    item.hasTime = true;
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100644 becomes 0644.
    if (attrs.permissions) item.permissions = *attrs.permissions & 07777;
    item.owner = ownerField(entry.longName);
    return item;
}

std::vector<SSHListing::Entry> SSHListing::listSFTP(SSHRemote& remote, SFTPSession& sftp, bool dotFiles) {
    std::vector<SFTPSession::Entry> entries;
    for (auto& entry : sftp.readDirectory(remote.cwd)) {
        // Has to come before the dot test: it refuses the empty name, on which front() would be
        // undefined.
        if (!SafeName::isSingleComponent(asText(entry.name))) continue;
        if (!dotFiles && entry.name.front() == '.') continue;
        entries.push_back(std::move(entry));
    }
    // A link's target decides whether it shows as a folder; the targets are asked all at once,
    // and a dangling link stays a link with its own attributes.
    std::vector<Bytes> linkPaths;
    for (const auto& entry : entries)
        if (entry.attrs.isLink()) linkPaths.push_back(SSHRemoteFiles::absolutePath(remote, entry.name));
    const auto targets = sftp.statAll(linkPaths, true);
    std::vector<Entry> result;
    result.reserve(entries.size());
    // Moves on at links alone, in the order in which linkPaths was filled, so entries must not be
    // filtered or sorted between the two loops.
    auto target = targets.begin();
    for (const auto& entry : entries)
        result.push_back({entry.name, sftpItem(entry, entry.attrs.isLink() ? *target++ : std::nullopt)});
    return result;
}

std::vector<SSHListing::Entry> SSHListing::listShell(SSHRemote& remote, bool dotFiles, HostType hostType,
                                                     const Decoder& decoder) {
    const auto output = remote.run(shellCommand(remote.cwd, dotFiles), true).output;
    std::vector<Entry> result;
    for (FileItem& item : ListParser::parse(decoder(output), std::chrono::system_clock::now(), hostType)) {
        // The escapes are plain ASCII and pass through the first decoding; the name's real bytes
        // exist from here on, hence the second decoding below.
        const Bytes name = unescapeListedName(item.name);
        // Checked after unescaping, since "\057" turns into "/" (5 * 8 + 7 = 47) and would not be
        // seen in the escaped form.
        if (!SafeName::isSingleComponent(asText(name))) continue;
        item.name = decoder(name);
        result.push_back({std::nullopt, std::move(item)});
    }
    return result;
}

std::vector<SSHListing::Entry> SSHListing::list(SSHRemote& remote, bool dotFiles, HostType hostType,
                                                const Decoder& decoder) {
    if (auto use = SFTPChannelUse::open(remote)) {
        std::vector<Entry> result;
        use->run([&](SFTPSession& sftp) { result = listSFTP(remote, sftp, dotFiles); });
        return result;
    }
    return listShell(remote, dotFiles, hostType, decoder);
}

} // namespace qarvo
