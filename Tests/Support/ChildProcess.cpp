/*
 * Starts programs with posix_spawnp, feeds them their input and ends them together with their
 * process group; helpers for TCP ports and for finding programs stand beside it. pid_ carries the
 * state: it is positive until the child has been reaped and -1 afterwards, when status_ holds the
 * wait status. running() reaps a child that has ended, and waitForExit and stop build on it. To
 * start a server, a caller takes a port from freeTcpPort, launches the program and polls with
 * waitForTcpPort.
 */
#include "ChildProcess.h"

#include "TempDir.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qarvo::test {
namespace {

std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& extra) {
    // The map leaves one entry per name, so extra, put in last, replaces an inherited value
    // instead of adding a second one. Entries without an equals sign are dropped.
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : extra) all[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : all) out.push_back(k + "=" + v);
    return out;
}

// The result points into strings, which must outlive it unchanged. The null pointer at the end
// marks where the array stops.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, Options options) : logFile_(options.logFile) {
    if (argv.empty()) throw std::invalid_argument("ChildProcess: no program");
    std::vector<std::string> env = mergedEnvironment(options.environment);
    auto argvp = pointers(argv);
    auto envp = pointers(env);

    int input[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child. If it inherited the write
    // end, its input would never reach end of file. The dup2 onto 0 makes a copy without that
    // flag.
    if (::pipe2(input, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    const std::string log = options.logFile.empty() ? "/dev/null" : options.logFile.string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Actions run in the order they are added, so 1 must be open before 2 becomes a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The log is opened before this change of directory, so a relative log path counts from the
    // test's directory.
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 below makes the child the leader of a new group numbered like its pid, which stop
    // relies on to signal -pid_. The empty mask unblocks signals the test may have blocked, which
    // the child would otherwise inherit.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setpgroup(&attr, 0);
    int rc = ::posix_spawnp(&pid_, argv[0].c_str(), &actions, &attr, argvp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(input[0]);
    // posix_spawnp returns the error number instead of setting errno.
    if (rc != 0) {
        ::close(input[1]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    std::string_view in = options.standardInput;
    while (!in.empty()) {
        // A write may take just part of the text; the rest goes in the next round.
        ssize_t n = ::write(input[1], in.data(), in.size());
        if (n <= 0) break;
        in.remove_prefix(static_cast<size_t>(n));
    }
    ::close(input[1]);
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = status;
        // Once reaped, the number can be given to another process, so it is forgotten at once and
        // later calls neither wait for nor signal it.
        pid_ = -1;
        return false;
    }
    return true;
}

int ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal has no exit code and gives -1, the same as a time-out.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

int ChildProcess::stop(std::chrono::milliseconds grace) {
    if (!running()) return status_;
    // The child leads its own process group, so helpers it forked go too.
    ::kill(-pid_, SIGTERM);
    // The -1 may mean a time-out or a death by SIGTERM; running() tells which, and SIGKILL goes
    // out only if the child is still there.
    if (waitForExit(grace) == -1 && running()) {
        ::kill(-pid_, SIGKILL);
        // This wait may block, because SIGKILL cannot be caught or ignored.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = status;
        pid_ = -1;
    }
    return status_;
}

void ChildProcess::killAllWith(const std::string& argument) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string commandLine = readFile(entry->path() / "cmdline");
        // cmdline ends each argument with a NUL, so arguments are compared whole: x.conf does not
        // match /tmp/x.conf.
        for (std::size_t start = 0, stop; (stop = commandLine.find('\0', start)) != std::string::npos;
             start = stop + 1)
            if (commandLine.compare(start, stop - start, argument) == 0) {
                ::kill(std::stoi(name), SIGKILL);
                break;
            }
    }
}

std::string ChildProcess::log() const { return logFile_.empty() ? std::string() : readFile(logFile_); }

int runProgram(const std::vector<std::string>& argv, const std::filesystem::path& logFile) {
    // If the time runs out, the result is -1 and the destructor stops the program.
    ChildProcess child(argv, {.logFile = logFile});
    return child.waitForExit(std::chrono::minutes(5));
}

int freeTcpPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // The port in addr is 0, which lets the system choose one; getsockname then reads the choice
    // back.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool waitForTcpPort(const std::string& host, int port, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // A colon occurs in IPv6 addresses and not in dotted IPv4 ones. The host must be numeric, as
    // inet_pton looks up no names.
    const bool v6 = host.find(':') != std::string::npos;
    while (std::chrono::steady_clock::now() < deadline) {
        int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int rc = -1;
        if (v6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<uint16_t>(port));
            ::inet_pton(AF_INET6, host.c_str(), &a.sin6_addr);
            rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
            rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        }
        ::close(fd);
        if (rc == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::filesystem::path findProgram(const std::string& name) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The standard directories come last, so a match on PATH wins.
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::filesystem::path candidate = std::filesystem::path(path.substr(start, end - start)) / name;
        // An empty element is skipped; joined with name it would mean the current directory.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace qarvo::test
