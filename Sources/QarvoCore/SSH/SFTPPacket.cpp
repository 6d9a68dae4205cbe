#include "SSH/SFTPPacket.h"

namespace qarvo {

void SFTPPacket::begin(std::vector<std::uint8_t>& packet, Type type) {
    packet.assign({0, 0, 0, 0, type});
}

void SFTPPacket::finish(std::vector<std::uint8_t>& packet) {
    const auto length = static_cast<std::uint32_t>(packet.size() - 4);
    packet[0] = std::uint8_t(length >> 24);
    packet[1] = std::uint8_t(length >> 16);
    packet[2] = std::uint8_t(length >> 8);
    packet[3] = std::uint8_t(length);
}

void SFTPPacket::appendUInt32(std::vector<std::uint8_t>& packet, std::uint32_t value) {
    const std::uint8_t bytes[4] = {std::uint8_t(value >> 24), std::uint8_t(value >> 16),
                                   std::uint8_t(value >> 8), std::uint8_t(value)};
    packet.insert(packet.end(), bytes, bytes + 4);
}

void SFTPPacket::appendUInt64(std::vector<std::uint8_t>& packet, std::uint64_t value) {
    appendUInt32(packet, std::uint32_t(value >> 32));
    appendUInt32(packet, std::uint32_t(value));
}

void SFTPPacket::appendString(std::vector<std::uint8_t>& packet, std::span<const std::uint8_t> bytes) {
    appendUInt32(packet, static_cast<std::uint32_t>(bytes.size()));
    packet.insert(packet.end(), bytes.begin(), bytes.end());
}

void SFTPPacket::appendString(std::vector<std::uint8_t>& packet, std::string_view bytes) {
    appendString(packet, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace qarvo
