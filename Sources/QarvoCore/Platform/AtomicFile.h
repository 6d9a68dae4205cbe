#pragma once
// Writes a whole file so that readers see either the old or the new contents, never a mix:
// a temporary file in the same folder, fsync, then one rename(2).
#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace qarvo {

struct AtomicFile {
    // Creates missing parent folders. The file gets `mode` (use 0600 for anything that may hold a
    // secret). Throws std::system_error; on failure the old file is untouched and no temporary
    // file is left behind.
    static void write(const std::filesystem::path& path, std::string_view contents, mode_t mode = 0644);
};

} // namespace qarvo
