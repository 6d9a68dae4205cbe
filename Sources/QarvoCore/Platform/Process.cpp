/*
 * Starts a program with its output on a pipe, then loops between checking for its exit, checking
 * the deadline and reading whatever has arrived. The pipe is made before the spawn, and the parent
 * drops its own write end right after, so that the end of the stream can be seen. The loop ends at
 * the end of the stream, at the time limit, or a short while after the exit. What still runs may
 * then be killed as a group, and the child is reaped before its status is turned into an exit
 * code.
 */
#include "Platform/Process.h"

#include "Platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qarvo {

namespace {

using SteadyClock = std::chrono::steady_clock;

// After the program itself has exited, output still arriving from something it left behind is
// read for this long at most.
constexpr std::chrono::milliseconds drainAfterExit{300};

class Pipe {
public:
    Pipe() {
        int fds[2];
        // Close-on-exec keeps both ends out of the new program; the copies that dup2 makes on
        // descriptors 1 and 2 lack the flag and survive.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        read_.reset(fds[0]);
        write_.reset(fds[1]);
    }
    bool ok() const { return read_.valid(); }
    int read() const { return read_.get(); }
    int write() const { return write_.get(); }
    void closeWrite() { write_.reset(); }

private:
    UniqueFd read_, write_;
};

// Variables are keyed by name, so an extra one replaces the inherited one and no name appears
// twice. Only the first "=" splits an entry: "A=b=c" gives the name "A" and the value "b=c".
std::vector<std::string> mergedEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : extra)
        merged[name] = value;
    std::vector<std::string> result;
    for (const auto& [name, value] : merged)
        result.push_back(name + "=" + value);
    return result;
}

// The result borrows from the strings, which must outlive it unchanged. The closing null marks the
// end of the array for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

pid_t spawn(const std::vector<std::string>& argv, const Process::Options& options, const Pipe& output) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write(), 1);
    if (options.mergeStandardError)
        posix_spawn_file_actions_adddup2(&actions, output.write(), 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // A group of its own, so a time-out can end whatever the program started too.
    posix_spawnattr_setpgroup(&attributes, 0);
    // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
    // child whatever this process does with it.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> arguments = argv;
    std::vector<std::string> environment = mergedEnvironment(options.environment);
    auto argumentPointers = pointers(arguments);
    auto environmentPointers = pointers(environment);
    pid_t pid = -1;
    // A name without a slash, such as "pkexec", is looked up on PATH; "/bin/sh" is used as it
    // stands.
    const bool searchPath = argv[0].find('/') == std::string::npos;
    const int status = searchPath ? ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attributes,
                                                   argumentPointers.data(), environmentPointers.data())
                                  : ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes,
                                                  argumentPointers.data(), environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number, so any status but 0 means there is no child to wait
    // for.
    return status == 0 ? pid : -1;
}

// Reads what is ready within `wait`; false at the end of the stream.
bool readAvailable(int fd, std::chrono::milliseconds wait, std::string& output, std::size_t limit) {
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
    // An interrupted wait is not the end of the stream; the caller simply comes round again.
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    char buffer[16384];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) return errno == EINTR || errno == EAGAIN;
    if (count == 0) return false;
    // Bytes beyond the limit are read and dropped, so a talkative program never blocks on a full
    // pipe. With a limit of 100 and 90 bytes kept, a read of 30 adds 10. The comparison keeps the
    // unsigned subtraction from wrapping.
    const auto room = limit > output.size() ? limit - output.size() : 0;
    output.append(buffer, std::min(room, static_cast<std::size_t>(count)));
    return true;
}

int exitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

Process::Result Process::run(const std::vector<std::string>& argv, const Options& options) {
    Result result;
    if (argv.empty()) return result;
    Pipe output;
    if (!output.ok()) return result;
    const pid_t pid = spawn(argv, options, output);
    if (pid < 0) return result;
    output.closeWrite();
    result.launched = true;

    const auto deadline = SteadyClock::now() + options.timeLimit;
    std::optional<SteadyClock::time_point> exitedAt;
    int status = 0;
    bool open = true;
    while (open) {
        // Once the child has been reaped its number is no longer ours to wait for, so exitedAt
        // also stops further calls.
        if (!exitedAt && ::waitpid(pid, &status, WNOHANG) == pid) exitedAt = SteadyClock::now();
        const auto now = SteadyClock::now();
        if (exitedAt && now - *exitedAt > drainAfterExit) break;
        if (!exitedAt && now >= deadline) {
            result.timedOut = true;
            break;
        }
        // The short wait of 50 ms brings the loop back to the exit and deadline checks even while
        // the program is silent.
        open =
            readAvailable(output.read(), std::chrono::milliseconds(50), result.output, options.outputLimit);
    }
    // On a time-out the program's whole group goes; after an exit, only helpers it left behind that
    // still hold the output (while one lives, the group's number cannot be reused).
    if (result.timedOut || open) ::kill(-pid, SIGKILL);
    if (!exitedAt) {
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    result.exitCode = result.timedOut ? -1 : exitCodeOf(status);
    return result;
}

// The file type is checked too, because a folder may also carry execute permission. Links are
// followed.
bool Process::isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::filesystem::path Process::findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        // The last folder has no colon after it, so its end is the text's size. For "/bin" the end
        // is 4 and the next start is 5, which stops the loop. Empty entries are skipped.
        const auto end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && Process::isExecutableFile(std::filesystem::path(folder) / name))
            return std::filesystem::path(folder) / name;
        start = end + 1;
    }
    return {};
}

} // namespace qarvo
