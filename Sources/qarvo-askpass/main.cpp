// qarvo-askpass: ssh runs it with its question as the only argument (SSH_ASKPASS). It hands the
// question, with ssh's SSH_ASKPASS_PROMPT hint, to the application over the socket named in
// QARVO_ASKPASS_SOCKET and prints the answer. No answer ends it with status 1, which ssh takes as
// a refusal.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr std::size_t answerLimit = 8192;

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string readAll(int fd) {
    std::string bytes;
    char buffer[1024];
    while (bytes.size() < answerLimit) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

int connectTo(const char* path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof address.sun_path) return -1;
    std::strcpy(address.sun_path, path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int main(int argc, char** argv) {
    const char* path = std::getenv("QARVO_ASKPASS_SOCKET");
    if (!path || argc < 2) return 1;
    const int fd = connectTo(path);
    if (fd < 0) return 1;
    const char* hint = std::getenv("SSH_ASKPASS_PROMPT");
    std::string request = std::string(hint ? hint : "") + '\0' + argv[1];
    std::string reply;
    if (writeAll(fd, request) && ::shutdown(fd, SHUT_WR) == 0) reply = readAll(fd);
    ::close(fd);
    // "1" and the answer, or "0" for none.
    const bool answered = !reply.empty() && reply[0] == '1';
    const bool printed = answered && writeAll(STDOUT_FILENO, reply.substr(1) + "\n");
    ::explicit_bzero(reply.data(), reply.size());
    return printed ? 0 : 1;
}
