/*
 * Builds outgoing SFTP frames in a byte vector owned by the caller. A frame is opened with begin,
 * filled by the append functions and closed by finish, which goes back to write the length once
 * the body is complete. Numbers go out most significant byte first.
 */
#include "SSH/SFTPPacket.h"

namespace qarvo {

std::size_t SFTPPacket::begin(std::vector<std::uint8_t>& packet, Type type) {
    const std::size_t frameStart = packet.size();
    packet.insert(packet.end(), {0, 0, 0, 0, type});
    return frameStart;
}

void SFTPPacket::finish(std::vector<std::uint8_t>& packet, std::size_t frameStart, std::size_t trailing) {
    // The length does not count its own four bytes: a type and an id make a 9-byte frame with
    // length 5, or 105 when 100 bytes of data follow from another buffer.
    const auto length = static_cast<std::uint32_t>(packet.size() - frameStart - 4 + trailing);
    packet[frameStart] = std::uint8_t(length >> 24);
    packet[frameStart + 1] = std::uint8_t(length >> 16);
    packet[frameStart + 2] = std::uint8_t(length >> 8);
    packet[frameStart + 3] = std::uint8_t(length);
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
    // The byte count goes first and no terminator follows, so the bytes may include zeros.
    appendUInt32(packet, static_cast<std::uint32_t>(bytes.size()));
    packet.insert(packet.end(), bytes.begin(), bytes.end());
}

void SFTPPacket::appendString(std::vector<std::uint8_t>& packet, std::string_view bytes) {
    appendString(packet, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

} // namespace qarvo
