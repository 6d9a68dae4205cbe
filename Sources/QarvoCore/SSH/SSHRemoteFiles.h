#pragma once
// The file commands of an SSH session: one SFTP request when the session has an SFTP channel,
// otherwise one remote shell command through the account's master. Paths are bytes in the host's
// file-name code, relative ones taken from the session's current folder; every shell path is
// absolute and quoted, so no name can be read as an option or as more of the command.
#include "Platform/Bytes.h"
#include "SSH/SFTPAttrs.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace qarvo {

class SSHRemote;

struct SSHRemoteFiles {
    using Date = std::chrono::system_clock::time_point;

    static Bytes absolutePath(const SSHRemote& remote, const Bytes& path);

    // Enters the folder and sets the session's cwd to the server's spelling of it; "Not a folder."
    // for anything that is not one (a link to a folder counts as the folder).
    static void changeDirectory(SSHRemote& remote, const Bytes& path);
    static void makeDirectory(SSHRemote& remote, const Bytes& path);
    static void removeDirectory(SSHRemote& remote, const Bytes& path);
    // Over the shell a missing file is no error ("rm -f"); over SFTP it is the server's.
    static void removeFile(SSHRemote& remote, const Bytes& path);
    static void rename(SSHRemote& remote, const Bytes& from, const Bytes& to);
    static void chmod(SSHRemote& remote, const Bytes& path, std::uint32_t mode);
    // The file's size, following links; none when the server gives none (over the shell, also
    // when the command fails).
    static std::optional<std::int64_t> size(SSHRemote& remote, const Bytes& path);
    // Sets access and modification time. Over SFTP a refusal throws; over the shell it gives false.
    static bool setModificationTime(SSHRemote& remote, const Bytes& path, Date date);
    // The modification time over SFTP (links followed); none on an SCP session or without one.
    static std::optional<Date> modificationTime(SSHRemote& remote, const Bytes& path);

    // "yyyyMMddHHmm.ss" in UTC, as "touch -t" reads it under TZ=UTC0.
    static std::string touchStamp(Date date);
    // The seconds an SFTP time field can carry: before 1970 is 0, past 2106 the last second.
    static std::uint32_t sftpSeconds(Date date);

private:
    static void pathRequest(SSHRemote& remote, const Bytes& path, std::uint8_t sftpType,
                            std::string_view verb);
};

} // namespace qarvo
