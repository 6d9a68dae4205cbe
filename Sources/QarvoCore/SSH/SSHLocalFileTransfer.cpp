/*
 * Carries one file at a time between the local disk and the session's SSHFileOperations, and turns
 * that interface's listing into items with decoded names. A download is pushed: each block passes
 * the resume overlap, then the converter, then goes into a part file that is committed as the last
 * step. An upload is pulled: the file operations ask UploadSource for chunk after chunk, which it
 * reads and converts on demand. The converter keeps its state from block to block, so its finish()
 * has to follow the last one. Failures during either transfer are logged as a cancellation and
 * rethrown in the user's terms.
 */
#include "SSH/SSHLocalFileTransfer.h"

#include "Platform/PartFile.h"
#include "Platform/SafeName.h"
#include "SSH/SFTPStatusError.h"
#include "SSH/SSHFileOperations.h"
#include "SSH/SSHRemote.h"
#include "Session/FTPError.h"
#include "Session/LogKind.h"
#include "Session/ResumeOverlap.h"
#include "Session/SessionMessages.h"
#include "Settings/AppLanguage.h"
#include "Text/FileNameCodec.h"
#include "Text/TransferCodeConverter.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qarvo {
namespace fs = std::filesystem;

namespace {

// What an upload reads from the local file at a time.
constexpr std::size_t chunkSize = 262144;

using Clock = std::chrono::steady_clock;

// The session's log callback may be unset, in which case the line is dropped.
void log(const SSHRemote& remote, LogKind kind, const std::string& line) {
    if (remote.log()) remote.log()(kind, line);
}

FTPError cannotCreate(const fs::path& target) {
    return FTPError(L("ファイル " + target.string() + " が作成できません.",
                      "Cannnot create file " + target.string() + "."));
}

FTPError cannotOpen(const fs::path& source) {
    return FTPError(L("ファイル " + source.string() + " がオープンできません.",
                      "Cannnot open file " + source.string() + "."));
}

FTPError cannotWrite(const fs::path& target, const std::system_error& error) {
    const std::string reason = std::strerror(error.code().value());
    return FTPError(L("ファイル " + target.string() + " に書き込めません (" + reason + ").",
                      "Cannot write file " + target.string() + " (" + reason + ")."));
}

FTPError cannotRead(const fs::path& source, int error) {
    const std::string reason = std::strerror(error);
    return FTPError(L("ファイル " + source.string() + " を読み込めません (" + reason + ").",
                      "Cannot read file " + source.string() + " (" + reason + ")."));
}

FTPError resumeMismatch(const fs::path& target) {
    return FTPError(
        L("ファイル " + target.string() + " の大きさが再開位置と合わないので、続きから転送できません.",
          "Cannot resume " + target.string() + ": its size is not the resume position."));
}

// An offset of zero or below starts a new part file. The download calls this ahead of its try
// block, so a failure here is thrown without a cancellation line and leaves no part file to
// discard.
PartFile openWorkFile(const fs::path& target, std::int64_t resumeOffset) {
    try {
        return resumeOffset > 0 ? PartFile::resume(target, resumeOffset) : PartFile::create(target);
    } catch (const PartFile::ResumeMismatch&) {
        throw resumeMismatch(target);
    } catch (const std::system_error&) {
        throw cannotCreate(target);
    }
}

// The error a failed transfer reports: a status error as its text, a local file error with the
// file named, anything else as it is.
[[noreturn]] void rethrowForUser(const fs::path& localFile) {
    try {
        // Rethrows the exception being handled, so this function may be called from inside a catch
        // block and nowhere else; outside one the program would terminate. Types without a handler
        // below leave unchanged.
        throw;
    } catch (const SFTPStatusError& error) {
        throw FTPError(error.description());
    } catch (const std::system_error& error) {
        throw cannotWrite(localFile, error);
    }
}

std::string doneLine(bool download, Clock::time_point start, std::int64_t total) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const auto [seconds, rate] = SSHLocalFileTransfer::secondsAndRate(elapsed, total);
    const std::string figures = " (" + std::to_string(seconds) + " Sec. " + std::to_string(rate) + " B/S).";
    return download ? L("ダウンロードは正常終了しました." + figures, "Download successful." + figures)
                    : L("アップロードは正常終了しました." + figures, "Upload successful." + figures);
}

// An open local file that closes itself.
class LocalFile {
public:
    // A failed open leaves fd_ negative instead of throwing; the user of the object has to test
    // fd() before reading.
    explicit LocalFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~LocalFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The upload's chunks: the local file read from the resume offset in 262144-byte pieces, converted
// when the transfer converts, into buffers that are reused from chunk to chunk.
class UploadSource {
public:
    // The file, path, converter, total and progress are held by reference and must outlive this
    // object. The total belongs to the caller and grows as chunks are read, which is how the
    // caller learns the final count.
    UploadSource(const LocalFile& file, const fs::path& path, std::int64_t offset,
                 TransferCodeConverter& converter, std::int64_t& total,
                 const SSHLocalFileTransfer::Progress& progress)
        : file_(file), path_(path), position_(offset), converter_(converter), total_(total),
          progress_(progress), buffer_(chunkSize) {}

