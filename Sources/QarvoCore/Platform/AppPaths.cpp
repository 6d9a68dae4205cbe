/*
 * Works out folders from environment variables, the password database and the location of the
 * running executable. The data and configuration paths are only computed, while the two
 * private-folder methods also create and check a folder through ensurePrivateFolder() before
 * returning it. privateSocketFolder() starts from privateTempFolder() and moves to /tmp only if
 * the path would be too long.
 */
#include "Platform/AppPaths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace qarvo {
namespace fs = std::filesystem;

namespace {

const char* kFolderName = "Qarvo Mac";

fs::path environmentFolder(const char* variable, const fs::path& fallbackBelowHome) {
    const char* value = std::getenv(variable);
    // A relative value counts as unset, as the XDG specification asks.
    if (value && *value && fs::path(value).is_absolute()) return value;
    return AppPaths::home() / fallbackBelowHome;
}

// Creates the folder 0700 when missing, then insists that it is a real folder owned by us with
// no access for anybody else (a shared /tmp must not let another user plant sockets or files).
void ensurePrivateFolder(const fs::path& folder) {
    // An existing folder is no error here; the checks below decide whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "mkdir " + folder.string());
    struct stat st {};
    // lstat does not follow links, so a link to a folder is refused even if its target would pass.
    if (::lstat(folder.c_str(), &st) != 0)
        throw std::system_error(errno, std::generic_category(), "stat " + folder.string());
    // One group or other bit is enough to refuse: 0750 & 077 leaves 050.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        throw std::system_error(EPERM, std::generic_category(), "unsafe temporary folder " + folder.string());
}

} // namespace

fs::path AppPaths::home() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

fs::path AppPaths::applicationSupport() {
    return environmentFolder("XDG_DATA_HOME", ".local/share") / kFolderName;
}

fs::path AppPaths::configFolder() {
    return environmentFolder("XDG_CONFIG_HOME", ".config") / kFolderName;
}

fs::path AppPaths::userDefaultsFile() {
    return configFolder() / "defaults.json";
}

fs::path AppPaths::executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

fs::path AppPaths::resourceFolder() {
    if (const char* r = std::getenv("QARVO_RESOURCES"); r && *r) return r;
    // An executable at /opt/q/bin/app gives /opt/q/share/qarvo.
    return executableFolder().parent_path() / "share" / "qarvo";
}

fs::path AppPaths::manualFolder() {
    return executableFolder().parent_path() / "share" / "doc" / "qarvo";
}

fs::path AppPaths::privateTempFolder() {
    fs::path folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime && *runtime && fs::is_directory(runtime))
        folder = fs::path(runtime) / "qarvo";
    else
        folder = fs::temp_directory_path() / ("qarvo-" + std::to_string(::geteuid()));
    ensurePrivateFolder(folder);
    return folder;
}

fs::path AppPaths::privateSocketFolder(std::size_t nameLength) {
    // A long $XDG_RUNTIME_DIR or $TMPDIR must not make a socket path that bind() refuses.
    constexpr std::size_t socketPathLimit = sizeof(sockaddr_un::sun_path) - 1;
    fs::path folder = privateTempFolder();
    // The 1 is the slash. With the 108-byte sun_path of Linux the limit is 107, so
    // /run/user/1000/qarvo (20 bytes) takes names of up to 86 bytes.
    if (folder.native().size() + 1 + nameLength <= socketPathLimit) return folder;
    folder = fs::path("/tmp") / ("qarvo-" + std::to_string(::geteuid()));
    ensurePrivateFolder(folder);
    return folder;
}

} // namespace qarvo
