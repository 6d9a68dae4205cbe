#include "Transfers/LocalFileStamp.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace qarvo {

bool LocalFileStamp::setModificationTime(const std::filesystem::path& file, std::chrono::sys_seconds time) {
    timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(time.time_since_epoch().count());
    return ::utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
}

std::string LocalFileStamp::quarantineValue(std::chrono::sys_seconds now) {
    char value[64];
    std::snprintf(value, sizeof value, "0081;%08llx;Qarvo Mac;",
                  static_cast<unsigned long long>(now.time_since_epoch().count()));
    return value;
}

bool LocalFileStamp::markDownloaded(const std::filesystem::path& file) {
    const std::string value =
        quarantineValue(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    return ::setxattr(file.c_str(), quarantineAttribute.c_str(), value.data(), value.size(), 0) == 0;
}

} // namespace qarvo
