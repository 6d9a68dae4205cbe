#pragma once
// Files on disk to and from an SSH session, over the byte streams of the session's file
// operations: local files written through a hidden file that replaces the target only when the
// whole file has arrived, text conversion, progress, and the log lines of every transfer; and the
// listing with its remote names decoded in the host's code.
#include "Platform/Bytes.h"
#include "Settings/HostType.h"
#include "Settings/KanjiCode.h"
#include "Text/FileItem.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qarvo {

class SSHRemote;
class TransferCodeConverter;

struct SSHLocalFileTransfer {
    // Receives the running byte total, starting at the resume offset.
    using Progress = std::function<void(std::int64_t total)>;

    // The current folder's entries with their names decoded from `encoding`; logs the count.
    // `unsafeNames` becomes the names left out because they cannot stand as one path component.
    static std::vector<FileItem> list(SSHRemote& remote, bool dotFiles, HostType hostType, KanjiCode encoding,
                                      std::vector<std::string>& unsafeNames);

    // Fetches the remote file (`encodedPath`, shown in the log as `remotePath`) into `target`.
    // Without resume the old target stays untouched until the new file replaces it in one
    // rename; with resume the target is appended to, but only when its size is the offset and the
    // server's file brings the target's last bytes again first. Where the server tells no size,
    // `listedSize` (a listing's size in bytes) is what must at least arrive; a resume cut short of
    // it keeps what it brought. `converter` is the download converter of the transfer.
    static void download(SSHRemote& remote, const std::string& remotePath, const Bytes& encodedPath,
                         const std::filesystem::path& target, std::int64_t resumeOffset,
                         TransferCodeConverter& converter, const Progress& progress,
                         std::optional<std::int64_t> listedSize);
    // Sends `source` from `resumeOffset` on; `converter` is the upload converter of the transfer.
    static void upload(SSHRemote& remote, const std::filesystem::path& source, const std::string& remotePath,
                       const Bytes& encodedPath, std::int64_t resumeOffset, TransferCodeConverter& converter,
                       const Progress& progress);

    // "(N Sec. R B/S)" figures: whole seconds, at least 1, and bytes per second.
    static std::pair<std::int64_t, std::int64_t> secondsAndRate(double elapsedSeconds, std::int64_t total);
};

} // namespace qarvo
