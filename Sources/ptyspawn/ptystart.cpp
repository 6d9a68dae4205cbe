// qarvo-ptystart: the last step between the spawner and the program it starts. posix_spawn can
// only put signals back to their default, but the program must ignore SIGHUP (it runs in the
// terminal's session, and a program that puts itself into the background, as ssh -f does, forks a
// process that would otherwise be hung up when its parent exits, before it has left the session).
// It also makes standard error, the terminal, the controlling one.
//
// The starter stays as the program's parent while the program runs: when the pipe on descriptor 3
// closes (the spawning process ended, however it ended) or a SIGTERM comes, it ends the process
// group, so that the program and whatever it started (ssh's ProxyCommand, which ignores SIGHUP as
// ssh does) go too. A program that went into the background has left the group and lives on. The
// starter ends as the program did. It sleeps until something happens (the program ends, the
// lifeline closes, a SIGTERM comes): every ssh client waits for it, so it never polls on a timer.
//   qarvo-ptystart PROGRAM ARGV0 [ARG...]
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int lifeline = 3;
volatile sig_atomic_t terminateRequested = 0;
// Written by the signal handlers so that a signal arriving just before the poll still wakes it.
int wakeRead = -1, wakeWrite = -1;

// The C library keeps the signals below SIGRTMIN for itself and its posix_spawn leaves them
// ignored in the child, which exec would hand on; its own sigaction refuses them, so the kernel is
// asked directly to put them back to their default.
void defaultLibrarySignals() {
    struct KernelAction {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    } action{SIG_DFL, 0, nullptr, 0};
    for (int sig = 32; sig < SIGRTMIN; ++sig)
        ::syscall(SYS_rt_sigaction, sig, &action, nullptr, sizeof action.mask);
}

void wake(int sig) {
    const int saved = errno;
    if (sig == SIGTERM) terminateRequested = 1;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1); // a full pipe wakes as well
    errno = saved;
}

void drainWakes() {
    char bytes[64];
    while (::read(wakeRead, bytes, sizeof bytes) > 0) {
    }
}

// SIGTERM is blocked from before the fork until the program's own default is in place, so a
// termination that comes meanwhile ends the program instead of a handler it inherited.
[[noreturn]] void runProgram(char* argv[], const sigset_t& unblocked) {
    ::close(lifeline);
    ::signal(SIGTERM, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    ::execv(argv[1], argv + 2);
    ::_exit(127);
}

// Ends the group once; the starter itself stays to report how the program ended.
void endGroup(bool& ended) {
    if (ended) return;
    ended = true;
    ::signal(SIGTERM, SIG_IGN);
    ::kill(0, SIGTERM);
}

bool lifelineClosed() {
    pollfd watched{lifeline, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

[[noreturn]] void endAs(int status) {
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : SIGKILL;
    ::signal(sig, SIG_DFL);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) return 127;
    defaultLibrarySignals();
    ::signal(SIGHUP, SIG_IGN);
    if (::ioctl(STDERR_FILENO, TIOCSCTTY, 0) != 0) return 127;
    int wakeFDs[2];
    if (::pipe2(wakeFDs, O_CLOEXEC | O_NONBLOCK) != 0) return 127;
    wakeRead = wakeFDs[0];
    wakeWrite = wakeFDs[1];
    struct sigaction onSignal {};
    onSignal.sa_handler = wake;
    onSignal.sa_flags = SA_NOCLDSTOP;
    ::sigaction(SIGTERM, &onSignal, nullptr);
    ::sigaction(SIGCHLD, &onSignal, nullptr);
    sigset_t terminate, unblocked;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &terminate, &unblocked);
    const pid_t child = ::fork();
    if (child == 0) runProgram(argv, unblocked);
    ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    if (child < 0) return 127;
    // The program's own descriptors are its alone: its reader sees the end of its output when it ends.
    ::close(STDIN_FILENO);
    ::close(STDOUT_FILENO);
    bool ended = false;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) endAs(status);
        if (done < 0 && errno != EINTR) return 127;
        if (terminateRequested || lifelineClosed()) endGroup(ended);
        // A closed lifeline stays readable, so once the group is ended only the wake pipe is watched.
        pollfd watched[2]{{wakeRead, POLLIN, 0}, {lifeline, POLLIN, 0}};
        ::poll(watched, ended ? 1 : 2, -1);
        drainWakes();
    }
}
