/*
 * Receives syslog datagrams on a Unix socket and gathers them in one string that tests can read
 * while more arrive. The constructor binds the socket before it starts the thread, and the
 * destructor joins the thread before it closes the socket, so listen() has a valid descriptor
 * throughout. The mutex guards messages_, the text both threads touch.
 */
#include "SyslogListener.h"

#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace qarvo::test {

SyslogListener::SyslogListener(std::filesystem::path socketPath) : path_(std::move(socketPath)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array and the zeroed address supplies the final NUL, so a path that
    // fills it exactly is refused too.
    if (path_.native().size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path_.string());
    path_.native().copy(address.sun_path, sizeof address.sun_path - 1);
    std::filesystem::create_directories(path_.parent_path());
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot listen at " + path_.string());
    // The logging program runs as whoever logs in.
    ::chmod(path_.c_str(), 0666);
    thread_ = std::thread([this] { listen(); });
}

SyslogListener::~SyslogListener() {
    // listen() looks at the flag between polls of 100 ms, so the join normally waits about that
    // long at most.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::string SyslogListener::messages() const {
    const std::lock_guard lock(mutex_);
    return messages_;
}

void SyslogListener::listen() {
    char buffer[8192];
    while (!stopping_) {
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        // One recv takes one whole datagram, which is one message; anything beyond 8192 bytes of
        // it is cut off.
        const ssize_t size = ::recv(socket_, buffer, sizeof buffer, 0);
        if (size <= 0) continue;
        const std::lock_guard lock(mutex_);
        messages_.append(buffer, static_cast<std::size_t>(size));
        // Senders may leave out the newline, so one is added where needed to keep messages on
        // separate lines. back() is valid because at least one byte was just appended.
        if (messages_.back() != '\n') messages_ += '\n';
    }
}

} // namespace qarvo::test
