#pragma once
// Test builds let an environment variable replace an external program the system runs (the
// network-service tool, the firewall tool, nmcli) with a stand-in. Release builds ignore those
// variables, so nothing in a user's environment can swap the programs out.
#include <filesystem>
#include <optional>

namespace qarvo {

struct ProgramOverride {
    // True in builds made with the test modes.
    static bool enabled();
    // Whether the variable is set at all (in test builds; always false otherwise).
    static bool isSet(const char* variable);
    // The program the variable names: an absolute path to an executable regular file, in test builds
    // only. A set variable with any other value gives an empty path (a program that cannot start),
    // so a mistyped stand-in never falls back to the real program.
    static std::optional<std::filesystem::path> program(const char* variable);
};

} // namespace qarvo
