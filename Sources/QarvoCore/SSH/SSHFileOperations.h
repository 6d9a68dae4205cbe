#pragma once
// The file commands, folder listing and byte streams of an SSH session, one implementation per
// mode chosen when the session starts: SFTP requests on the session's channel, or remote shell
// commands and scp through the account's master. Paths are bytes in the host's file-name code,
// relative ones taken from the session's current folder.
#include "Platform/Bytes.h"
#include "SSH/SFTPSession.h"
#include "Settings/HostType.h"
#include "Text/FileItem.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class SSHFileOperations {
public:
    using Date = std::chrono::system_clock::time_point;
    // Called with each block of a download, in file order; may throw to end the transfer.
    using Consumer = SFTPSession::Consumer;
    // The next chunk of an upload, valid until the next call; empty at the end. May throw.
    using Producer = SFTPSession::Producer;
    // Listing output in the host's code to text.
    using Decoder = std::function<std::string(const Bytes&)>;

    // One entry of a listing. A name that is not one path component ("/" or NUL in it, ".", "..",
    // empty) never becomes one: it goes to the listing's unsafe names instead.
    struct Entry {
        // SFTP: the name exactly as the server sent it, for the caller to decode (item.name is
        // empty). Shell: none, and item.name holds the decoded name.
        std::optional<Bytes> rawName;
        FileItem item;
    };

    virtual ~SSHFileOperations() = default;

    // The folder's name as the server spells it; "Not a folder." for anything that is not one (a
    // link to a folder counts as the folder).
    virtual Bytes folderPath(const Bytes& path) = 0;
    virtual void makeDirectory(const Bytes& path) = 0;
    virtual void removeDirectory(const Bytes& path) = 0;
    // Over the shell a missing file is no error ("rm -f"); over SFTP it is the server's.
    virtual void removeFile(const Bytes& path) = 0;
    // Removes each file as removeFile does; the first failure ends the batch and is thrown. Over
    // SFTP the requests travel together, so those already sent are carried out all the same.
    virtual void removeFiles(const std::vector<Bytes>& paths) = 0;
    virtual void rename(const Bytes& from, const Bytes& to) = 0;
    virtual void chmod(const Bytes& path, std::uint32_t mode) = 0;
    // The file's size, following links; none when the server gives none (over the shell, also
    // when the command fails).
    virtual std::optional<std::int64_t> size(const Bytes& path) = 0;
    // Sets access and modification time. Over SFTP a refusal throws; over the shell it gives false.
    virtual bool setModificationTime(const Bytes& path, Date date) = 0;
    // The same for a caller that takes no outcome. Over SFTP the request goes out without waiting:
    // the server carries requests out in order, a later request takes its answer in, and the
    // channel waits for it before it ends. Over the shell it is setModificationTime.
    virtual void stampModificationTime(const Bytes& path, Date date) { setModificationTime(path, date); }
    // The modification time (links followed); none where the mode cannot tell.
    virtual std::optional<Date> modificationTime(const Bytes& path) = 0;
    // The entries of the session's current folder; the names left out as unsafe, decoded, go to
    // `unsafeNames`.
    virtual std::vector<Entry> list(bool dotFiles, HostType hostType, const Decoder& decoder,
                                    std::vector<std::string>& unsafeNames) = 0;

    // Hands the file from `offset` on to the consumer, in order. Returns the whole file's size as
    // the server told it, which the stream brought; none where it told none, so that the stream's
    // end is all there is.
    virtual std::optional<std::int64_t> download(const Bytes& path, std::int64_t offset,
                                                 const Consumer& consumer) = 0;
    // Writes the producer's bytes from `offset` on; `size` is what a mode that announces the size
    // first will send, no more and no fewer.
    virtual void upload(const Bytes& path, std::int64_t offset, bool truncate,
                        std::optional<std::int64_t> size, const Producer& producer) = 0;
    // Whether an upload must know its whole size before the first byte (scp's header says it).
    virtual bool announcesSize() const = 0;
};

} // namespace qarvo
