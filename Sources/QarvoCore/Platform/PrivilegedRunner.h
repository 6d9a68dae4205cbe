#pragma once
// Runs a shell line with administrator rights: through polkit's pkexec (which asks the user) in the
// application, or as a plain shell in tests, which never ask for rights. The line is passed as one
// argument to /bin/sh, never pasted into another command line.
#include <string>
#include <vector>

namespace qarvo {

class PrivilegedRunner {
public:
    static PrivilegedRunner polkit();
    static PrivilegedRunner plainShell();

    // The shell's exit code; -1 when it could not start, was refused or took too long.
    int run(const std::string& shellLine) const;
    // The argument vector that runs the line.
    std::vector<std::string> argv(const std::string& shellLine) const;

private:
    explicit PrivilegedRunner(std::vector<std::string> prefix) : prefix_(std::move(prefix)) {}
    std::vector<std::string> prefix_;
};

} // namespace qarvo
