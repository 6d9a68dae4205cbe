#include "ptyspawn.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Descriptors {
    int inRead = -1, inWrite = -1, outRead = -1, outWrite = -1, master = -1, slave = -1;

    void closeAll() {
        for (int* fd : {&inRead, &inWrite, &outRead, &outWrite, &master, &slave}) {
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

void closeFrom3() {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
#endif
    long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 ? max : 1024); ++fd)
        ::close(fd);
}

// Signal state is inherited through exec: a blocked or ignored SIGTERM would make the child
// impossible to cancel, and an ignored SIGPIPE would change how it sees a closed pipe. SIGHUP alone
// is ignored: the child leads the terminal's session, and a program that puts itself into the
// background (ssh -f) forks a process that would otherwise be hung up when its parent exits,
// before it has left the session.
void resetSignals() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        action.sa_handler = sig == SIGHUP ? SIG_IGN : SIG_DFL;
        ::sigaction(sig, &action, nullptr);
    }
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void becomeChild(const Descriptors& d, const char* path, char* const argv[],
                              char* const envp[]) {
    resetSignals();
    if (::setsid() < 0) ::_exit(127);
    if (::ioctl(d.slave, TIOCSCTTY, 0) != 0) ::_exit(127);
    // Move the three sources above 2 first so no dup2 overwrites a source still needed.
    int in = ::fcntl(d.inRead, F_DUPFD, 3);
    int out = ::fcntl(d.outWrite, F_DUPFD, 3);
    int err = ::fcntl(d.slave, F_DUPFD, 3);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    closeFrom3();
    ::execve(path, argv, envp);
    ::_exit(127);
}

} // namespace

extern "C" int cspawn_with_pty(const char* path, char* const argv[], char* const envp[], pid_t* pid,
                               int* stdinFD, int* stdoutFD, int* ptyFD) {
    Descriptors d;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    d.inRead = fds[0];
    d.inWrite = fds[1];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        int error = errno;
        d.closeAll();
        return error;
    }
    d.outRead = fds[0];
    d.outWrite = fds[1];
    widenPipe(d.inWrite);
    widenPipe(d.outWrite);
    if (int error = openTerminal(d); error != 0) {
        d.closeAll();
        return error;
    }
    pid_t child = ::fork();
    if (child < 0) {
        int error = errno;
        d.closeAll();
        return error;
    }
    if (child == 0) becomeChild(d, path, argv, envp);
    ::close(d.inRead);
    ::close(d.outWrite);
    ::close(d.slave);
    *pid = child;
    *stdinFD = d.inWrite;
    *stdoutFD = d.outRead;
    *ptyFD = d.master;
    return 0;
}
