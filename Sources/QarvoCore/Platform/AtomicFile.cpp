/*
 * Fills a hidden temporary file beside the target, then renames it over the target. Mode, data and
 * fsync come before the rename, so the new file is complete when it takes the name. Until
 * dismiss() the guard unlinks the temporary file if a step fails.
 */
#include "Platform/AtomicFile.h"

#include "Platform/ScopeGuard.h"
#include "Platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qarvo {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

void writeAll(int fd, std::string_view data, const fs::path& path) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write", path);
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
}

} // namespace

void AtomicFile::write(const fs::path& path, std::string_view contents, mode_t mode) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    fs::create_directories(folder);
    std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    UniqueFd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!fd) fail("create", pattern);
    const fs::path temp = pattern;
    ScopeGuard removeTemp([&temp]() noexcept { ::unlink(temp.c_str()); });
    // fchmod is not subject to the umask, so the file gets exactly this mode.
    if (::fchmod(fd.get(), mode) != 0) fail("chmod", temp);
    writeAll(fd.get(), contents, temp);
    if (::fsync(fd.get()) != 0) fail("fsync", temp);
    // release() gives up ownership first, so the descriptor is not closed a second time.
    if (::close(fd.release()) != 0) fail("close", temp);
    if (::rename(temp.c_str(), path.c_str()) != 0) fail("rename", path);
    removeTemp.dismiss();
    // Syncing the folder makes the rename itself durable. The result is ignored because the new
    // file is already in place.
    if (const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir)
        ::fsync(dir.get());
}

} // namespace qarvo
