#pragma once
// The entries of an SSH session's current folder: built from the attribute records of an SFTP
// folder read, or parsed from the remote "ls" on an SCP session. A name that is not one path
// component ("/" or NUL in it, ".", "..", empty) never reaches the caller.
#include "Platform/Bytes.h"
#include "SSH/SFTPSession.h"
#include "Settings/HostType.h"
#include "Text/FileItem.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class SSHRemote;

struct SSHListing {
    // Listing output in the host's code to text.
    using Decoder = std::function<std::string(const Bytes&)>;

    struct Entry {
        // SFTP: the name exactly as the server sent it, for the caller to decode (item.name is
        // empty). Shell: none, and item.name holds the decoded name.
        std::optional<Bytes> rawName;
        FileItem item;
    };

    static std::vector<Entry> list(SSHRemote& remote, bool dotFiles, HostType hostType,
                                   const Decoder& decoder);

    // One SFTP record as an entry; a link's target attributes, when known, decide folder and size.
    static FileItem sftpItem(const SFTPSession::Entry& entry, const std::optional<SFTPAttrs>& linkTarget);
    // A name as "ls -b" prints it, back to its bytes: "\ " is a space, "\n" a line feed, "\ooo"
    // an octal byte, "\\" a backslash.
    static Bytes unescapeListedName(std::string_view name);
    static Bytes shellCommand(const Bytes& cwd, bool dotFiles);

private:
    static std::vector<Entry> listSFTP(SSHRemote& remote, SFTPSession& sftp, bool dotFiles);
    static std::vector<Entry> listShell(SSHRemote& remote, bool dotFiles, HostType hostType,
                                        const Decoder& decoder);
};

} // namespace qarvo
