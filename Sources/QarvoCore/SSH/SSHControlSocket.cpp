#include "SSH/SSHControlSocket.h"

#include "SSH/SFTPPacket.h"
#include "SSH/SFTPReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <utility>
#include <vector>

namespace qarvo {
namespace {

using Clock = std::chrono::steady_clock;
using Head = std::pair<std::uint32_t, std::uint32_t>;

// The master's multiplexing protocol has SSH's wire encoding: packets of a 32-bit big-endian length
// and that many bytes, each beginning with a 32-bit message type.
constexpr std::uint32_t helloMessage = 0x00000001;
constexpr std::uint32_t protocolVersion = 4;
constexpr std::uint32_t aliveCheckMessage = 0x10000004;
constexpr std::uint32_t aliveMessage = 0x80000005;
constexpr std::uint32_t requestId = 1;
// A master's greeting and answer are a few words; anything longer is no master of ours.
constexpr std::uint32_t longestPacket = 65536;

std::vector<std::uint8_t> packet(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> out;
    SFTPPacket::appendUInt32(out, static_cast<std::uint32_t>(4 * words.size()));
    for (std::uint32_t word : words)
        SFTPPacket::appendUInt32(out, word);
    return out;
}

bool sendAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Fills bytes from the socket, or gives up at the end of the stream, on an error or at the deadline.
bool receiveAll(int fd, std::uint8_t* bytes, std::size_t count, Clock::time_point deadline) {
    while (count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        const ssize_t n = ::recv(fd, bytes, count, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// The message type of the next packet and the word after it; none when the packet does not come
// whole in time or is too short or too long to be an answer.
std::optional<Head> receiveHead(int fd, Clock::time_point deadline) {
    std::uint8_t length[4];
    if (!receiveAll(fd, length, sizeof length, deadline)) return std::nullopt;
    const std::uint32_t size = SFTPReader(length).readUInt32();
    if (size < 8 || size > longestPacket) return std::nullopt;
    std::vector<std::uint8_t> payload(size);
    if (!receiveAll(fd, payload.data(), payload.size(), deadline)) return std::nullopt;
    SFTPReader reader(payload);
    const std::uint32_t type = reader.readUInt32();
    return Head{type, reader.readUInt32()};
}

} // namespace

UniqueFd SSHControlSocket::connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return {};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd.reset();
    return fd;
}

bool SSHControlSocket::answersAliveCheck(const std::string& path, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    const UniqueFd fd = connect(path);
    return fd && sendAll(fd.get(), packet({helloMessage, protocolVersion})) &&
           receiveHead(fd.get(), deadline) == Head{helloMessage, protocolVersion} &&
           sendAll(fd.get(), packet({aliveCheckMessage, requestId})) &&
           receiveHead(fd.get(), deadline) == Head{aliveMessage, requestId};
}

} // namespace qarvo
