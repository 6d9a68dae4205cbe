/*
 * Checks the build flag before the environment, and keeps two answers apart: no value means that
 * no override is set, an empty path that one is set but cannot be used.
 */
#include "Platform/ProgramOverride.h"

#include "Platform/Process.h"

#include <cstdlib>

namespace qarvo {

bool ProgramOverride::enabled() {
#ifdef QARVO_TEST_MODES
    return true;
#else
    return false;
#endif
}

bool ProgramOverride::isSet(const char* variable) {
    return enabled() && std::getenv(variable) != nullptr;
}

std::optional<std::filesystem::path> ProgramOverride::program(const char* variable) {
    if (!isSet(variable)) return std::nullopt;
    const std::filesystem::path path = std::getenv(variable);
    if (!path.is_absolute() || !Process::isExecutableFile(path)) return std::filesystem::path{};
    return path;
}

} // namespace qarvo
