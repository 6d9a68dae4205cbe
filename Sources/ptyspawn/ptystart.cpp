// qarvo-ptystart: the last step between the spawner and the program it starts. posix_spawn can
// only put signals back to their default, but the child must ignore SIGHUP (it leads the
// terminal's session, and a program that puts itself into the background, as ssh -f does, forks a
// process that would otherwise be hung up when its parent exits, before it has left the session).
// It also makes standard error, the terminal, the controlling one.
//   qarvo-ptystart PROGRAM ARGV0 [ARG...]
#include <csignal>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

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

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) return 127;
    defaultLibrarySignals();
    ::signal(SIGHUP, SIG_IGN);
    if (::ioctl(STDERR_FILENO, TIOCSCTTY, 0) != 0) return 127;
    ::execv(argv[1], argv + 2);
    return 127;
}
