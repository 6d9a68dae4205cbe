/*
 * Lets ssh put its password and host questions to the program over a private Unix socket. The
 * constructor listens, environment() gives the ssh child the helper and the socket path, take()
 * accepts one connection and returns its question, and answer() replies and closes it. The
 * connection stays in asking_ between the last two, so one question is open at a time and each
 * take() drops one left unanswered.
 */
#include "SSH/SSHAskpass.h"

#include "Platform/AppPaths.h"
#include "Session/FTPError.h"
#include "Settings/AppLanguage.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>

namespace qarvo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t questionLimit = 65536;
constexpr int questionWaitMs = 5000;
constexpr int ancestryDepth = 8;

std::atomic<unsigned> socketCounter{0};

FTPError cannotStart(const std::string& reason) {
    return FTPError(L("ssh を起動できません (" + reason + ").", "Cannot start ssh (" + reason + ")."));
}

// The process id keeps running instances apart, the counter the sockets within one.
fs::path newSocketPath() {
    const std::string name = "ask-" + std::to_string(::getpid()) + "-" + std::to_string(++socketCounter);
    return AppPaths::privateSocketFolder(name.size()) / name;
}

// The parent of a process from /proc/<pid>/stat ("pid (name) state ppid ..."; the name may hold
// spaces and parentheses, so the fields are counted from the last ")").
pid_t parentOf(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // With "42 (a) b) S 7" the last ")" leaves " S 7", so the parent is 7.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    char state = 0;
    int parent = -1;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) return -1;
    return parent;
}

// The whole request, "hint NUL question", read with a time limit and a size bound.
std::optional<std::string> readRequest(int fd) {
    std::string bytes;
    char buffer[4096];
    // The size is tested before each read, so one read may pass the limit, but such a request is
    // then refused.
    while (bytes.size() <= questionLimit) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, questionWaitMs);
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return std::nullopt;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        // End of stream marks the end of the request, so the asker must shut down its sending side
        // and keep the other open for the answer.
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return std::nullopt;
}

} // namespace

SSHAskpass::SSHAskpass() {
    try {
        path_ = newSocketPath();
    } catch (const std::system_error& e) {
        throw cannotStart(e.what());
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.c_str(), path_.native().size() + 1);
    ::unlink(path_.c_str());
    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 4) != 0)
        throw cannotStart(std::strerror(errno));
}

SSHAskpass::~SSHAskpass() {
    ::unlink(path_.c_str());
}

fs::path SSHAskpass::helperProgram() {
    return AppPaths::executableFolder() / "qarvo-askpass";
}

std::vector<std::string> SSHAskpass::environment() const {
    return {"SSH_ASKPASS=" + helperProgram().string(), "SSH_ASKPASS_REQUIRE=force",
            "QARVO_ASKPASS_SOCKET=" + path_.string()};
}

bool SSHAskpass::descendsFrom(pid_t process, pid_t ancestor) {
    // Climbs at most 8 parents and stops at process 1 or at the -1 of a failed lookup.
    for (int level = 0; level < ancestryDepth && process > 1; ++level) {
        process = parentOf(process);
        if (process == ancestor) return true;
    }
    return false;
}

std::optional<SSHAskpass::Question> SSHAskpass::take(pid_t asker) {
    // The listener is non-blocking, so this returns at once when nobody has connected.
    asking_.reset(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!asking_) return std::nullopt;
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies these credentials; the peer must run as this user and descend from the
    // given ssh process.
    if (::getsockopt(asking_.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        peer.uid != ::geteuid() || !descendsFrom(peer.pid, asker)) {
        asking_.reset();
        return std::nullopt;
    }
    const auto request = readRequest(asking_.get());
    const auto split = request ? request->find('\0') : std::string::npos;
    if (split == std::string::npos) {
        asking_.reset();
        return std::nullopt;
    }
    return Question{request->substr(0, split), request->substr(split + 1)};
}

void SSHAskpass::answer(const std::optional<std::string>& text) {
    if (!asking_) return;
    // The leading digit tells an empty answer, "1", from a refusal, "0".
    std::string reply = text ? "1" + *text : "0";
    std::size_t done = 0;
    while (done < reply.size()) {
        // Without MSG_NOSIGNAL, a helper that has already exited would raise SIGPIPE, which by
        // default ends this process.
        const ssize_t n = ::send(asking_.get(), reply.data() + done, reply.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::explicit_bzero(reply.data(), reply.size());
    asking_.reset();
}

} // namespace qarvo
