#pragma once
// The local file a download writes into: a hidden file beside the target that replaces it with one
// rename(2) once everything has arrived, or, when resuming, the target itself opened for appending.
// A download that fails leaves the old target as it was and no hidden file behind. Each download
// gets a hidden file of its own, so two never write into one.
#include "Platform/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace qarvo {

class SplicePipe;

class PartFile {
public:
    // A resume asked for an offset that is not the local file's size: appending would leave a hole
    // or a duplicated stretch in the file.
    class ResumeMismatch : public std::runtime_error {
    public:
        ResumeMismatch(std::int64_t offset, std::int64_t localSize);
        std::int64_t offset;
        std::int64_t localSize;
    };

    // Every hidden file's name ends so.
    static constexpr std::string_view hiddenSuffix = ".qarvo-part";
    // ".name.XXXXXX.qarvo-part" in the target's folder, the X a unique token; a short hashed name
    // in its place when that would not fit in one file-name component (255 bytes).
    static std::filesystem::path hiddenPath(const std::filesystem::path& target, std::string_view token);

    // A new, empty hidden file under a name no other file has, created exclusively (so never
    // through a link), mode 0600 while it is written; the finished file gets the mode any new file
    // gets (0666 less the umask). Throws std::system_error.
    static PartFile create(const std::filesystem::path& target);
    // The existing target opened for appending (and reading its tail), never through a link; only
    // a regular file whose size is exactly the offset. Throws std::system_error or ResumeMismatch.
    static PartFile resume(const std::filesystem::path& target, std::int64_t offset);

    PartFile(PartFile&& other) noexcept;
    PartFile& operator=(PartFile&&) = delete;
    PartFile(const PartFile&) = delete;
    ~PartFile();

    // Appends all bytes; a full disk or any other failure throws std::system_error.
    void write(std::string_view bytes);
    // Appends `count` bytes waiting in the pipe, with write's errors. Not for a resumed file,
    // which is open for appending and so takes no splice.
    void write(SplicePipe& pipe, std::size_t count);
    // Closes the file and, unless resuming, puts it in place of the target. Throws
    // std::system_error; the hidden file is then removed and the old target stays.
    void commit();
    // Closes the file; unless resuming, removes the hidden file. Never fails.
    void discard() noexcept;
    // As discard, and a resumed target is cut back to the size it had before: what was appended
    // is known to be wrong.
    void cutBack() noexcept;

    // The last `count` bytes the resumed file had when it was opened (all of them when it had
    // fewer), for a resume to compare with what the server sends again. Throws std::system_error.
    Bytes tail(std::size_t count) const;

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& workPath() const { return workPath_; }
    bool resuming() const { return resuming_; }
    // The size the resumed file had when it was opened; 0 unless resuming.
    std::int64_t resumeOffset() const { return resumeOffset_; }

private:
    PartFile(int fd, std::filesystem::path target, std::filesystem::path workPath, bool resuming,
             std::int64_t resumeOffset);
    void closeChecked();

    int fd_;
    std::filesystem::path target_;
    std::filesystem::path workPath_;
    bool resuming_;
    std::int64_t resumeOffset_;
    bool finished_ = false;
};

} // namespace qarvo
