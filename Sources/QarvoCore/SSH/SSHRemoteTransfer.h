#pragma once
// Moves one file's bytes between an SSH session and a caller's consumer or producer: through the
// pipelined SFTP transfers when the session has an SFTP channel, otherwise through scp on the
// server (source mode "scp -f", sink mode "scp -t"), or "tail -c +N" and "cat >>" to resume.
// Each scp-side transfer runs its own client ssh, registered so that a cancel can end it.
#include "Platform/Bytes.h"
#include "SSH/SFTPSession.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qarvo {

class SSHProcess;
class SSHRemote;

struct SSHRemoteTransfer {
    using Consumer = SFTPSession::Consumer;
    using Producer = SFTPSession::Producer;

    static constexpr std::size_t chunkSize = 262144;
    static constexpr std::size_t longestLine = 65536;

    // Hands the file from `offset` on to the consumer, in order.
    static void download(SSHRemote& remote, const Bytes& path, std::int64_t offset, const Consumer& consumer);
    // Writes the producer's bytes from `offset` on. scp needs the size up front and never sends
    // more or fewer bytes than it announced; SFTP ignores it.
    static void upload(SSHRemote& remote, const Bytes& path, std::int64_t offset, bool truncate,
                       std::optional<std::int64_t> size, const Producer& producer);

    // One LF-terminated line of the scp stream, without the LF.
    static Bytes scpReadLine(SSHProcess& process);
    // Passes on acknowledgement 0; any other byte is followed by an error line, which is thrown.
    static void scpReadAck(SSHProcess& process);
    // The text of an scp error line: its 1 or 2 marker dropped, trimmed, never empty.
    static std::string scpErrorText(const Bytes& line);
};

} // namespace qarvo
