#pragma once
// A kernel pipe that carries a download from its socket into the file without passing through our
// memory: received bytes are spliced into the pipe, then out of it into the file.
#include "Platform/UniqueFd.h"

#include <cstddef>

namespace qarvo {

class SplicePipe {
public:
    // Throws std::system_error when no pipe can be made (too many open files).
    SplicePipe();

    // The end the socket's bytes are spliced into.
    int input() const { return write_.get(); }
    // How much one splice into the pipe may carry without waiting for room.
    std::size_t capacity() const { return capacity_; }
    // Moves `count` bytes, all in the pipe already, to the file at its position. Throws
    // std::system_error (a full disk, a file that takes no splice).
    void drainInto(int file, std::size_t count);

private:
    UniqueFd read_;
    UniqueFd write_;
    std::size_t capacity_;
};

} // namespace qarvo