    // An empty span means the end, so no other outcome may be empty. The span points into buffer_
    // or converted_ and is overwritten by the next call.
    std::span<const std::uint8_t> next() {
        if (ended_) return {};
        // Once the converter has met its end-of-file mark, the rest of the local file is not read
        // at all.
        if (converter_.reachedEOF()) return finish();
        const std::size_t count = readChunk();
        if (count == 0) return finish();
        // Counts bytes as read from the disk, before conversion, so progress can be measured
        // against the local file's size.
        total_ += static_cast<std::int64_t>(count);
        if (progress_) progress_(total_);
        const std::span<const std::uint8_t> chunk(buffer_.data(), count);
        if (converter_.isPassthrough()) return chunk;
        converted_ = converter_.convert(chunk);
        // A chunk that converts to nothing (all of it after an end-of-file mark) is not the end.
        if (converted_.empty()) return converter_.reachedEOF() ? finish() : next();
        return converted_;
    }

private:
    std::size_t readChunk() {
        for (;;) {
            // pread takes its position from this object and leaves the descriptor's own offset
            // alone, so a counting pass and the sending pass can use the same open file. A short
            // read is just a smaller chunk; zero is the end of the file.
            const ssize_t n = ::pread(file_.fd(), buffer_.data(), buffer_.size(), position_);
            if (n >= 0) {
                position_ += n;
                return static_cast<std::size_t>(n);
            }
            if (errno != EINTR) throw cannotRead(path_, errno);
        }
    }

    std::span<const std::uint8_t> finish() {
        // Set before the converter's last bytes are handed out: those may form one more chunk, and
        // the call after it must then return the empty span instead of finishing the converter a
        // second time.
        ended_ = true;
        if (converter_.isPassthrough()) return {};
        converted_ = converter_.finish();
        return converted_;
    }

    const LocalFile& file_;
    const fs::path& path_;
    off_t position_;
    TransferCodeConverter& converter_;
    std::int64_t& total_;
    const SSHLocalFileTransfer::Progress& progress_;
    Bytes buffer_;
    Bytes converted_;
    bool ended_ = false;
};

// scp needs the size before the first byte. A converted file is converted once with a copy of
// the converter only to count its bytes, so it streams twice instead of sitting in memory whole.
std::int64_t convertedSize(const LocalFile& file, const fs::path& path, std::int64_t offset,
                           TransferCodeConverter converter) {
    // A local count and an empty progress callback keep this pass from moving the caller's total
    // or reporting progress for bytes that are not being sent.
    std::int64_t read = offset;
    const SSHLocalFileTransfer::Progress silent;
    UploadSource pass(file, path, offset, converter, read, silent);
    std::int64_t size = 0;
    // Drains the chunks just as the upload will, up to the first empty one, so the sum includes
    // what the converter's finish() adds.
    for (auto chunk = pass.next(); !chunk.empty(); chunk = pass.next())
        size += static_cast<std::int64_t>(chunk.size());
    return size;
}

} // namespace

std::pair<std::int64_t, std::int64_t> SSHLocalFileTransfer::secondsAndRate(double elapsedSeconds,
                                                                           std::int64_t total) {
    // Fractions are cut off and the minimum is one second, which also rules out a division by
    // zero: 0.4 seconds for 5000 bytes gives 1 and 5000, 3.9 seconds for 10000 bytes gives 3 and
    // 3333.
    const auto seconds = std::max<std::int64_t>(1, static_cast<std::int64_t>(elapsedSeconds));
    return {seconds, total / seconds};
}

std::vector<FileItem> SSHLocalFileTransfer::list(SSHRemote& remote, bool dotFiles, HostType hostType,
                                                 KanjiCode encoding, std::vector<std::string>& unsafeNames) {
    // Cleared before the request, so names from an earlier listing do not remain even when this
    // one throws.
    unsafeNames.clear();
    std::vector<SSHFileOperations::Entry> entries;
    try {
        entries = remote.files().list(
            dotFiles, hostType,
            [encoding](const Bytes& bytes) { return FileNameCodec::decodeListing(bytes, encoding); },
            unsafeNames);
    } catch (const SFTPStatusError& error) {
        throw FTPError(error.description());
    }
    std::vector<FileItem> items;
    items.reserve(entries.size());
    for (auto& entry : entries) {
        // A raw name is still in the host's code and needs the full decoding; a name from the
        // shell listing is already text and goes through listedName instead.
        entry.item.name = entry.rawName ? FileNameCodec::decode(*entry.rawName, encoding)
                                        : FileNameCodec::listedName(entry.item.name, encoding);
        // A Samba escape can spell a "/" that the raw name did not hold.
        if (SafeName::isSingleComponent(entry.item.name))
            items.push_back(std::move(entry.item));
        else
            SafeName::report(unsafeNames, std::move(entry.item.name), entry.item.isDirectory);
    }
    // Counts the items kept; names reported as unsafe are not in the figure.
    const std::string count = std::to_string(items.size());
    log(remote, LogKind::info,
        L("ファイル一覧の取得は正常終了しました. (" + count + " 個)",
          "Download file list successful. (" + count + " items)"));
    return items;
}

