#pragma once
// The file operations of an SSH session in SCP mode: one remote shell command each through the
// account's master, and scp on the server for the bytes of a file (source mode "scp -f", sink mode
// "scp -t"), or "tail -c +N" and "cat >>" to resume. Every shell path is absolute and quoted, so
// no name can be read as an option or as more of the command; each streaming command runs its own
// client ssh, registered so that a cancel can end it.
#include "SSH/SSHFileOperations.h"

#include <string_view>

namespace qarvo {

class SSHProcess;
class SSHRemote;

class ShellFileOperations : public SSHFileOperations {
public:
    static constexpr std::size_t chunkSize = 262144;
    static constexpr std::size_t longestLine = 65536;

    explicit ShellFileOperations(SSHRemote& remote) : remote_(remote) {}

    Bytes folderPath(const Bytes& path) override;
    void makeDirectory(const Bytes& path) override;
    void removeDirectory(const Bytes& path) override;
    void removeFile(const Bytes& path) override;
    void removeFiles(const std::vector<Bytes>& paths) override;
    void rename(const Bytes& from, const Bytes& to) override;
    void chmod(const Bytes& path, std::uint32_t mode) override;
    std::optional<std::int64_t> size(const Bytes& path) override;
    bool setModificationTime(const Bytes& path, Date date) override;
    // The shell has no portable way to print it: none.
    std::optional<Date> modificationTime(const Bytes& path) override;
    std::vector<Entry> list(bool dotFiles, HostType hostType, const Decoder& decoder,
                            std::vector<std::string>& unsafeNames) override;
    std::optional<std::int64_t> download(const Bytes& path, std::int64_t offset,
                                         const Consumer& consumer) override;
    void upload(const Bytes& path, std::int64_t offset, bool truncate, std::optional<std::int64_t> size,
                const Producer& producer) override;
    bool announcesSize() const override { return true; }

    // "yyyyMMddHHmm.ss" in UTC, as "touch -t" reads it under TZ=UTC0.
    static std::string touchStamp(Date date);
    // A name as "ls -b" prints it, back to its bytes: "\ " is a space, "\n" a line feed, "\ooo"
    // an octal byte, "\\" a backslash.
    static Bytes unescapeListedName(std::string_view name);
    static Bytes listCommand(const Bytes& cwd, bool dotFiles);

    // One LF-terminated line of the scp stream, without the LF.
    static Bytes scpReadLine(SSHProcess& process);
    // Passes on acknowledgement 0; any other byte is followed by an error line, which is thrown.
    static void scpReadAck(SSHProcess& process);
    // The text of an scp error line: its 1 or 2 marker dropped, trimmed, never empty.
    static std::string scpErrorText(const Bytes& line);

private:
    Bytes quoted(const Bytes& path) const;
    void pathCommand(std::string_view verb, const Bytes& path);
    // Starts one client ssh for the command, registers it for cancelling, runs the exchange, and on
    // every way out unregisters it and ends it if it still runs.
    void withStreamCommand(const Bytes& command, const std::function<void(SSHProcess&)>& exchange);
    void cancelStep() const;
    // Returns the size of scp's header.
    std::int64_t scpDownload(const Bytes& quotedPath, const Consumer& consumer);
    void tailDownload(const Bytes& quotedPath, std::int64_t offset, const Consumer& consumer);
    void scpUpload(const Bytes& path, std::int64_t size, const Producer& producer);
    void appendUpload(const Bytes& quotedPath, const Producer& producer);

    SSHRemote& remote_;
};

} // namespace qarvo
