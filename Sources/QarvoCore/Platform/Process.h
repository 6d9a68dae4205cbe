#pragma once
// Runs a program to its end and collects its output: an argument vector (never a shell line),
// standard input from the null device, a time limit after which the program and everything it
// started are killed, and a cap on the output kept.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qarvo {

struct Process {
    struct Options {
        // Standard error joins standard output; otherwise it goes to the null device.
        bool mergeStandardError = false;
        std::chrono::milliseconds timeLimit{10'000};
        // Added to (or replacing in) the caller's environment.
        std::vector<std::pair<std::string, std::string>> environment{};
        std::size_t outputLimit = 4 * 1024 * 1024;
    };
    struct Result {
        bool launched = false;
        bool timedOut = false;
        // The exit code, or -1 when the program was killed or could not be launched.
        int exitCode = -1;
        std::string output;
    };

    // argv[0] is the program: a path, or a name looked up on PATH. Never throws.
    static Result run(const std::vector<std::string>& argv, const Options& options);
    static Result run(const std::vector<std::string>& argv) { return run(argv, Options{}); }

    // True when the path names a regular file that this process may execute.
    static bool isExecutableFile(const std::filesystem::path& path);
    // The first executable of that name on PATH; empty when there is none.
    static std::filesystem::path findOnPath(const std::string& name);
};

} // namespace qarvo
