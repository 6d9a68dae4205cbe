#include "ptyspawn.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int lifelineFD = 3;

struct Descriptors {
    int inRead = -1, inWrite = -1, outRead = -1, outWrite = -1, master = -1, slave = -1, lifeRead = -1,
        lifeWrite = -1;

    void closeAll() {
        for (int* fd : {&inRead, &inWrite, &outRead, &outWrite, &master, &slave, &lifeRead, &lifeWrite}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }
};

// The terminal pair, both ends close-on-exec from the start so no other child inherits them.
int openTerminal(Descriptors& d) {
    d.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (d.master < 0) return errno;
    if (::grantpt(d.master) != 0 || ::unlockpt(d.master) != 0) return errno;
    char name[128];
    if (::ptsname_r(d.master, name, sizeof name) != 0) return errno;
    d.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (d.slave < 0) return errno;
    return 0;
}

// Bulk transfers stream through these pipes: at 1 MiB instead of the default 64 KiB, ssh passes on
// what it has received in fewer, larger writes and the reader wakes less often. Best effort: a
// refused size (a user over the pipe-memory limit) leaves the default, which still works.
void widenPipe(int fd) {
    constexpr int wide = 1 << 20;
    ::fcntl(fd, F_SETPIPE_SZ, wide);
}

// A process started with a standard descriptor closed hands out 0, 1 or 2 for a new pipe; the
// child's descriptors are put in place one after another, so none may be a target of another.
int aboveStandard(int& fd) {
    if (fd > STDERR_FILENO) return 0;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) return errno;
    ::close(fd);
    fd = moved;
    return 0;
}

int openChannels(Descriptors& d) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    d.inRead = fds[0];
    d.inWrite = fds[1];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    d.outRead = fds[0];
    d.outWrite = fds[1];
    widenPipe(d.inWrite);
    widenPipe(d.outWrite);
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    d.lifeRead = fds[0];
    d.lifeWrite = fds[1];
    if (int error = openTerminal(d); error != 0) return error;
    for (int* fd : {&d.inRead, &d.outWrite, &d.slave, &d.lifeRead})
        if (int error = aboveStandard(*fd); error != 0) return error;
    return 0;
}

// The starter program lies beside the executable, as the installed programs and the build tree's
// bin folder both have it.
const std::string& starterProgram() {
    static const std::string path = [] {
        char self[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return std::string("qarvo-ptystart");
        std::string folder(self, static_cast<std::size_t>(n));
        return folder.substr(0, folder.rfind('/') + 1) + "qarvo-ptystart";
    }();
    return path;
}

// The child gets the pipes as standard input and output, the terminal as standard error, the
// lifeline as descriptor 3 and nothing else: every other descriptor of ours is closed, whether or
// not it was close-on-exec.
struct ChildDescriptors {
    posix_spawn_file_actions_t actions;
    explicit ChildDescriptors(const Descriptors& d) {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, d.inRead, STDIN_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, d.outWrite, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(&actions, d.slave, STDERR_FILENO);
        // Above the standard three, so no earlier step can have put another descriptor there.
        ::posix_spawn_file_actions_adddup2(&actions, d.lifeRead, lifelineFD);
        ::posix_spawn_file_actions_addclosefrom_np(&actions, lifelineFD + 1);
    }
    ~ChildDescriptors() { ::posix_spawn_file_actions_destroy(&actions); }
    ChildDescriptors(const ChildDescriptors&) = delete;
    ChildDescriptors& operator=(const ChildDescriptors&) = delete;
};

// A session of its own, no blocked signals, and every signal at its default: a blocked or ignored
// SIGTERM would make the child impossible to cancel, and an ignored SIGPIPE would change how it
// sees a closed pipe. The starter then ignores SIGHUP alone.
struct ChildAttributes {
    posix_spawnattr_t attributes;
    ChildAttributes() {
        ::posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &all);
        ::posix_spawnattr_setflags(&attributes,
                                   POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~ChildAttributes() { ::posix_spawnattr_destroy(&attributes); }
    ChildAttributes(const ChildAttributes&) = delete;
    ChildAttributes& operator=(const ChildAttributes&) = delete;
};

} // namespace

// posix_spawn does not copy the parent's memory (glibc starts the child with CLONE_VM|CLONE_VFORK):
// a fork of a large, many-threaded process costs tens of milliseconds of page-table copying and
// copy-on-write faults, paid again for every ssh client.
extern "C" int cspawn_with_pty(const char* path, char* const argv[], char* const envp[], pid_t* pid,
                               int* stdinFD, int* stdoutFD, int* ptyFD, int* lifeFD) {
    Descriptors d;
    if (int error = openChannels(d); error != 0) {
        d.closeAll();
        return error;
    }
    std::vector<char*> starterArgv{const_cast<char*>(starterProgram().c_str()), const_cast<char*>(path)};
    for (char* const* arg = argv; *arg; ++arg)
        starterArgv.push_back(*arg);
    starterArgv.push_back(nullptr);
    pid_t child = -1;
    int error = 0;
    {
        ChildDescriptors descriptors(d);
        ChildAttributes attributes;
        error = ::posix_spawn(&child, starterArgv[0], &descriptors.actions, &attributes.attributes,
                              starterArgv.data(), envp);
    }
    if (error != 0) {
        d.closeAll();
        return error;
    }
    ::close(d.inRead);
    ::close(d.outWrite);
    ::close(d.slave);
    ::close(d.lifeRead);
    *pid = child;
    *lifeFD = d.lifeWrite;
    *stdinFD = d.inWrite;
    *stdoutFD = d.outRead;
    *ptyFD = d.master;
    return 0;
}
