/*
 * Receives a file piece by piece, either under a hidden name beside the target or appended to the
 * target itself. create() and resume() return an object that owns the descriptor; the write()
 * calls add bytes, and commit(), cutBack() or the destructor ends it. resuming_ decides what an
 * end means: a new file is renamed into place or unlinked, a resumed one stays where it is.
 * finished_ marks that nothing is left to clean up, so the destructor then does nothing.
 */
#include "Platform/PartFile.h"

#include "Platform/SplicePipe.h"
#include "Platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace qarvo {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxComponentBytes = 255;

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error = errno) {
    throw std::system_error(error, std::generic_category(), what + " " + path.string());
}

// FNV-1a: a short stand-in for a name too long to carry.
std::uint64_t nameHash(std::string_view name) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Six letters and digits from the random device: with O_EXCL, as mkstemp(3) makes its names.
std::string randomToken() {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string token(6, '0');
    for (char& c : token)
        c = letters[device() % (sizeof letters - 1)];
    return token;
}

// The process's umask, read without changing it (umask(2) would change it for every thread).
mode_t currentUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    unsigned mask = 022;
    if (status) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
        std::fclose(status);
    }
    return static_cast<mode_t>(mask);
}

} // namespace

PartFile::ResumeMismatch::ResumeMismatch(std::int64_t offset, std::int64_t localSize)
    : std::runtime_error("resume offset " + std::to_string(offset) + " differs from the local size " +
                         std::to_string(localSize)),
      offset(offset), localSize(localSize) {}

fs::path PartFile::hiddenPath(const fs::path& target, std::string_view token) {
    const std::string name = target.filename().string();
    const std::string tail = "." + std::string(token) + std::string(hiddenSuffix);
    std::string hidden = "." + name + tail;
    // The limit counts bytes, not characters. A long name is replaced by 16 hex digits of its
    // hash, while the token stays, so another token still gives another name.
    if (hidden.size() > maxComponentBytes) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(nameHash(name)));
        hidden = ".qarvo-" + std::string(hex) + tail;
    }
    return target.parent_path() / hidden;
}

PartFile PartFile::create(const fs::path& target) {
    for (int attempt = 0;; ++attempt) {
        const fs::path hidden = hiddenPath(target, randomToken());
        // O_EXCL: an existing name, a link among them, is never opened; another token is tried.
        const int fd = ::open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return PartFile(fd, target, hidden, false, 0);
        if (errno != EEXIST || attempt == 100) fail("create", hidden);
    }
}

PartFile PartFile::resume(const fs::path& target, std::int64_t offset) {
    UniqueFd fd(::open(target.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // No file counts as a local size of 0, so the caller gets the same exception as for a size
        // difference.
        if (errno == ENOENT) throw ResumeMismatch(offset, 0);
        fail("open", target);
    }
    struct stat st {};
    // The checks use the open descriptor, so they hold for the very file that will be written,
    // even if the path changes meanwhile.
    if (::fstat(fd.get(), &st) != 0) fail("stat", target, errno);
    if (!S_ISREG(st.st_mode)) fail("open", target, EINVAL);
    // With O_APPEND, equal sizes mean that the next byte lands at offset.
    if (st.st_size != offset) throw ResumeMismatch(offset, st.st_size);
    return PartFile(fd.release(), target, target, true, offset);
}

PartFile::PartFile(int fd, fs::path target, fs::path workPath, bool resuming, std::int64_t resumeOffset)
    : fd_(fd), target_(std::move(target)), workPath_(std::move(workPath)), resuming_(resuming),
      resumeOffset_(resumeOffset) {}

// The source is left with fd_ -1 and finished_ true, so its destructor neither closes the
// descriptor nor unlinks the file that now belong to the new object.
PartFile::PartFile(PartFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), target_(std::move(other.target_)),
      workPath_(std::move(other.workPath_)), resuming_(other.resuming_), resumeOffset_(other.resumeOffset_),
      finished_(std::exchange(other.finished_, true)) {}

PartFile::~PartFile() {
    if (!finished_) discard();
}

void PartFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write", workPath_);
        }
        if (n == 0) fail("write", workPath_, EIO);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PartFile::write(SplicePipe& pipe, std::size_t count) {
    try {
        pipe.drainInto(fd_, count);
    } catch (const std::system_error& error) {
        fail("write", workPath_, error.code().value());
    }
}

// Reads only what was there before resuming. With resumeOffset_ 100, count 30 gives bytes 70 to 99
// and count 500 gives all 100. After create() the offset is 0, so the result is empty and the
// write-only descriptor is not read.
Bytes PartFile::tail(std::size_t count) const {
    const std::int64_t from =
        resumeOffset_ -
        static_cast<std::int64_t>(std::min<std::size_t>(count, static_cast<std::size_t>(resumeOffset_)));
    Bytes bytes(static_cast<std::size_t>(resumeOffset_ - from));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(from + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("read", workPath_);
        if (n == 0) fail("read", workPath_, EIO);
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

void PartFile::closeChecked() {
    // fd_ is cleared before close, so the cleanup after a failure does not close the number again,
    // which may by then belong to another file. On Linux the descriptor is gone even after EINTR,
    // so that is not treated as a failure.
    int fd = std::exchange(fd_, -1);
    // Some file systems report a failed write-back only at close.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) fail("close", workPath_);
}

void PartFile::commit() {
    try {
        // Private while it was written; the finished file is shared as any new file is.
        if (!resuming_ && ::fchmod(fd_, 0666 & ~currentUmask()) != 0) fail("chmod", workPath_);
        // Closing comes before the rename, so a late write error is found while the target still
        // has its old contents.
        closeChecked();
        if (!resuming_ && ::rename(workPath_.c_str(), target_.c_str()) != 0) fail("rename", target_);
    } catch (...) {
        discard();
        throw;
    }
    finished_ = true;
}

void PartFile::cutBack() noexcept {
    // Must come before discard(), which closes the descriptor. It takes a resumed file back to its
    // size at resume(); a new file is simply removed by discard().
    if (resuming_ && fd_ >= 0 && !finished_) (void)::ftruncate(fd_, resumeOffset_);
    discard();
}

void PartFile::discard() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!resuming_ && !finished_) ::unlink(workPath_.c_str());
    finished_ = true;
}

} // namespace qarvo
