#include "SSH/SSHControlSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

namespace qarvo {
namespace {

using Clock = std::chrono::steady_clock;

// The master's multiplexing protocol: packets of a 32-bit big-endian length and that many bytes,
// each beginning with a 32-bit message type.
constexpr std::uint32_t helloMessage = 0x00000001;
constexpr std::uint32_t protocolVersion = 4;
constexpr std::uint32_t aliveCheckMessage = 0x10000004;
constexpr std::uint32_t aliveMessage = 0x80000005;
constexpr std::uint32_t requestId = 1;
// A master's greeting and answer are a few words; anything longer is no master of ours.
constexpr std::uint32_t longestPacket = 65536;

void putWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t wordAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

std::vector<std::uint8_t> packet(std::initializer_list<std::uint32_t> words) {
    std::vector<std::uint8_t> out;
    putWord(out, static_cast<std::uint32_t>(4 * words.size()));
    for (std::uint32_t word : words)
        putWord(out, word);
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

// The payload of the next packet; none when it does not come whole in time or has no type.
std::optional<std::vector<std::uint8_t>> receivePacket(int fd, Clock::time_point deadline) {
    std::vector<std::uint8_t> length(4);
    if (!receiveAll(fd, length.data(), length.size(), deadline)) return std::nullopt;
    const std::uint32_t size = wordAt(length, 0);
    if (size < 4 || size > longestPacket) return std::nullopt;
    std::vector<std::uint8_t> payload(size);
    if (!receiveAll(fd, payload.data(), payload.size(), deadline)) return std::nullopt;
    return payload;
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
    if (!fd) return false;
    if (!sendAll(fd.get(), packet({helloMessage, protocolVersion}))) return false;
    const auto hello = receivePacket(fd.get(), deadline);
    if (!hello || hello->size() < 8 || wordAt(*hello, 0) != helloMessage ||
        wordAt(*hello, 4) != protocolVersion)
        return false;
    if (!sendAll(fd.get(), packet({aliveCheckMessage, requestId}))) return false;
    const auto answer = receivePacket(fd.get(), deadline);
    return answer && answer->size() >= 8 && wordAt(*answer, 0) == aliveMessage &&
           wordAt(*answer, 4) == requestId;
}

} // namespace qarvo
