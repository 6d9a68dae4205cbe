#include "Platform/PrivilegedRunner.h"

#include "Platform/Process.h"

namespace qarvo {

namespace {
// Long enough for a person to read polkit's question and type a password.
constexpr std::chrono::minutes answerTime{5};
} // namespace

PrivilegedRunner PrivilegedRunner::polkit() {
    return PrivilegedRunner({"pkexec", "/bin/sh", "-c"});
}

PrivilegedRunner PrivilegedRunner::plainShell() {
    return PrivilegedRunner({"/bin/sh", "-c"});
}

std::vector<std::string> PrivilegedRunner::argv(const std::string& shellLine) const {
    auto result = prefix_;
    result.push_back(shellLine);
    return result;
}

int PrivilegedRunner::run(const std::string& shellLine) const {
    return Process::run(argv(shellLine), {.mergeStandardError = true, .timeLimit = answerTime}).exitCode;
}

} // namespace qarvo
