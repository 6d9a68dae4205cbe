/*
 * Plays the server side of a TCP conversation for a test. The constructor binds and listens before
 * it starts the thread, so a client may connect as soon as the object exists. The thread accepts
 * connections one after another and runs the script on each, while lines read from the client go
 * into a record shared with the test under a lock. The destructor ends a pending wait for a
 * client, but waits for a running script to return.
 */
#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace qarvo::test {

// A stream socket may take only part of the bytes, hence the loop. If the client has gone,
// MSG_NOSIGNAL turns the signal that would end the test program into an error, and the rest is
// dropped.
void ScriptedPeer::Connection::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Bytes past the newline stay in pending_ for the next call: after "USER a\r\nPA" arrives, "USER
// a" is returned and "PA" waits for its end. A blank line also returns empty, but is recorded,
// unlike the end of the stream.
std::string ScriptedPeer::Connection::readLine() {
    for (;;) {
        const size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::lock_guard guard(owner_.lock_);
            owner_.received_.push_back(line);
            return line;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return {};
        pending_.append(chunk, static_cast<size_t>(n));
    }
}

// Setting -1 makes a second call harmless: serve() closes after the script, which may have closed
// already.
void ScriptedPeer::Connection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

ScriptedPeer::ScriptedPeer(Script script, int connections, bool ipv6) {
    listener_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage address{};
    socklen_t size;
    if (ipv6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        size = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof *a;
    }
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 8) != 0)
        throw std::runtime_error("scripted peer cannot listen");
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    // The address was bound with port 0, so the system picked a free one; it is read back here.
    port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                       : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    thread_ = std::thread([this, script = std::move(script), connections] { serve(script, connections); });
}

ScriptedPeer::~ScriptedPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    // Joined before the listener is closed, as the thread still uses that descriptor.
    thread_.join();
    ::close(listener_);
}

std::vector<std::string> ScriptedPeer::received() const {
    std::lock_guard guard(lock_);
    return received_;
}

// Waits up to 30 seconds for each client, then gives up. An exception leaving the script would end
// the whole program, since it runs on this thread.
void ScriptedPeer::serve(Script script, int connections) {
    for (int i = 0; i < connections; ++i) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 30000) != 1 || (p.revents & POLLIN) == 0) return;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        Connection connection(fd, *this);
        script(connection);
        connection.close();
    }
}

} // namespace qarvo::test