void SSHLocalFileTransfer::download(SSHRemote& remote, const std::string& remotePath,
                                    const Bytes& encodedPath, const fs::path& target,
                                    std::int64_t resumeOffset, TransferCodeConverter& converter,
                                    const Progress& progress, std::optional<std::int64_t> listedSize) {
    PartFile file = openWorkFile(target, resumeOffset);
    const auto start = Clock::now();
    // Starts at the resume offset, so progress and the size check below speak of the whole file
    // and not just of this session's share.
    std::int64_t total = std::max<std::int64_t>(resumeOffset, 0);
    log(remote, LogKind::command, "GET " + remotePath);
    try {
        // On a resume the stream is requested from overlap.start(), and pass() gives back the part
        // of each block that is new. A block with nothing new is neither written nor counted.
        ResumeOverlap overlap = file.resuming() ? ResumeOverlap(file) : ResumeOverlap();
        const auto receive = [&](std::span<const std::uint8_t> block) {
            const std::span<const std::uint8_t> fresh = overlap.pass(block);
            if (fresh.empty()) return;
            if (converter.isPassthrough()) {
                file.write(std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size()));
            } else {
                const Bytes converted = converter.convert(fresh);
                file.write(
                    std::string_view(reinterpret_cast<const char*>(converted.data()), converted.size()));
            }
            // Adds the bytes as they came from the server, before conversion. The converted length
            // can differ and could not be compared with the listed size.
            total += static_cast<std::int64_t>(fresh.size());
            if (progress) progress(total);
        };
        const std::optional<std::int64_t> told =
            remote.files().download(encodedPath, overlap.start(), receive);
        // The listing is older than the transfer: the file may have grown since, never shrunk
        // unnoticed. A resume that ended inside its overlap still has the whole part here.
        if (!told && listedSize && total < *listedSize) throw FTPError::endedEarly(total, *listedSize);
        overlap.requireComplete();
        // What the converter still holds has to be written before the commit, and after the checks
        // above have accepted the stream.
        if (!converter.isPassthrough()) {
            const Bytes rest = converter.finish();
            file.write(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
        }
        // Stays inside the try, so that a failing commit is also followed by the discard and
        // reported as an error of the target file.
        file.commit();
    } catch (...) {
        file.discard();
        log(remote, LogKind::error, SessionMessages::downloadCancelled.text());
        rethrowForUser(target);
    }
    log(remote, LogKind::info, doneLine(true, start, total));
}

void SSHLocalFileTransfer::upload(SSHRemote& remote, const fs::path& source, const std::string& remotePath,
                                  const Bytes& encodedPath, std::int64_t resumeOffset,
                                  TransferCodeConverter& converter, const Progress& progress) {
    const LocalFile file(source);
    struct stat info {};
    // The descriptor is tested first because fstat needs a valid one; both failures are reported
    // as a file that cannot be opened, before anything is logged or sent.
    if (file.fd() < 0 || ::fstat(file.fd(), &info) != 0) throw cannotOpen(source);
    const std::int64_t offset = std::max<std::int64_t>(resumeOffset, 0);
    std::int64_t total = offset;
    // Reads nothing until the first next(), so the size can still be worked out below before the
    // transfer starts.
    UploadSource chunks(file, source, offset, converter, total, progress);
    const auto start = Clock::now();
    log(remote, LogKind::command, "PUT " + remotePath);
    try {
        // A resumed upload must keep what the server already holds before the offset; a fresh one
        // replaces the old contents.
        const bool truncate = resumeOffset <= 0;
        SSHFileOperations& files = remote.files();
        std::optional<std::int64_t> size;
        // Worked out on demand, since for a converted file it costs an extra pass over the disk.
        // Modes that do not announce a size are given none.
        if (files.announcesSize())
            size = converter.isPassthrough() ? info.st_size : convertedSize(file, source, offset, converter);
        files.upload(encodedPath, resumeOffset, truncate, size, [&] { return chunks.next(); });
    } catch (...) {
        log(remote, LogKind::error, SessionMessages::uploadCancelled.text());
        rethrowForUser(source);
    }
    log(remote, LogKind::info, doneLine(false, start, total));
}

} // namespace qarvo
