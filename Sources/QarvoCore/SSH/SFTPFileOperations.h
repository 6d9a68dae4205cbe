#pragma once
// The file operations of an SSH session in SFTP mode: one request (or one pipelined transfer) on
// the session's SFTP channel each. A channel that a cancel ended is never taken for SCP mode: the
// operation fails as cancelled and the session opens a new channel for the next one.
#include "SSH/SSHFileOperations.h"

namespace qarvo {

class SFTPChannelUse;
class SSHRemote;

class SFTPFileOperations : public SSHFileOperations {
public:
    explicit SFTPFileOperations(SSHRemote& remote) : remote_(remote) {}

    Bytes folderPath(const Bytes& path) override;
    void makeDirectory(const Bytes& path) override;
    void removeDirectory(const Bytes& path) override;
    void removeFile(const Bytes& path) override;
    void removeFiles(const std::vector<Bytes>& paths) override;
    void rename(const Bytes& from, const Bytes& to) override;
    void chmod(const Bytes& path, std::uint32_t mode) override;
    std::optional<std::int64_t> size(const Bytes& path) override;
    bool setModificationTime(const Bytes& path, Date date) override;
    void stampModificationTime(const Bytes& path, Date date) override;
    std::optional<Date> modificationTime(const Bytes& path) override;
    std::vector<Entry> list(bool dotFiles, HostType hostType, const Decoder& decoder,
                            std::vector<std::string>& unsafeNames) override;
    std::optional<std::int64_t> download(const Bytes& path, std::int64_t offset,
                                         const Consumer& consumer) override;
    void upload(const Bytes& path, std::int64_t offset, bool truncate, std::optional<std::int64_t> size,
                const Producer& producer) override;
    bool announcesSize() const override { return false; }

    // One SFTP record as an item; a link's target attributes, when known, decide folder and size.
    static FileItem listedItem(const SFTPSession::Entry& entry, const std::optional<SFTPAttrs>& linkTarget);
    // The seconds an SFTP time field can carry: before 1970 is 0, past 2106 the last second.
    static std::uint32_t sftpSeconds(Date date);

private:
    // Runs the work on the session's channel, held to the work's end.
    void onChannel(const std::function<void(SFTPSession&)>& work);
    void pathRequest(const Bytes& path, SFTPPacket::Type type);
    std::uint32_t sendTimes(SFTPSession& sftp, const Bytes& path, Date date);

    SSHRemote& remote_;
};

} // namespace qarvo
