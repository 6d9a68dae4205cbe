/*
 * Stamps a local file by path through two independent system calls, each reduced to success or
 * failure.
 */
#include "Transfers/LocalFileStamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace qarvo {

bool LocalFileStamp::setModificationTime(const std::filesystem::path& file, std::chrono::sys_seconds time) {
    timespec times[2]{};
    // Slot 0 is the access time, slot 1 the modification time, whose nanoseconds stay zero.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(time.time_since_epoch().count());
    return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

bool LocalFileStamp::markDownloaded(const std::filesystem::path& file, const std::string& originURL) {
    return ::setxattr(file.c_str(), originAttribute.c_str(), originURL.data(), originURL.size(), 0) == 0;
}

} // namespace qarvo
