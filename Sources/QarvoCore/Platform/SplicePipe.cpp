#include "Platform/SplicePipe.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>

namespace qarvo {

namespace {

// A 1 MiB pipe moves a fast stream in a few large steps; a refused size (the user's pipe memory
// is used up) leaves the default, which still works.
constexpr int wide = 1 << 20;

} // namespace

SplicePipe::SplicePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    read_.reset(ends[0]);
    write_.reset(ends[1]);
    ::fcntl(ends[1], F_SETPIPE_SZ, wide);
    const int size = ::fcntl(ends[1], F_GETPIPE_SZ);
    capacity_ = size > 0 ? static_cast<std::size_t>(size) : 65536;
}

void SplicePipe::drainInto(int file, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::splice(read_.get(), nullptr, file, nullptr, count, SPLICE_F_MOVE | SPLICE_F_MORE);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::system_error(n < 0 ? errno : EIO, std::generic_category(), "splice");
        count -= static_cast<std::size_t>(n);
    }
}

} // namespace qarvo
