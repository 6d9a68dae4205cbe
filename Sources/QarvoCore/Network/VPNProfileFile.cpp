#include "Network/VPNProfileFile.h"

#include "Network/VPNProfile.h"
#include "Platform/ScopeGuard.h"
#include "Platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qarvo {

namespace {

[[noreturn]] void throwSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void removeExisting(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) throw std::system_error(EISDIR, std::generic_category(), path.string());
    if (::unlink(path.c_str()) != 0) throwSystemError(path.string());
}

} // namespace

std::string VPNProfileFile::fileName(const std::string& entryName) {
    std::string name = entryName;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '/' || c == ':'; }, '_');
    return name + ".mobileconfig";
}

void VPNProfileFile::write(const std::filesystem::path& path, const NetworkServiceEditor::Entry& entry,
                           const std::string& bundleIdentifier) {
    const std::string bytes = VPNProfile::data(entry, bundleIdentifier);
    removeExisting(path);
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) throwSystemError(path.string());
    ScopeGuard removePartial([&path]() noexcept { ::unlink(path.c_str()); });
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throwSystemError(path.string());
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) throwSystemError(path.string());
    removePartial.dismiss();
}

} // namespace qarvo
